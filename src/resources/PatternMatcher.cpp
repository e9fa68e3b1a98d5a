/*
 * Tells which of up to 32 pattern lists have a pattern that occurs anywhere in a name, as a mask
 * with one bit per list; a dot in a pattern stands for one whole UTF-8 character. The constructor
 * splits the distinct patterns by their first byte: an ASCII literal sends them to an automaton
 * that takes one table step per byte, the others go to a trie tried from each character start.
 * match and matchTwo start with the bits of the empty patterns, run the automaton, and let finish
 * walk the trie only if it can still add a list.
 */
#include "resources/PatternMatcher.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace vorn::resources {

namespace {

// The lead byte says how many bytes are wanted, but only continuation bytes that are really there
// are counted, so a malformed or cut character is shorter and the result is at least 1 and never
// runs past n. E2 82 41 wants three bytes and gets two; a stray continuation byte counts as one
// character. The caller must ensure at < n.
inline std::size_t charLen(const unsigned char* s, std::size_t at, std::size_t n) {
  const unsigned b = s[at];
  if (b < 0xC0) return 1;
  const std::size_t want = b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 1;
  std::size_t len = 1;
  while (len < want && at + len < n && (s[at + len] & 0xC0) == 0x80) ++len;
  return len;
}

// The trie before its literal chains are merged.
struct BuildNode {
  std::map<unsigned char, std::uint32_t> literal;
  std::int32_t dot = -1;
  std::uint32_t accept = 0;
};

}  // namespace

std::size_t PatternMatcher::characterLength(std::string_view text, std::size_t at) {
  return charLen(reinterpret_cast<const unsigned char*>(text.data()), at, text.size());
}

// Applies the matching rule directly, without any tables. Pattern "a.c" in "xaéc" fails at byte 0,
// then matches from byte 1: the dot takes the two bytes of é and c is found at byte 4. An empty
// pattern matches every name, the empty one included, because the end of the name is tested only
// after the attempt.
bool PatternMatcher::matches(std::string_view name, std::string_view pattern) {
  const std::size_t n = name.size();
  for (std::size_t start = 0;; start += characterLength(name, start)) {
    std::size_t pos = start;
    bool ok = true;
    for (char c : pattern) {
      if (pos >= n) {
        ok = false;
        break;
      }
      if (c == '.') {
        pos += characterLength(name, pos);
      } else if (name[pos] == c) {
        ++pos;
      } else {
        ok = false;
        break;
      }
    }
    if (ok) return true;
    if (start >= n) return false;
  }
}

bool PatternMatcher::matchesAny(std::string_view name, std::span<const std::string> patterns) {
  for (const auto& p : patterns)
    if (matches(name, p)) return true;
  return false;
}

PatternMatcher::PatternMatcher(std::span<const std::span<const std::string>> lists) : listCount_(lists.size()) {
  // The limit is the width of the mask: 1u << li below is defined only for li under 32.
  if (lists.size() > kMaxLists) throw std::invalid_argument("PatternMatcher takes at most 32 lists");

  // Each distinct pattern once, with every list that holds it.
  std::map<std::string, std::uint32_t> distinct;
  // A pattern held by lists 0 and 2 ends up with the bits 101, that is 5, and is searched for
  // once.
  for (std::size_t li = 0; li < lists.size(); ++li)
    for (const auto& pattern : lists[li]) distinct[pattern] |= 1u << li;

  std::vector<std::pair<std::string, std::uint32_t>> regular, other;
  for (const auto& [pattern, bits] : distinct) {
    // goal_ collects every list that can be found at all, so a search may stop as soon as it has
    // reached it.
    goal_ |= bits;
    if (pattern.empty()) {
      // The automaton may begin a match at any byte, the trie only at a character start. For an
      // ASCII first byte the two are the same, since such a byte is never inside a character; a
      // leading dot or a higher byte needs the trie.
      always_ |= bits;
    } else if (pattern[0] != '.' && static_cast<unsigned char>(pattern[0]) < 0x80) {
      regular.emplace_back(pattern, bits);
    } else {
      other.emplace_back(pattern, bits);
    }
  }
  buildAutomaton(regular);
  buildTrie(other);
}

