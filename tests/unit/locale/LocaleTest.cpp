/*
 * Checks the launcher's text lookup: the built-in Russian table, JSON string files merged over it,
 * argument places, picture definitions and plural forms. Locale's static calls work on one shared
 * table held by the default domain. A merge writes into it and a picture lookup caches its result
 * there, so the LocaleTest fixture resets it after each test. The LocaleDomain tests build small
 * tables under names of their own instead. The helpers compute an MD5 digest and look for Cyrillic
 * bytes, so that table contents can be judged without the code under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "locale/Locale.h"
#include "locale/LocaleDomain.h"
#include "locale/LocaleFile.h"
#include "locale/l10n.h"
#include "support/TestSupport.h"

using namespace vorn;
using locale::Locale;
using locale::LocaleDomain;
using locale::LocaleFileError;
using locale::LocaleStrings;
using locale::ResourceDefinition;

namespace {

// RFC 1321, to check the rank words' digest keys independently of the table.
std::string md5Hex(const std::string& message) {
  // One additive constant for each of the 64 steps, picked by the step number i.
  static const std::uint32_t k[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  // Left-rotation amounts by step. They run from 4 to 23, so both x << r and x >> (32 - r) stay
  // below the 32-bit width; a 0 here would make the second shift undefined.
  static const int r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                            14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  std::string m = message;
  // Taken from the unpadded message, because the length field must not count the padding added to
  // m below.
  const std::uint64_t bits = static_cast<std::uint64_t>(message.size()) * 8;
  // One 0x80 byte, then zeros up to 56 modulo 64, leaving room for the 8 length bytes. "abc" grows
  // to 4, then 56, then 64 bytes, one block; a message of 56 bytes becomes 57, passes the mark and
  // pads on to 120, giving two blocks.
  m += static_cast<char>(0x80);
  while (m.size() % 64 != 56) m += '\0';
  for (int i = 0; i < 8; ++i) m += static_cast<char>((bits >> (8 * i)) & 0xff);
  std::uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (std::size_t off = 0; off < m.size(); off += 64) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      // Words are little-endian, the first byte lowest. The cast to unsigned char matters for
      // Cyrillic text: where char is signed, a byte such as 0xD0 would widen to a negative value
      // and set the upper bits of the word.
      for (int b = 0; b < 4; ++b) w[i] |= static_cast<std::uint32_t>(static_cast<unsigned char>(m[off + i * 4 + b])) << (8 * b);
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t f;
      int g;
      // The comma keeps both assignments under the one condition. g selects the message word in a
      // different order each round: step 16 takes word 1, step 32 takes word 5 and step 48 takes
      // word 0.
      if (i < 16) f = (b & c) | (~b & d), g = i;
      else if (i < 32) f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
      else if (i < 48) f = b ^ c ^ d, g = (3 * i + 5) % 16;
      else f = c ^ (b | ~d), g = (7 * i) % 16;
      // The four values move round by one place, a taking the old d. The order counts: d is saved
      // before c overwrites it, and x must read the old a before the last line replaces it.
      std::uint32_t t = d;
      d = c;
      c = b;
      std::uint32_t x = a + f + k[i] + w[g];
      b = b + ((x << r[i]) | (x >> (32 - r[i])));
      a = t;
    }
    // The block's result is added to the state it started from, modulo 2^32 by unsigned overflow,
    // and carries into the next block.
    h[0] += a, h[1] += b, h[2] += c, h[3] += d;
  }
  std::string out;
  // Two hex digits and the terminating zero.
  char buf[3];
  // Low byte first again, so four words give 4 * 4 * 2 = 32 lower-case digits, the key length the
  // rank test filters on.
  for (std::uint32_t v : h)
    for (int b = 0; b < 4; ++b) std::snprintf(buf, sizeof buf, "%02x", (v >> (8 * b)) & 0xff), out += buf;
  return out;
}

// A lower-case Cyrillic letter (а..я, ё) in UTF-8.
bool hasLowerCyrillic(const std::string& s) {
  // Written as i + 1 < size because size() - 1 would wrap round on an empty string. Pairs are
  // tried at each byte offset, which cannot match across letters: in valid UTF-8, 0xD0 and 0xD1
  // occur only as lead bytes.
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    // The range is split by lead byte: а..п are D0 B0..BF, р..я are D1 80..8F, and ё stands apart
    // at D1 91. Capitals А..Я are D0 90..AF and fall outside.
    if ((a == 0xD0 && b >= 0xB0 && b <= 0xBF) || (a == 0xD1 && ((b >= 0x80 && b <= 0x8F) || b == 0x91))) return true;
  }
  return false;
}

// The lead byte alone decides, whichever case the letter has. The loop variable is unsigned so
// that the comparison with 0xD0 can hold where char is signed.
bool hasCyrillic(const std::string& s) {
  for (unsigned char c : s)
    if (c == 0xD0 || c == 0xD1) return true;
  return false;
}

// Fixture for tests that read or change the table shared through Locale. The reset is in the
// destructor, so it also runs after a failed assertion, and texts merged by one test do not reach
// the next.
class LocaleTest : public test::LoopTest {
 protected:
  ~LocaleTest() override { Locale::resetForTesting(); }
  // Gives a reference into the domain's own table, so later merges and cached lookups show through
  // it. Copy it to keep an earlier state, as the faulty-file test does.
  static const LocaleStrings& table() { return *Locale::LOCALE_DOMAIN()->strings(); }
};

}  // namespace

TEST_F(LocaleTest, BuiltInTableHoldsTheTextsTheLauncherReads) {
  struct Case {
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {"download_progressbar_text_0", "Проверяем обновления"},
      {"preload_progressbar_text_0", "Загружаемся"},
      {"rate_titul", "Проголосуйте за игру!"},
      {"rate_btn", "Оценить"},
      {"cancel", "Отмена"},
      {"creator_caption", "Создание персонажа"},
      {"creator_you_callsign", "Ваш позывной"},
      {"nick_enter", "Введите от 2 до 12 символов"},
      {"nick_short", "Слишком короткий позывной"},
      {"nick_long", "Слишком длинный позывной"},
      {"nick_spaces", "Пробелы запрещены"},
      {"nick_bad_chars", "Используйте русские или латинские буквы, цифры, подчёркивание и дефис"},
      {"nick_rus_eng", "Нельзя смешивать алфавиты"},
      {"nick_bad_begin", "Нельзя начинать с _ и -"},
      {"nick_bad_end", "Нельзя заканчивать на _ и -"},
      {"nick_spec_dup", "Нельзя подряд _ или -"},
      {"nick_digits", "Цифры разрешены только в начале или в конце позывного"},
      {"nick_bad", "Недопустимый позывной"},
      {"nick_exists", "Такой позывной уже существует"},
      {"nick_ok", "Отличный позывной!"},
      {"server_1", "Сервер Альфа"},
      {"server_2", "Сервер Бета"},
      {"server_3", "Сервер Чарли"},
      {"server_4", "Сервер Дельта"},
      {"current_lang", "DEFAULT"},
      {"getNumeralIndexFunction", "getNumeralIndexRU"},
      {"config_show_google_button", "true"},
      {"preloaders_bundle", "lib/graphics/gui/preloaders_zone.swf"},
      {"preloaders_mobile_bundle", "lib/graphics/gui/preloaders_mobile.swf"},
      {"attention_label_bundle", "lib/graphics/gui/attention_ru.swf"},
      {"attention_label_resource", "label"},
      {"rate_btn_background_bundle", "lib/graphics/gui/rate_btn.png"},
      {"google_btn_background_bundle", "lib/graphics/gui/google_btn.png"},
      {"main_screen_image_bundle", "lib/graphics/gui/main_screen_image.jpg"},
  };
  // A missing key comes back as its own name, so an entry dropped from the table shows up here as
  // a plain mismatch.
  for (const auto& c : cases) EXPECT_EQ(l10n(c.key), c.text) << c.key;

  auto empty = table().find("");
  // Must be fatal: the next line dereferences the iterator.
  ASSERT_NE(empty, table().end());
  EXPECT_EQ(std::get<std::string>(empty->second), "");
}

TEST_F(LocaleTest, FifteenLoadingHintsAreUpperCaseRussianOfOneOrTwoLines) {
  for (int i = 0; i < 15; ++i) {
    const std::string key = "download_help_text_" + std::to_string(i);
    SCOPED_TRACE(key);
    const std::string text = l10n(key);
    // A hint missing from the table would come back as its key, so this stops before the key is
    // judged as if it were a text.
    ASSERT_NE(text, key);
    EXPECT_TRUE(hasCyrillic(text));
    EXPECT_FALSE(hasLowerCyrillic(text));
    // One line break at most means two lines at most.
    EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 1);
  }
  // Index 15 is answered with its own key, which fixes the count at exactly 0 to 14.
  EXPECT_EQ(l10n("download_help_text_15"), "download_help_text_15");
}

TEST_F(LocaleTest, RulesTextLinksBothDocumentsBelowTheGivenHost) {
  const std::string text = l10n("creator_confirm_1", "https://vornzone.example");
  // The single argument has to fill the place in both links; one left over would still read %1.
  EXPECT_EQ(text.find("%1"), std::string::npos);
  EXPECT_NE(text.find("Я полностью принимаю"), std::string::npos);
  for (const char* link : {"<a href=\"https://vornzone.example/info/info/index.php?obj=cat&id=7\" target=\"_blank\"><u>правила игры</u></a>",
                           "<a href=\"https://vornzone.example/info/info/index.php?obj=cat&id=8\" target=\"_blank\"><u>соглашение</u></a>"})
    EXPECT_NE(text.find(link), std::string::npos) << link;
  // The two comparisons chain. If the middle phrase were absent, find would give npos, the largest
  // value: the first comparison would pass but the second would fail.
  EXPECT_LT(text.find("правила игры"), text.find("и пользовательское"));
  EXPECT_LT(text.find("и пользовательское"), text.find("соглашение"));
}

TEST_F(LocaleTest, RankWordsAppearUnderThemselvesAndTheirMd5Digest) {
  // Proves the helper on a published digest first, so a mismatch further down points at the table.
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  int ranks = 0;
  for (const auto& [key, value] : table()) {
    // Digest keys are recognised by form alone: exactly 32 characters, all lower-case hex digits.
    if (key.size() != 32 || key.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
    const std::string& word = std::get<std::string>(value);
    SCOPED_TRACE(word);
    EXPECT_EQ(md5Hex(word), key);
    EXPECT_EQ(l10n(word), word);
    ++ranks;
  }
  // Keeps the loop from passing without having checked anything, as it would if no key had the
  // digest form.
  EXPECT_EQ(ranks, 3);
}

TEST_F(LocaleTest, MissingKeyShowsAsItself) {
  EXPECT_EQ(l10n("no_such_key"), "no_such_key");
  // Arguments given with a missing key are dropped, since the key's text has no place for them.
  EXPECT_EQ(l10n("no_such_key", 1, 2), "no_such_key");
  EXPECT_EQ(Locale::getString("nick_ok"), "Отличный позывной!");
}

TEST(LocaleDomainArguments, PlacesAreFilledInOrderEachOnThePreviousResult) {
  auto strings = std::make_shared<LocaleStrings>(LocaleStrings{
      {"items", std::string("%1 / %2 предметов")},
      {"twice", std::string("%1-%1")},
      {"ten", std::string("%10|%1|%2")},
      {"none", std::string("без мест")},
  });
  // Creating a domain under a name already taken replaces the earlier one, so each of these tests
  // uses its own name.
  auto d = LocaleDomain::create(strings, "test_args");
  struct Case {
    const char* key;
    std::vector<std::string> args;
    const char* text;
  };
  // Argument n replaces all occurrences of %n, one step after another. For "items" with "%2" and
  // "x", the first step gives "%2 / %2" and the second turns both into x. For "ten", the first
  // step already turns "%10" into "a0", so the tenth argument finds no place. Places without an
  // argument stay as written.
  const Case cases[] = {
      {"items", {"3", "10"}, "3 / 10 предметов"},
      {"items", {"3"}, "3 / %2 предметов"},
      {"items", {}, "%1 / %2 предметов"},
      {"items", {"%2", "x"}, "x / x предметов"},   // the second step fills what the first brought in
      {"items", {"a", "%1"}, "a / %1 предметов"},  // an earlier place is not revisited
      {"twice", {"%1"}, "%1-%1"},                  // a replacement is not replaced again by its own step
      {"ten", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "a0|a|b"},  // "%10" is hit by "%1" first
      {"none", {"x"}, "без мест"},
  };
  for (const auto& c : cases) EXPECT_EQ(d->getLocale(c.key, c.args), c.text) << c.key;
}

TEST(LocaleDomainArguments, ArgumentsOfAnyKindReadInTheRuntimeTextForm) {
  auto d = LocaleDomain::create(std::make_shared<LocaleStrings>(LocaleStrings{{"all", std::string("%1 %2 %3 %4 %5 %6")}}),
                                "test_kinds");
  // Whole doubles print without a fraction, so -2.0 gives -2. A list joins its items with commas
  // and null adds nothing between them, hence "1,,x".
  EXPECT_EQ(d->getString("all", 3, 0.5, -2.0, true, std::string("s"), nlohmann::json::array({1, nullptr, "x"})),
            "3 0.5 -2 true s 1,,x");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; passing it through one would print a
  // final 2. Three arguments leave %4 to %6 untouched.
  EXPECT_EQ(d->getString("all", std::int64_t{9007199254740993}, 1e21, "c"), "9007199254740993 1e+21 c %4 %5 %6");
}

TEST_F(LocaleTest, GetString2TakesAListAsKeyAndArguments) {
  Locale::mergeLocaleFile(R"({"items_count": "%1 / %2 предметов"})");
  // The first list item is the key and the others are the arguments, so both calls must agree; the
  // next line pins the text itself.
  EXPECT_EQ(Locale::getString2(nlohmann::json::array({"items_count", 3, 10})), Locale::getString("items_count", 3, 10));
  EXPECT_EQ(Locale::getString2(nlohmann::json::array({"items_count", 3, 10})), "3 / 10 предметов");
  EXPECT_EQ(Locale::getString2("nick_ok"), "Отличный позывной!");
  EXPECT_EQ(Locale::getString2(nlohmann::json::array({"nick_ok"})), "Отличный позывной!");
  // A key that is not a string is turned into text before the lookup, and being missing it shows
  // as itself.
  EXPECT_EQ(Locale::getString2(42), "42");  // a key that is not in the table
  EXPECT_EQ(Locale::getString2(nlohmann::json::array()), "");
}

TEST_F(LocaleTest, ResourceDefinitionsComeFromBundleAndResourceKeysAndAreCached) {
  EXPECT_EQ(Locale::getResourceDefinition("attention_label"),
            (ResourceDefinition{"lib/graphics/gui/attention_ru.swf", "label"}));
  // Only the "_bundle" key is needed for a definition; without a "_resource" key the second member
  // stays empty.
  EXPECT_EQ(Locale::getResourceDefinition("main_screen_image"),
            (ResourceDefinition{"lib/graphics/gui/main_screen_image.jpg", std::nullopt}));
  for (const char* stem : {"preloaders", "preloaders_mobile", "rate_btn_background", "google_btn_background"}) {
    auto def = Locale::getResourceDefinition(stem);
    ASSERT_TRUE(def) << stem;
    EXPECT_EQ(def->bundle, l10n(std::string(stem) + "_bundle"));
    EXPECT_FALSE(def->resource);
  }

  EXPECT_FALSE(Locale::getResourceDefinition("no_such_picture"));
  // Asked again on purpose: the second answer comes from the cached miss and must equal the first.
  EXPECT_FALSE(Locale::getResourceDefinition("no_such_picture"));
  // Both lookups are cached under the bare stem.
  EXPECT_TRUE(std::holds_alternative<locale::NoResourceDefinition>(table().at("no_such_picture")));
  EXPECT_TRUE(std::holds_alternative<ResourceDefinition>(table().at("attention_label")));
  // A cached lookup has no text to show.
  EXPECT_EQ(l10n("attention_label"), "attention_label");
  // A text key is not a definition.
  EXPECT_FALSE(Locale::getResourceDefinition("nick_ok"));
  // The failed lookup of "nick_ok" must not have been cached over the text stored under that same
  // key.
  EXPECT_EQ(l10n("nick_ok"), "Отличный позывной!");
}

TEST_F(LocaleTest, AStringFileThatChangesABundleChangesLaterDefinitionLookups) {
  // This first lookup puts a definition in the cache, which the merge below has to make
  // ineffective.
  EXPECT_EQ(Locale::getResourceDefinition("attention_label")->bundle, "lib/graphics/gui/attention_ru.swf");
  Locale::mergeLocaleFile(R"({"attention_label_bundle": "lib/graphics/gui/attention_en.swf",
                              "main_screen_image_bundle": "lib/graphics/gui/main_en.jpg",
                              "no_such_picture_bundle": "lib/x.png"})");
  // Looked up before (cached) and not looked up before: both see the new path.
  EXPECT_EQ(Locale::getResourceDefinition("attention_label"),
            (ResourceDefinition{"lib/graphics/gui/attention_en.swf", "label"}));
  EXPECT_EQ(Locale::getResourceDefinition("main_screen_image")->bundle, "lib/graphics/gui/main_en.jpg");
  // Caches a miss. The following merge supplies the keys, and the stem must then be found.
  EXPECT_FALSE(Locale::getResourceDefinition("other_picture"));
  Locale::mergeLocaleFile(R"({"other_picture_bundle": "lib/o.png", "other_picture_resource": "o"})");
  EXPECT_EQ(Locale::getResourceDefinition("other_picture"), (ResourceDefinition{"lib/o.png", "o"}));
}

TEST_F(LocaleTest, StringFileReplacesAddsAndKeepsTexts) {
  // Strings, numbers and booleans become texts, while objects, lists and null are skipped and
  // reported. Of a key given twice the last value counts.
  auto file = Locale::mergeLocaleFile(R"({"nick_ok": "Годится!", "brand_new": "Новое", "count": 5, "flag": false,
                                          "nested": {"a": 1}, "list": [1], "nothing": null, "dup": "first", "dup": "second"})");
  EXPECT_EQ(l10n("nick_ok"), "Годится!");
  EXPECT_EQ(l10n("brand_new"), "Новое");
  EXPECT_EQ(l10n("count"), "5");
  EXPECT_EQ(l10n("flag"), "false");
  EXPECT_EQ(l10n("dup"), "second");
  EXPECT_EQ(l10n("nick_bad"), "Недопустимый позывной");  // not named by the file
  EXPECT_EQ(l10n("nested"), "nested");
  // The skipped keys come back in alphabetical order; the file itself names "nested" before
  // "list".
  EXPECT_EQ(file.skippedKeys, (std::vector<std::string>{"list", "nested", "nothing"}));
  // A byte-order mark, as some editors write one, is not an error.
  Locale::mergeLocaleFile("\xef\xbb\xbf{\"bom\": \"\\u0417\"}");
  EXPECT_EQ(l10n("bom"), "З");
  // The domain over the built-in table is the registered default one.
  EXPECT_EQ(LocaleDomain::getDomain(LocaleDomain::DEFAULT_DOMAIN), Locale::LOCALE_DOMAIN());
}

TEST_F(LocaleTest, FaultyStringFileFailsClearlyAndChangesNothing) {
  Locale::mergeLocaleFile(R"({"nick_ok": "Годится!"})");
  // A copy, not a reference, taken after a good merge, so the comparison at the end also covers
  // texts that came from an earlier file.
  const LocaleStrings before = table();
  struct Case {
    std::string text;
    const char* message;
  };
  // The new "nick_ok" stands before the fault, so a merge that stored entries while still reading
  // would leave "x" behind. The brackets balance, which leaves the depth as the only fault.
  const std::string deep = "{\"nick_ok\": \"x\", \"k\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  const Case cases[] = {
      {deep, "string file is nested deeper than 500 levels"},
      {"", "not valid JSON"},
      {"{\"nick_ok\": \"x\",", "not valid JSON"},
      {"{\"nick_ok\": \"x\"} trailing", "not valid JSON"},
      {"{\"nick_ok\": \"\xff\"}", "not valid JSON"},
      {"[\"nick_ok\", \"x\"]", "holds a JSON array, not one object"},
      {"\"nick_ok\"", "holds a JSON string"},
      {"null", "holds a JSON null"},
  };
  for (const auto& c : cases) {
    // Cut to 40 characters because the deep case is over 200,000 long.
    SCOPED_TRACE(c.text.substr(0, 40));
    try {
      Locale::mergeLocaleFile(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const LocaleFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(table(), before);
  EXPECT_EQ(l10n("nick_ok"), "Годится!");
}

TEST(LocaleDomainRegistry, DomainsShareTheirTableAndALaterNameReplaces) {
  auto strings = std::make_shared<LocaleStrings>(LocaleStrings{{"a", std::string("A")}});
  auto first = LocaleDomain::create(strings, "test_registry");
  EXPECT_EQ(LocaleDomain::getDomain("test_registry"), first);
  // The domain keeps the caller's map instead of a copy, and changes pass in both directions:
  // merge is seen through strings, and a direct write is seen by getString.
  first->merge({{"b", "B"}});
  EXPECT_EQ(std::get<std::string>(strings->at("b")), "B");  // written into the given map
  (*strings)["c"] = std::string("C");
  EXPECT_EQ(first->getString("c"), "C");  // and read from it

  // A null table is accepted and acts as an empty one, so "a", known to the first domain, comes
  // back as its key.
  auto second = LocaleDomain::create(nullptr, "test_registry");
  EXPECT_EQ(LocaleDomain::getDomain("test_registry"), second);
  EXPECT_EQ(second->getString("a"), "a");
  EXPECT_EQ(LocaleDomain::getDomain("test_no_such_domain"), nullptr);
  EXPECT_EQ(std::string(LocaleDomain::DEFAULT_DOMAIN), "ru_RU");
}

TEST(PluralRules, RussianAndPolishPickTheFormForOneTwoOrFive) {
  struct Case {
    double count;
    double index;
  };
  // The last digit decides, except that 11 to 14 take form 0: 1, 21 and 101 give 1 and 22 gives 2,
  // but 11, 111 and 1011 give 0.
  const Case cases[] = {{0, 0},   {1, 1},   {2, 2},   {3, 2},   {4, 2},   {5, 0},   {10, 0},  {11, 0},
                        {12, 0},  {14, 0},  {19, 0},  {20, 0},  {21, 1},  {22, 2},  {24, 2},  {25, 0},
                        {30, 0},  {100, 0}, {101, 1}, {102, 2}, {111, 0}, {112, 0}, {114, 0}, {121, 1},
                        {1001, 1}, {1011, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Locale::getNumeralIndexRU(c.count), c.index) << c.count;
    EXPECT_EQ(Locale::getNumeralIndexPL(c.count), c.index) << c.count;
  }
  // Negative, fractional and non-finite counts have no form and yield NaN. isnan is needed because
  // NaN compares unequal even to itself.
  for (double undefinedCount : {-1.0, -21.0, 1.5, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_TRUE(std::isnan(Locale::getNumeralIndexRU(undefinedCount))) << undefinedCount;
}

TEST(PluralRules, EnglishIsOneForOneAndTwoOtherwise) {
  for (double c : {0.0, 2.0, 5.0, 11.0, 21.0}) EXPECT_EQ(Locale::getNumeralIndexEN(c), 2) << c;
  EXPECT_EQ(Locale::getNumeralIndexEN(1), 1);
}

TEST_F(LocaleTest, NumeralIndexFollowsTheRuleTheTableNames) {
  // The built-in table names the Russian rule. 21 is the telling count, form 1 there and form 2 in
  // English, while 22 gives 2 under both.
  EXPECT_EQ(Locale::getNumeralIndex(21), 1);
  EXPECT_EQ(Locale::getNumeralIndex(22), 2);
  Locale::mergeLocaleFile(R"({"getNumeralIndexFunction": "getNumeralIndexEN"})");
  EXPECT_EQ(Locale::getNumeralIndex(21), 2);
  EXPECT_EQ(Locale::getNumeralIndex(1), 1);
  // Has to come before the next merge, whose unknown rule name is what logs this message.
  EXPECT_FALSE(console.contains("[ERROR] in getNumeralIndexFunction"));

  Locale::mergeLocaleFile(R"({"getNumeralIndexFunction": "getNumeralIndexXX"})");
  // An unknown rule name gives form 0 whatever the count, along with the logged error.
  EXPECT_EQ(Locale::getNumeralIndex(1), 0);
  EXPECT_EQ(Locale::getNumeralIndex(2), 0);
  EXPECT_TRUE(console.contains("[ERROR] in getNumeralIndexFunction"));
}
