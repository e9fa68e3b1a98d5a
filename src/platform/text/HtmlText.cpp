#include "platform/text/HtmlText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "platform/values/Utf8.h"

namespace vorn::platform {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct Tag {
  std::string name;  // lower case, without "/"
  bool closing = false;
  bool selfClosing = false;
  std::vector<std::pair<std::string, std::string>> attributes;
  const std::string* attr(const std::string& n) const {
    for (const auto& a : attributes)
      if (a.first == n) return &a.second;
    return nullptr;
  }
};

// For every position k of s, where a tag body starting at k ends: the first
// '>' reached from k outside quotes (a quote runs to the next one of its
// kind), or npos; one entry more for the end of s. Made in one pass from the
// end, so that looking for the ends of all the tags of a text costs time in
// proportion to its length, however many '<' start no tag.
std::vector<std::size_t> tagEnds(std::string_view s) {
  constexpr std::size_t npos = std::string_view::npos;
  std::vector<std::size_t> end(s.size() + 1, npos);
  std::size_t nextDouble = npos, nextSingle = npos;  // the next quote of each kind after k
  for (std::size_t k = s.size(); k-- > 0;) {
    const char c = s[k];
    if (c == '>')
      end[k] = k;
    else if (c == '"')
      end[k] = nextDouble == npos ? npos : end[nextDouble + 1];
    else if (c == '\'')
      end[k] = nextSingle == npos ? npos : end[nextSingle + 1];
    else
      end[k] = end[k + 1];
    if (c == '"') nextDouble = k;
    if (c == '\'') nextSingle = k;
  }
  return end;
}

// Where the tag body starting at k ends: without quotes in the text it is
// the next '>', and the table of tagEnds is made only for a text with them.
class TagEnds {
 public:
  explicit TagEnds(std::string_view s)
      : s_(s), quoted_(s.find('"') != std::string_view::npos || s.find('\'') != std::string_view::npos) {}
  std::size_t at(std::size_t k) {
    if (!quoted_) return s_.find('>', k);
    if (table_.empty()) table_ = tagEnds(s_);
    return table_[k];
  }

 private:
  std::string_view s_;
  bool quoted_;
  std::vector<std::size_t> table_;
};

// Reads a tag starting at s[i] == '<'; returns the index after '>' or npos
// when there is no complete tag.
std::size_t readTag(std::string_view s, std::size_t i, Tag& tag, TagEnds& ends) {
  // A quoted '>' inside an attribute value is no end.
  const std::size_t end = ends.at(i + 1);
  if (end == std::string_view::npos) return end;
  const std::string_view body = s.substr(i + 1, end - i - 1);
  std::size_t p = 0;
  auto skipSpace = [&] {
    while (p < body.size() && std::isspace(static_cast<unsigned char>(body[p]))) ++p;
  };
  skipSpace();
  if (p < body.size() && body[p] == '/') {
    tag.closing = true;
    ++p;
  }
  std::size_t n0 = p;
  while (p < body.size() && (std::isalnum(static_cast<unsigned char>(body[p])) || body[p] == '-' || body[p] == ':'))
    ++p;
  if (p == n0) return std::string_view::npos;  // "<" followed by no name: text
  tag.name = lower(body.substr(n0, p - n0));
  for (;;) {
    skipSpace();
    if (p >= body.size()) break;
    if (body[p] == '/') {
      tag.selfClosing = true;
      ++p;
      continue;
    }
    std::size_t a0 = p;
    while (p < body.size() && !std::isspace(static_cast<unsigned char>(body[p])) && body[p] != '=' && body[p] != '/')
      ++p;
    std::string name = lower(body.substr(a0, p - a0));
    if (name.empty()) {
      ++p;
      continue;
    }
    skipSpace();
    std::string value;
    if (p < body.size() && body[p] == '=') {
      ++p;
      skipSpace();
      if (p < body.size() && (body[p] == '"' || body[p] == '\'')) {
        char q = body[p++];
        std::size_t v0 = p;
        while (p < body.size() && body[p] != q) ++p;
        value = std::string(body.substr(v0, p - v0));
        if (p < body.size()) ++p;
      } else {
        std::size_t v0 = p;
        while (p < body.size() && !std::isspace(static_cast<unsigned char>(body[p]))) ++p;
        value = std::string(body.substr(v0, p - v0));
      }
    }
    tag.attributes.emplace_back(std::move(name), std::move(value));
  }
  return end + 1;
}

// Decodes entities of a text or attribute value.
std::string decodeEntities(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out.push_back(s[i]);
      continue;
    }
    // Entities are short: a ';' further on ends no entity of this '&'.
    std::size_t semi = s.substr(0, std::min(s.size(), i + 11)).find(';', i + 1);
    if (semi == std::string_view::npos) {
      out.push_back('&');
      continue;
    }
    std::string name = lower(s.substr(i + 1, semi - i - 1));
    char32_t cp = 0;
    if (name == "lt") cp = '<';
    else if (name == "gt") cp = '>';
    else if (name == "amp") cp = '&';
    else if (name == "quot") cp = '"';
    else if (name == "apos") cp = '\'';
    else if (name == "nbsp") cp = 0xA0;
    else if (name.size() > 1 && name[0] == '#') {
      bool hex = name[1] == 'x';
      std::string digits = name.substr(hex ? 2 : 1);
      bool ok = !digits.empty() && std::all_of(digits.begin(), digits.end(), [hex](char c) {
        return hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c));
      });
      if (ok) {
        unsigned long v = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
        cp = v == 0 || v > 0x10FFFF ? char32_t(0xFFFD) : char32_t(v);
      }
    }
    if (!cp) {
      out.push_back('&');
      continue;
    }
    appendUtf8(out, cp);
    i = semi;
  }
  return out;
}