// Builds an Aho-Corasick automaton over the heads, a head being the text before a pattern's first
// dot. What follows the head is kept as a tail that atOutput compares when the head has been seen.
// With no patterns there is still one state with one class, so the lookups in finish and matchTwo
// stay valid.
void PatternMatcher::buildAutomaton(const std::vector<std::pair<std::string, std::uint32_t>>& patterns) {
  // Byte classes: every byte of the literal heads has its own, all others
  // share class 0. Rows stay short and stay in the caches.
  std::array<bool, 256> used{};
  for (const auto& [pattern, bits] : patterns)
    for (char ch : pattern.substr(0, pattern.find('.'))) used[static_cast<unsigned char>(ch)] = true;
  // A head contains no dot, so at most 255 bytes get a class of their own and the numbers 1 to 255
  // fit the byte.
  classOf_.fill(0);
  classCount_ = 1;
  for (unsigned b = 0; b < 256; ++b)
    if (used[b]) classOf_[b] = static_cast<std::uint8_t>(classCount_++);
  const std::size_t C = classCount_;

  // The trie of the heads, as a table of children (-1: none yet).
  std::vector<std::int32_t> go(C, -1);
  std::vector<std::uint32_t> own(1, 0);  // lists complete at a state by itself
  struct OwnTail {
    std::uint32_t state;
    std::uint32_t lists;
    std::string rest;
  };
  std::vector<OwnTail> ownTails;
  for (const auto& [pattern, bits] : patterns) {
    const std::size_t dot = std::min(pattern.find('.'), pattern.size());
    std::size_t state = 0;
    for (std::size_t i = 0; i < dot; ++i) {
      // Each state owns one row of C cells: with C = 5, class 3 of state 2 is cell 13.
      const std::size_t cell = state * C + classOf_[static_cast<unsigned char>(pattern[i])];
      if (go[cell] < 0) {
        go[cell] = static_cast<std::int32_t>(own.size());
        own.push_back(0);
        go.resize(go.size() + C, -1);
      }
      state = static_cast<std::size_t>(go[cell]);
    }
    if (dot == pattern.size()) {
      own[state] |= bits;
    } else {
      // "ab.c" leaves the tail ".c" at the state of "ab".
      ownTails.push_back({static_cast<std::uint32_t>(state), bits, pattern.substr(dot)});
    }
  }
  const std::size_t states = own.size();
  std::vector<std::vector<std::size_t>> tailsOf(states);
  for (std::size_t t = 0; t < ownTails.size(); ++t) tailsOf[ownTails[t].state].push_back(t);

  // Breadth first: complete every row with the row of the failure state
  // (the longest proper suffix that is also a head), and collect what
  // ends there too.
  std::vector<std::uint32_t> fail(states, 0);
  std::vector<std::uint32_t> lists(states, 0);
  std::vector<std::vector<std::size_t>> tails(states);
  std::vector<std::uint32_t> order;
  order.reserve(states);
  lists[0] = own[0];
  // The root's row is completed first because the rows below copy from it: a byte that starts no
  // head stays at the root.
  for (std::size_t c = 0; c < C; ++c) {
    if (go[c] < 0) {
      go[c] = 0;
    } else {
      fail[static_cast<std::size_t>(go[c])] = 0;
      order.push_back(static_cast<std::uint32_t>(go[c]));
    }
  }
  // fail[u] is always shallower than u, so its row, lists and tails are complete by the time u is
  // taken. With the heads "ab" and "bc", the state of "ab" fails to that of "b", so a following c
  // leads on to "bc" and "abc" yields both.
  for (std::size_t qi = 0; qi < order.size(); ++qi) {
    const std::uint32_t u = order[qi];
    lists[u] = own[u] | lists[fail[u]];
    tails[u] = tailsOf[u];
    tails[u].insert(tails[u].end(), tails[fail[u]].begin(), tails[fail[u]].end());
    for (std::size_t c = 0; c < C; ++c) {
      const std::size_t cell = u * C + c;
      const std::int32_t viaFail = go[fail[u] * C + c];
      if (go[cell] < 0) {
        go[cell] = viaFail;
      } else {
        fail[static_cast<std::size_t>(go[cell])] = static_cast<std::uint32_t>(viaFail);
        order.push_back(static_cast<std::uint32_t>(go[cell]));
      }
    }
  }

  outputs_.assign(states, {});
  tails_.clear();
  tailText_.clear();
  for (std::size_t u = 0; u < states; ++u) {
    outputs_[u].lists = lists[u];
    outputs_[u].tailBegin = static_cast<std::uint32_t>(tails_.size());
    for (std::size_t t : tails[u]) {
      // A tail is written again for each state that inherits it, so that a state's tails form one
      // contiguous range.
      tails_.push_back({ownTails[t].lists, static_cast<std::uint32_t>(tailText_.size()),
                        static_cast<std::uint32_t>(ownTails[t].rest.size())});
      tailText_ += ownTails[t].rest;
    }
    outputs_[u].tailEnd = static_cast<std::uint32_t>(tails_.size());
  }
  // next_ keeps a cell offset shifted left by one, which leaves 31 bits for the offset.
  if (go.size() > (std::size_t{1} << 31)) throw std::length_error("pattern lists too large");
  next_.resize(go.size());
  for (std::size_t i = 0; i < go.size(); ++i) {
    const auto target = static_cast<std::uint32_t>(go[i]);
    const bool hasOutput = outputs_[target].lists != 0 || outputs_[target].tailEnd != outputs_[target].tailBegin;
    // The low bit marks a target with something to report, so the scan reads outputs_ only when
    // needed. With C = 5, state 3 with output is stored as 15 << 1 | 1 = 31.
    next_[i] = static_cast<std::uint32_t>(target * C) << 1 | (hasOutput ? 1u : 0u);
  }
}

