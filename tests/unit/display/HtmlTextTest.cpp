#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/HtmlText.h"
#include "platform/values/Utf8.h"

using namespace vorn::platform;

namespace {

// "text|attr" per run, attr naming what differs from the base.
std::vector<std::string> describe(const StyledText& st) {
  std::vector<std::string> out;
  for (const auto& r : st.runs) {
    std::string d = codePointsToUtf8(st.text.substr(r.begin, r.end - r.begin)) + "|";
    const TextFormat& f = r.format;
    if (f.bold.value_or(false)) d += "b";
    if (f.italic.value_or(false)) d += "i";
    if (f.underline.value_or(false)) d += "u";
    if (f.url && !f.url->empty()) d += "a(" + *f.url + "," + f.target.value_or("") + ")";
    if (f.font != TextFormat::defaults().font) d += "face(" + f.font.value_or("") + ")";
    if (f.size != TextFormat::defaults().size) d += "size(" + std::to_string(int(f.size.value_or(0))) + ")";
    if (f.color != TextFormat::defaults().color) {
      char c[16];
      std::snprintf(c, sizeof c, "color(%06X)", unsigned(f.color.value_or(0)));
      d += c;
    }
    if (f.align != TextFormat::defaults().align) d += "align(" + f.align.value_or("") + ")";
    out.push_back(d);
  }
  return out;
}

}  // namespace

TEST(HtmlText, TheLocaleSubset) {
  struct Case {
    const char* html;
    std::vector<std::string> runs;
  };
  std::vector<Case> cases = {
      {"plain", {"plain|"}},
      {"I accept the <a href=\"event:rules\" target=\"_blank\"><u>rules</u></a>.",
       {"I accept the |", "rules|ua(event:rules,_blank)", ".|"}},
      {"<b>bold</b> and <B>upper</B>", {"bold|b", " and |", "upper|b"}},
      {"<font face='Open Sans' size='18' color='#FF3300'>x</font>y", {"x|face(Open Sans)size(18)color(FF3300)", "y|"}},
      {"<font size=\"+2\">big<font size='-4'>small</font></font>", {"big|size(14)", "small|size(10)"}},
      {"one<br>two<br/>three", {"one\ntwo\nthree|"}},
      {"&lt;b&gt; &amp; &#65;&#x42; &bogus; &", {"<b> & AB &bogus; &|"}},
      {"<p align=\"center\">mid</p>after", {"mid|align(center)", "\nafter|"}},
      {"unclosed <b>bold", {"unclosed |", "bold|b"}},
      {"stray </b>close", {"stray close|"}},
      {"<span class=x>kept</span> <unknown/>", {"kept |"}},
      {"a < b and c<", {"a < b and c<|"}},
      {"<font color=\"red\">named colours are ignored</font>", {"named colours are ignored|"}},
      {"<b><i>both</b>rest</i>", {"both|bi", "rest|"}},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(HtmlText::parse(c.html, TextFormat::defaults())), c.runs) << c.html;
}

TEST(HtmlText, WrittenMarkupReadsBackTheSame) {
  auto st = HtmlText::parse("x <b>y &amp; z</b><br><a href=\"http://a/?q=1&amp;r=2\">link</a>", TextFormat::defaults());
  auto again = HtmlText::parse(HtmlText::write(st), TextFormat::defaults());
  EXPECT_EQ(again.text, st.text);
  EXPECT_EQ(describe(again), describe(st));
}

TEST(HtmlText, ManyTagsCostInProportionToTheirNumber) {
  // Found by fuzzing: every closing tag walked the whole stack of open ones
  // when its own was not open, and every closing paragraph looked through
  // the rest of the text, so texts like these took minutes.
  auto repeat = [](const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::size_t n = 100000;
  const StyledText stray =
      HtmlText::parse("<b>" + repeat("<i>", n) + "x" + repeat("</q>", n) + "</b>y", TextFormat::defaults());
  EXPECT_EQ(describe(stray), (std::vector<std::string>{"x|bi", "y|"}));
  const StyledText paragraphs = HtmlText::parse(repeat("<p>z</p>", n) + "  ", TextFormat::defaults());
  // A line per paragraph, none after the last (the two spaces are text).
  EXPECT_EQ(codePointsToUtf8(paragraphs.text), repeat("z\n", n - 1) + "z  ");
  // Every '<' that starts no tag looked for its end through the rest of the
  // text, and every '&' for its ';'.
  const std::string noTags = repeat("<\"", n) + ">";
  EXPECT_EQ(codePointsToUtf8(HtmlText::parse(noTags, TextFormat::defaults()).text), noTags);
  const std::string noEntities = repeat("&", n) + ";";
  EXPECT_EQ(codePointsToUtf8(HtmlText::parse(noEntities, TextFormat::defaults()).text), noEntities);
  EXPECT_EQ(describe(HtmlText::parse("<font color=\"#ff0000\" face='a>b'>x</font>&amp;&lt;", TextFormat::defaults())),
            (std::vector<std::string>{"x|face(a>b)color(FF0000)", "&<|"}));
  // Closing a tag far down the stack closes everything above it, once.
  const StyledText deep =
      HtmlText::parse("<u>" + repeat("<i>", n) + "a</u>" + repeat("</i>", n) + "b", TextFormat::defaults());
  EXPECT_EQ(describe(deep), (std::vector<std::string>{"a|iu", "b|"}));
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(utf8ToCodePoints("a\xC3\xA9"), (std::u32string{U'a', 0xE9}));
  EXPECT_EQ(utf8ToCodePoints("\xFF\xC3"), (std::u32string{0xFFFD, 0xFFFD}));
  EXPECT_EQ(utf8ToCodePoints("\xC0\xAF"), (std::u32string{0xFFFD, 0xFFFD}));  // overlong
  EXPECT_EQ(codePointsToUtf8(U"\u041F\U0001F600"), "\xD0\x9F\xF0\x9F\x98\x80");
}