std::optional<std::uint32_t> parseColor(const std::string& v) {
  std::string digits;
  if (!v.empty() && v[0] == '#')
    digits = v.substr(1);
  else if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X'))
    digits = v.substr(2);
  else
    return std::nullopt;
  if (digits.empty() || digits.size() > 8 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  return std::uint32_t(std::strtoul(digits.c_str(), nullptr, 16) & 0xFFFFFF);
}

std::optional<double> parseSize(const std::string& v, double current) {
  if (v.empty()) return std::nullopt;
  char* end = nullptr;
  double n = std::strtod(v.c_str(), &end);
  if (end == v.c_str() || !(n == n)) return std::nullopt;
  double size = (v[0] == '+' || v[0] == '-') ? current + n : n;
  return std::clamp(size, 1.0, 999.0);
}

}  // namespace

StyledText HtmlText::parse(std::string_view html, const TextFormat& base) {
  StyledText out;
  TextFormat format = base;
  std::vector<std::pair<std::string, TextFormat>> stack;
  // How many of each tag are open: a closing tag with none open is dropped
  // without a walk down the stack, and a walk that finds its tag pops all
  // it passed, so closing tags cost in proportion to the opening ones.
  std::map<std::string, std::size_t, std::less<>> open;
  // Where the last text that is not white space ends (for a paragraph's
  // line break), found once instead of at every closing tag.
  const std::size_t lastContent = html.find_last_not_of(" \t\r\n");
  TagEnds ends(html);
  std::string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    out.append(utf8ToCodePoints(decodeEntities(pending)), format);
    pending.clear();
  };
  auto lineBreak = [&] {
    flush();
    out.append(U"\n", format);
  };
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      // Text up to the next tag in one piece.
      const std::size_t lt = std::min(html.find('<', i), html.size());
      pending.append(html.substr(i, lt - i));
      i = lt;
      continue;
    }
    Tag tag;
    std::size_t next = readTag(html, i, tag, ends);
    if (next == std::string_view::npos) {
      pending.push_back(html[i++]);
      continue;
    }
    flush();
    i = next;
    if (tag.name == "br") {
      lineBreak();
      continue;
    }
    if (tag.closing) {
      auto count = open.find(tag.name);
      if (count == open.end() || count->second == 0) continue;
      auto it = std::find_if(stack.rbegin(), stack.rend(), [&](const auto& e) { return e.first == tag.name; });
      std::size_t keep = stack.size() - 1 - std::size_t(it - stack.rbegin());
      format = stack[keep].second;
      for (std::size_t k = keep; k < stack.size(); ++k) --open[stack[k].first];
      stack.resize(keep);
      // A paragraph ends its line unless nothing follows.
      if (tag.name == "p" && lastContent != std::string_view::npos && lastContent >= i) lineBreak();
      continue;
    }
    TextFormat next_format = format;
    if (tag.name == "b") next_format.bold = true;
    else if (tag.name == "i") next_format.italic = true;
    else if (tag.name == "u") next_format.underline = true;
    else if (tag.name == "a") {
      next_format.url = tag.attr("href") ? decodeEntities(*tag.attr("href")) : std::string();
      next_format.target = tag.attr("target") ? decodeEntities(*tag.attr("target")) : std::string();
    } else if (tag.name == "font") {
      if (auto* f = tag.attr("face")) next_format.font = decodeEntities(*f);
      if (auto* s = tag.attr("size"))
        if (auto v = parseSize(*s, format.size.value_or(12))) next_format.size = v;
      if (auto* c = tag.attr("color"))
        if (auto v = parseColor(*c)) next_format.color = v;
    } else if (tag.name == "p") {
      if (auto* a = tag.attr("align")) {
        std::string al = lower(*a);
        if (al == "left" || al == "center" || al == "right" || al == "justify") next_format.align = al;
      }
    } else {
      continue;  // unknown tag: content kept, tag dropped
    }
    if (tag.selfClosing) continue;
    ++open[tag.name];
    stack.emplace_back(tag.name, format);
    format = next_format;
  }
  flush();
  return out;
}

namespace {
std::string escape(std::u32string_view t) {
  std::string out;
  for (char32_t c : t) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "<br/>"; break;
      default: appendUtf8(out, c);
    }
  }
  return out;
}
std::string attrEscape(const std::string& s) { return escape(utf8ToCodePoints(s)); }
}  // namespace

std::string HtmlText::write(const StyledText& text) {
  std::string out;
  for (const auto& run : text.runs) {
    const TextFormat& f = run.format;
    char color[16];
    std::snprintf(color, sizeof color, "#%06X", unsigned(f.color.value_or(0) & 0xFFFFFF));
    char size[32];
    std::snprintf(size, sizeof size, "%g", f.size.value_or(12));
    std::string open = "<font face=\"" + attrEscape(f.font.value_or("")) + "\" size=\"" + size + "\" color=\"" +
                       color + "\">";
    std::string close = "</font>";
    if (f.url && !f.url->empty()) {
      open += "<a href=\"" + attrEscape(*f.url) + "\" target=\"" + attrEscape(f.target.value_or("")) + "\">";
      close = "</a>" + close;
    }
    if (f.bold.value_or(false)) open += "<b>", close = "</b>" + close;
    if (f.italic.value_or(false)) open += "<i>", close = "</i>" + close;
    if (f.underline.value_or(false)) open += "<u>", close = "</u>" + close;
    out += open + escape(std::u32string_view(text.text).substr(run.begin, run.end - run.begin)) + close;
  }
  return out;
}

}  // namespace vorn::platform