void PatternMatcher::buildTrie(const std::vector<std::pair<std::string, std::uint32_t>>& patterns) {
  // nodes_ stays empty here, which is how finish knows there is no trie to walk.
  if (patterns.empty()) return;
  std::vector<BuildNode> trie(1);
  std::size_t longest = 0;
  for (const auto& [pattern, bits] : patterns) {
    longest = std::max(longest, pattern.size());
    std::uint32_t at = 0;
    for (char ch : pattern) {
      const auto c = static_cast<unsigned char>(ch);
      if (c == '.') {
        if (trie[at].dot < 0) {
          // Nodes are linked by index, not by pointer, because emplace_back may move the vector.
          trie[at].dot = static_cast<std::int32_t>(trie.size());
          trie.emplace_back();
        }
        at = static_cast<std::uint32_t>(trie[at].dot);
      } else {
        auto it = trie[at].literal.find(c);
        if (it == trie[at].literal.end()) {
          const auto next = static_cast<std::uint32_t>(trie.size());
          trie[at].literal.emplace(c, next);
          trie.emplace_back();
          at = next;
        } else {
          at = it->second;
        }
      }
    }
    trie[at].accept |= bits;
  }
  // Room for walkTrie's stack: it starts with at most two frames and gains at most one per level.
  maxDepth_ = longest + 3;

  // Merge chains of single literal children into runs compared at once.
  // Built breadth-first from an explicit queue: patterns come from outside
  // (string tables) and may be long.
  struct Pending {
    std::uint32_t buildNode;
    std::uint32_t finalNode;
  };
  nodes_.emplace_back();
  std::vector<Pending> queue{{0, 0}};
  for (std::size_t qi = 0; qi < queue.size(); ++qi) {
    auto [b, f] = queue[qi];
    // The root gets no run, because walkTrie goes straight to its children.
    if (f != 0) {
      nodes_[f].runOffset = static_cast<std::uint32_t>(runs_.size());
      // A run ends where a pattern ends, a dot is possible or the literals branch. For ".abc" the
      // node behind the dot gets the run "abc" and the accept bits of its last byte.
      while (trie[b].accept == 0 && trie[b].dot < 0 && trie[b].literal.size() == 1) {
        runs_.push_back(static_cast<char>(trie[b].literal.begin()->first));
        b = trie[b].literal.begin()->second;
      }
      nodes_[f].runLength = static_cast<std::uint32_t>(runs_.size() - nodes_[f].runOffset);
    }
    nodes_[f].accept = trie[b].accept;
    nodes_[f].edgeOffset = static_cast<std::uint32_t>(edgeBytes_.size());
    nodes_[f].edgeCount = static_cast<std::uint32_t>(trie[b].literal.size());
    // The map yields the bytes in ascending order, which childOf relies on to give up early.
    for (const auto& [c, child] : trie[b].literal) {
      const auto target = static_cast<std::uint32_t>(nodes_.size());
      nodes_.emplace_back();
      edgeBytes_.push_back(c);
      edgeTargets_.push_back(target);
      queue.push_back({child, target});
    }
    if (trie[b].dot >= 0) {
      const auto target = static_cast<std::uint32_t>(nodes_.size());
      nodes_.emplace_back();
      nodes_[f].dot = static_cast<std::int32_t>(target);
      queue.push_back({static_cast<std::uint32_t>(trie[b].dot), target});
    }
  }
  // Children always come after their parent, so one backward pass gives
  // every node the lists found at or below it.
  for (std::size_t i = nodes_.size(); i-- > 0;) {
    Node& nd = nodes_[i];
    nd.reach |= nd.accept;
    for (std::uint32_t e = 0; e < nd.edgeCount; ++e) nd.reach |= nodes_[edgeTargets_[nd.edgeOffset + e]].reach;
    if (nd.dot >= 0) nd.reach |= nodes_[static_cast<std::size_t>(nd.dot)].reach;
  }
}

