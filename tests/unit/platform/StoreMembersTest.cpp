// Objects of the store kept encoded: the same content as a tree in every
// case, the forms read in place and those left to the tree reader, and the
// readers that walk a large object without decoding it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/store/LocalStore.h"
#include "platform/store/StoreMembers.h"
#include "support/TestSupport.h"

using namespace vorn::platform;
using nlohmann::json;

namespace {

std::string cbor(const json& j) {
  std::string out;
  json::to_cbor(j, nlohmann::detail::output_adapter<char>(out));
  return out;
}
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

}  // namespace

TEST(StoreMembers, HoldTheSameContentAsATreeThroughChangesAndRepacking) {
  StoreMembers m;
  json model = json::object();
  // Enough replaced and erased members that dead bytes are reclaimed.
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 3000; ++i) {
      const std::string key = "lib/graphics/icons/item" + std::to_string(i) + ".png";
      if (i % 3 == round) {
        m.erase(key);
        model.erase(key);
      } else {
        json v = {{"name", key + "." + std::to_string(round)}, {"n", i}};
        m.set(key, v);
        model[key] = v;
      }
    }
  EXPECT_EQ(m.size(), model.size());
  EXPECT_EQ(m.toJson(), model);
  EXPECT_EQ(m.get("lib/graphics/icons/item1.png"), model["lib/graphics/icons/item1.png"]);
  EXPECT_TRUE(m.get("absent").is_null());
  EXPECT_LT(m.bytesHeld(), 3000u * 200) << "dead bytes were reclaimed";
  // And it goes through its own encoding unchanged.
  std::string encoded;
  m.encode(encoded);
  StoreMembers back;
  ASSERT_TRUE(StoreMembers::decode(encoded, back, LocalStore::maxValueDepth));
  EXPECT_EQ(back.toJson(), model);
}