std::int32_t PatternMatcher::childOf(const Node& node, unsigned char c) const {
  const unsigned char* bytes = edgeBytes_.data() + node.edgeOffset;
  for (std::uint32_t e = 0; e < node.edgeCount; ++e) {
    if (bytes[e] == c) return static_cast<std::int32_t>(edgeTargets_[node.edgeOffset + e]);
    if (bytes[e] > c) break;
  }
  return -1;
}

std::uint32_t PatternMatcher::atOutput(const unsigned char* s, std::size_t n, std::size_t end, std::uint32_t row,
                                       std::uint32_t found) const {
  // row is the offset of a state's first cell, so dividing by the class count gives the state
  // back.
  const Output& out = outputs_[row / classCount_];
  found |= out.lists;
  for (std::uint32_t t = out.tailBegin; t < out.tailEnd; ++t) {
    const Tail& tail = tails_[t];
    // A tail whose lists are all found already cannot change the result.
    if ((tail.lists & ~found) == 0) continue;
    // The rest of the pattern, from its first dot, right after its head.
    std::size_t pos = end;
    bool ok = true;
    for (std::uint32_t k = 0; k < tail.length; ++k) {
      const char c = tailText_[tail.offset + k];
      if (pos >= n || (c != '.' && s[pos] != static_cast<unsigned char>(c))) {
        ok = false;
        break;
      }
      // For "ab.c" in "abéc", pos starts at 2, the dot moves it to 4, and c is compared there.
      pos += c == '.' ? charLen(s, pos, n) : 1;
    }
    if (ok) found |= tail.lists;
  }
  return found;
}

// Takes over at byte from with the automaton in row, so that matchTwo can hand on a half-finished
// scan.
std::uint32_t PatternMatcher::finish(std::string_view name, std::size_t from, std::uint32_t row,
                                     std::uint32_t found) const {
  const auto* s = reinterpret_cast<const unsigned char*>(name.data());
  const std::size_t n = name.size();
  const std::uint32_t* next = next_.data();
  for (std::size_t i = from; i < n && found != goal_; ++i) {
    const std::uint32_t v = next[row + classOf_[s[i]]];
    row = v >> 1;
    if (v & 1) found = atOutput(s, n, i + 1, row, found);
  }
  if (!nodes_.empty() && (nodes_[0].reach & ~found) != 0) found = walkTrie(name, found);
  return found;
}

std::uint32_t PatternMatcher::match(std::string_view name) const { return finish(name, 0, 0, always_); }

void PatternMatcher::matchTwo(std::string_view a, std::string_view b, std::uint32_t& foundA,
                              std::uint32_t& foundB) const {
  // Each step waits for the table entry the step before chose; two names
  // side by side keep two such waits in flight instead of one.
  const auto* sa = reinterpret_cast<const unsigned char*>(a.data());
  const auto* sb = reinterpret_cast<const unsigned char*>(b.data());
  const std::size_t common = std::min(a.size(), b.size());
  const std::uint32_t* next = next_.data();
  std::uint32_t rowA = 0, rowB = 0, fa = always_, fb = always_;
  // Covers only the length both names share: with 20 and 12 bytes, 12 steps run in pairs and
  // finish takes the last 8 of the longer name. Each result is the one match would give.
  for (std::size_t i = 0; i < common; ++i) {
    const std::uint32_t va = next[rowA + classOf_[sa[i]]];
    const std::uint32_t vb = next[rowB + classOf_[sb[i]]];
    rowA = va >> 1;
    rowB = vb >> 1;
    if ((va | vb) & 1) {
      if (va & 1) fa = atOutput(sa, a.size(), i + 1, rowA, fa);
      if (vb & 1) fb = atOutput(sb, b.size(), i + 1, rowB, fb);
    }
  }
  foundA = finish(a, common, rowA, fa);
  foundB = finish(b, common, rowB, fb);
}

std::uint32_t PatternMatcher::walkTrie(std::string_view name, std::uint32_t found) const {
  // Each step takes one frame and adds at most two (a literal child and the
  // dot child), so the stack never holds more than the trie is deep.
  Frame local[64];
  std::vector<Frame> heap;
  Frame* stack = local;
  if (maxDepth_ > std::size(local)) {
    heap.resize(maxDepth_);
    stack = heap.data();
  }
  const auto* s = reinterpret_cast<const unsigned char*>(name.data());
  const std::size_t n = name.size();
  const Node& root = nodes_[0];
  for (std::size_t at = 0; at < n; at += charLen(s, at, n)) {
    std::size_t top = 0;
    if (const auto child = childOf(root, s[at]); child >= 0) stack[top++] = {static_cast<std::uint32_t>(child), at + 1};
    if (root.dot >= 0) stack[top++] = {static_cast<std::uint32_t>(root.dot), at + charLen(s, at, n)};
    while (top > 0) {
      const Frame fr = stack[--top];
      const Node& nd = nodes_[fr.node];
      // reach holds the lists at or below the node, so a branch with nothing new to offer is
      // dropped before its run is compared.
      if ((nd.reach & ~found) == 0) continue;
      std::size_t pos = fr.pos;
      if (nd.runLength != 0) {
        // pos never exceeds n in a pushed frame, so the subtraction cannot wrap around.
        if (n - pos < nd.runLength || std::memcmp(s + pos, runs_.data() + nd.runOffset, nd.runLength) != 0) continue;
        pos += nd.runLength;
      }
      found |= nd.accept;
      if (pos >= n || (nd.reach & ~found) == 0) continue;
      if (const auto child = childOf(nd, s[pos]); child >= 0) stack[top++] = {static_cast<std::uint32_t>(child), pos + 1};
      if (nd.dot >= 0) stack[top++] = {static_cast<std::uint32_t>(nd.dot), pos + charLen(s, pos, n)};
    }
    if ((root.reach & ~found) == 0) break;
  }
  return found;
}

}  // namespace vorn::resources