TEST(StoreMembers, ReadTheStoresOwnFormsInPlaceAndLeaveOthersToTheTreeReader) {
  struct Case {
    const char* what;
    std::string bytes;
    bool decodes;
    json content;
  };
  const json plain = {{"a", {{"name", "x"}}}, {"b", json::array({1, -2, 3.5, true, nullptr, "t"})}};
  const std::vector<Case> cases = {
      {"written by the store", cbor(plain), true, plain},
      // {_ "a": [_ 1]} with indefinite lengths: another writer's form.
      {"indefinite lengths", bytes({0xBF, 0x61, 'a', 0x9F, 0x01, 0xFF, 0xFF}), true, json{{"a", json::array({1})}}},
      {"a repeated key, the last one counts", bytes({0xA2, 0x61, 'k', 0x01, 0x61, 'k', 0x02}), true, json{{"k", 2}}},
      {"a key that is no text", bytes({0xA1, 0x01, 0x02}), false, {}},
      {"cut short", cbor(plain).substr(0, 9), false, {}},
      {"bytes after the map", cbor(plain) + "x", false, {}},
      {"no map", cbor(json::array({1})), false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StoreMembers m;
    EXPECT_EQ(StoreMembers::decode(c.bytes, m, LocalStore::maxValueDepth), c.decodes);
    if (c.decodes) {
      EXPECT_EQ(m.toJson(), c.content);
    }
  }
  // What is taken in place: definite lengths, no tags, no simple values but
  // false, true and null; never deeper than allowed.
  EXPECT_EQ(StoreMembers::itemLength(cbor(plain), 2), cbor(plain).size());
  EXPECT_EQ(StoreMembers::itemLength(cbor(plain), 1), 0u) << "an array inside an object is two deep";
  EXPECT_EQ(StoreMembers::itemLength(bytes({0x9F, 0xFF}), 5), 0u);
  EXPECT_EQ(StoreMembers::itemLength(bytes({0xC1, 0x01}), 5), 0u);
  EXPECT_EQ(StoreMembers::itemLength(bytes({0xF7}), 5), 0u);
  EXPECT_EQ(StoreMembers::itemLength(bytes({0x9B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 5), 0u)
      << "a count the bytes cannot hold";
  EXPECT_EQ(StoreMembers::itemLength(bytes({0xF9, 0x3C, 0x00, 0x07}), 5), 3u) << "one item, whatever follows";
}

namespace {
// A CBOR map of these members in this order, repeats and all.
std::string mapOf(const std::vector<std::pair<std::string, json>>& members) {
  std::string out = bytes({0xB9, static_cast<int>(members.size() >> 8), static_cast<int>(members.size() & 0xFF)});
  for (const auto& [key, value] : members) {
    out += bytes({0x79, static_cast<int>(key.size() >> 8), static_cast<int>(key.size() & 0xFF)}) + key;
    out += cbor(value);
  }
  return out;
}
}  // namespace

// A large object decoded from memory its owner keeps stays there: its
// members read back whole once the caller has let go of that memory, a
// repeated key's last member counts in its last place, and it changes as
// any other. A small one is copied and keeps nothing alive.
TEST(StoreMembers, ALargeDecodedObjectKeepsItsMembersWhereTheyLie) {
  std::vector<std::pair<std::string, json>> members;
  for (int i = 0; i < 3000; ++i)
    members.push_back({"lib/graphics/icons/item" + std::to_string(i) + ".png", {{"name", "stored" + std::to_string(i)}}});
  members.push_back({members[10].first, {{"name", "again"}}});
  members.push_back({"last", 1});
  for (const bool large : {true, false}) {
    SCOPED_TRACE(large ? "large" : "small");
    const auto& used = large ? members : std::vector<std::pair<std::string, json>>(members.end() - 3, members.end());
    auto owner = std::make_shared<std::string>(mapOf(used));
    StoreMembers m;
    ASSERT_TRUE(StoreMembers::decode(*owner, m, LocalStore::maxValueDepth, owner));
    EXPECT_EQ(owner.use_count(), large ? 2 : 1);
    std::weak_ptr<std::string> kept = owner;
    owner.reset();
    EXPECT_EQ(kept.expired(), !large);

    json model = json::object();
    std::vector<std::string> order;
    for (const auto& [key, value] : used) {
      model[key] = value;
      std::erase(order, key);
      order.push_back(key);
    }
    EXPECT_EQ(m.size(), model.size());
    EXPECT_EQ(m.toJson(), model);
    std::vector<std::string> walked;
    m.forEach([&](std::string_view key, std::string_view) { walked.emplace_back(key); });
    EXPECT_EQ(walked, order);
    m.set("new", 2);
    m.erase("last");
    model["new"] = 2;
    model.erase("last");
    EXPECT_EQ(m.toJson(), model);
  }
}

TEST(StoreMembers, FindATextFieldWithoutDecodingTheRecord) {
  EXPECT_EQ(StoreMembers::textField(cbor({{"name", "lib/a.png"}, {"x", {1, 2}}}), "name"), "lib/a.png");
  EXPECT_EQ(StoreMembers::textField(bytes({0xA2, 0x61, 'n', 0x61, 'a', 0x61, 'n', 0x61, 'b'}), "n"), "b");
  EXPECT_EQ(StoreMembers::textField(cbor({{"name", 5}}), "name"), std::nullopt);
  EXPECT_EQ(StoreMembers::textField(cbor({{"other", "x"}}), "name"), std::nullopt);
  EXPECT_EQ(StoreMembers::textField(cbor(json::array({"name", "x"})), "name"), std::nullopt);
}

using StoreWalkTest = vorn::test::StoreTest;

TEST_F(StoreWalkTest, TextsAndMemberNamesAreReadAlikeFromLiveAndFromReopenedObjects) {
  auto store = LocalStore::open("vornzone");
  auto registry = store->object("downloaded");
  registry->set("a.swf", {{"name", "lib/a.1.swf"}});
  registry->set("odd", json::array({1}));
  registry->set("gone", {{"name", "lib/gone.1.png"}});
  registry->set("b.png", {{"name", 7}});
  registry->erase("gone");
  store->set("list", {{"x", 1}, {"y", 1}});
  store->set("level", 7);
  store->flush();
  for (int reopen = 0; reopen < 2; ++reopen) {
    SCOPED_TRACE(reopen ? "reopened" : "live");
    if (reopen) {
      LocalStore::closeAll();
      store = LocalStore::open("vornzone");
      registry = store->object("downloaded");
    }
    EXPECT_EQ(registry->textOf("a.swf", "name"), "lib/a.1.swf");
    EXPECT_EQ(registry->textOf("b.png", "name"), std::nullopt);
    EXPECT_EQ(registry->textOf("missing", "name"), std::nullopt);
    std::vector<std::string> walked;
    registry->forEachText("name", [&](std::string_view key, std::optional<std::string_view> text) {
      walked.push_back(std::string(key) + "=" + (text ? std::string(*text) : "-"));
    });
    // The shares, one after the other, walk the same members in the same
    // order, however many there are.
    for (const std::size_t parts : {1, 2, 3, 7}) {
      std::vector<std::string> shared;
      for (std::size_t part = 0; part < parts; ++part)
        registry->forEachTextIn("name", part, parts, [&](std::string_view key, std::optional<std::string_view> text) {
          shared.push_back(std::string(key) + "=" + (text ? std::string(*text) : "-"));
        });
      EXPECT_EQ(shared, walked) << parts << " parts";
    }
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, (std::vector<std::string>{"a.swf=lib/a.1.swf", "b.png=-", "odd=-"}));
    std::vector<std::string> names;
    EXPECT_TRUE(store->forEachMemberName("list", [&](std::string_view n) { names.emplace_back(n); }));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(store->forEachMemberName("level", [&](std::string_view) { ADD_FAILURE(); }));
    EXPECT_FALSE(store->forEachMemberName("absent", [&](std::string_view) { ADD_FAILURE(); }));
  }
}

// A writer that cannot hold the whole object takes it in pieces: the same
// bytes as the whole encoding, whatever the piece size, and a count that
// agrees with them, across every width a CBOR head can take.
TEST(StoreMembers, PiecesAndTheirCountMatchTheWholeEncoding) {
  struct Case {
    const char* what;
    int members;
    std::size_t keyLength;
    std::size_t valueLength;
  };
  const Case cases[] = {
      {"empty", 0, 0, 0},
      {"one-byte heads", 23, 23, 10},
      {"two-byte heads", 24, 24, 10},
      {"three-byte heads", 300, 256, 40},
      {"a key past 65535 bytes", 2, 70000, 5},
      {"values larger than a piece", 5, 3, 5000},
  };
  for (const auto& c : cases) {
    StoreMembers m;
    for (int i = 0; i < c.members; ++i) {
      std::string key(c.keyLength, 'k');
      key += std::to_string(i);
      m.set(key, json{{"name", std::string(c.valueLength, static_cast<char>('a' + i % 26))}});
    }
    // Erased and replaced members leave dead bytes the pieces must skip.
    if (c.members > 2) {
      m.erase(std::string(c.keyLength, 'k') + "1");
      m.set(std::string(c.keyLength, 'k') + "0", json("replaced"));
    }
    std::string whole;
    m.encode(whole);
    EXPECT_EQ(m.encodedSize(), whole.size()) << c.what;
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
      std::string joined;
      std::size_t largest = 0;
      m.encodeInPieces(
          [&](std::string_view p) {
            EXPECT_FALSE(p.empty()) << c.what;
            joined.append(p);
            largest = std::max(largest, p.size());
          },
          piece);
      EXPECT_EQ(joined, whole) << c.what << ", pieces of " << piece;
      if (piece >= 4096 && c.valueLength < piece && c.keyLength < piece) {
        EXPECT_LE(largest, piece) << c.what << ", pieces of " << piece;
      }
    }
  }
}
