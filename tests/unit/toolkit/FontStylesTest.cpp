/*
 * Compares the toolkit's named text formats, the formats it builds on request and the labels made
 * from them with the attributes they should have. Attributes are optional, and one left unset is
 * not equal to one set to false or 0. Most checks therefore compare whole formats, so that an
 * attribute set by accident fails as well as a wrong one. Light and extra bold are font families
 * of their own; bold is a flag on the plain family.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/text/TextFormat.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

using vorn::platform::TextFormat;
using vorn::toolkit::FontStyles;
using vorn::toolkit::LabelHelper;

TEST(FontStyles, NamedFormats) {
  struct Row {
    const char* name;
    // Refers to the shared format itself, so the test reads the same object that the toolkit hands
    // out.
    const TextFormat& format;
    const char* family;
    double size;
    std::uint32_t color;
    // Has three states. TEXT_GREY says false while MINI_TEXT, with the same family and size,
    // leaves it unset, and the comparison keeps them apart.
    std::optional<bool> bold;
    const char* align;
  };
  const std::optional<bool> unset;
  const Row rows[] = {
      {"HEADER_1", FontStyles::OPENSANS_HEADER_1, "Open Sans", 30, 0xFFFFFF, true, "left"},
      {"HEADER_1_2", FontStyles::OPENSANS_HEADER_1_2, "Open Sans", 24, 0xFFFFFF, true, "left"},
      {"HEADER_2", FontStyles::OPENSANS_HEADER_2, "Open Sans", 18, 0xFFFFFF, true, "left"},
      {"HEADER_2_CENTER", FontStyles::OPENSANS_HEADER_2_CENTER, "Open Sans", 18, 0xFFFFFF, true, "center"},
      {"HEADER_3", FontStyles::OPENSANS_HEADER_3, "Open Sans Light", 14, 0xFFFFFF, unset, "left"},
      {"TEXT", FontStyles::OPENSANS_TEXT, "Open Sans Light", 12, 0xFFFFFF, unset, "left"},
      {"TEXT_BLACK", FontStyles::OPENSANS_TEXT_BLACK, "Open Sans Light", 12, 0x000000, unset, "left"},
      {"TEXT_GREY", FontStyles::OPENSANS_TEXT_GREY, "Open Sans", 12, 0xBBBBBB, false, "left"},
      {"TEXT_BEIGE", FontStyles::OPENSANS_TEXT_BEIGE, "Open Sans Light", 12, 0xFBF1CE, unset, "left"},
      {"TEXT_RED", FontStyles::OPENSANS_TEXT_RED, "Open Sans", 12, 0xFF3300, true, "left"},
      {"MINI_TEXT", FontStyles::OPENSANS_MINI_TEXT, "Open Sans", 12, 0xFFFFFF, unset, "left"},
      {"PROGRESS_BAR_TEXT", FontStyles::OPENSANS_PROGRESS_BAR_TEXT, "Open Sans", 12, 0xFFFFFF, true, "center"},
      {"CHAT_TABS_UP", FontStyles::OPENSANS_CHAT_TABS_UP, "Open Sans", 12, 0x989898, false, "center"},
      {"CHAT_TABS_UP_LITTLE", FontStyles::OPENSANS_CHAT_TABS_UP_LITTLE, "Open Sans", 12, 0xDDDDDD, false, "center"},
      {"CHAT_TABS_OVER", FontStyles::OPENSANS_CHAT_TABS_OVER, "Open Sans", 12, 0xFFFFFF, false, "center"},
      {"TOOLTIP_CAPTION", FontStyles::OPENSANS_TOOLTIP_CAPTION, "Open Sans Light", 12, 0xFBF1CE, true, "left"},
      {"TOOLTIP_DESCRIPTION", FontStyles::OPENSANS_TOOLTIP_DESCRIPTION, "Open Sans Light", 12, 0xFFFFFF, false,
       "left"},
  };
  for (const auto& r : rows) {
    // The formats carry no name, so the trace tells which row a failure belongs to.
    SCOPED_TRACE(r.name);
    // Starts with nothing set and fills in just the five attributes of the row.
    TextFormat expected;
    expected.font = r.family;
    expected.size = r.size;
    expected.color = r.color;
    expected.bold = r.bold;
    expected.align = r.align;
    // Everything else (italic, underline, links, margins, indent, leading)
    // stays unset, so the whole format compares equal.
    EXPECT_EQ(r.format, expected);
  }
}

TEST(FontStyles, DynamicFormatFamilyFromBoldOrWeight) {
  struct Case {
    const char* what;
    // Takes a bool or a number, and the two must stay distinct: true asks for bold, whereas a
    // number picks a weight. Numbers that are no known weight, such as 7 or -1, fall back to plain
    // Open Sans without bold.
    FontStyles::Weight bold;
    const char* family;
    bool isBold;
  } cases[] = {
      {"false", false, "Open Sans", false},
      {"true", true, "Open Sans", true},
      {"LIGHT", FontStyles::LIGHT, "Open Sans Light", false},
      {"NORMAL", FontStyles::NORMAL, "Open Sans", false},
      {"BOLD", FontStyles::BOLD, "Open Sans", true},
      {"2 as a plain number", 2, "Open Sans", true},
      {"EXTRABOLD", 3, "Open Sans Extrabold", false},
      {"unknown weight 7", 7, "Open Sans", false},
      {"negative weight", -1, "Open Sans", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextFormat f = FontStyles::getDynamicOpenSans(14, 0, c.bold);
    EXPECT_EQ(f.font, c.family);
    // An empty optional never equals a bool, so this also requires the flag to be set. Extra bold
    // expects false because the family already carries the weight.
    EXPECT_EQ(f.bold, c.isBold);
    EXPECT_EQ(f.size, 14);
  }
}

TEST(FontStyles, DynamicFormatDefaultsAndAttributes) {
  TextFormat d = FontStyles::getDynamicOpenSans();
  // The four empty places are italic, url, target and indent. Margins and leading are set to 0
  // here rather than left unset, which the comparison would notice.
  TextFormat expected("Open Sans", 12.0, 0u, false, std::nullopt, false, std::nullopt, std::nullopt, "left", 0.0,
                      0.0, std::nullopt, 0.0);
  EXPECT_EQ(d, expected);

  // The closing pair holds the left and right margins, in that order.
  TextFormat f = FontStyles::getDynamicOpenSans(18, 0xFFFFFFFF, true, "center", true, 3.5, std::pair{4.0, 6.0});
  EXPECT_EQ(f.color, 0xFFFFFFu);  // only the low 24 bits
  EXPECT_EQ(f.align, "center");
  EXPECT_EQ(f.underline, true);
  EXPECT_EQ(f.leading, 3.5);
  EXPECT_EQ(f.leftMargin, 4.0);
  EXPECT_EQ(f.rightMargin, 6.0);
  EXPECT_FALSE(f.italic.has_value());
  EXPECT_FALSE(f.url.has_value());
  EXPECT_FALSE(f.target.has_value());
  EXPECT_FALSE(f.indent.has_value());
}

TEST(LabelHelper, PlainNonInteractiveSingleLineLabel) {
  auto label = LabelHelper::createLabel(FontStyles::OPENSANS_TEXT);
  EXPECT_TRUE(label->embedFonts);
  EXPECT_EQ(label->antiAliasType, "advanced");
  EXPECT_EQ(label->gridFitType, "none");
  EXPECT_FALSE(label->selectable());
  EXPECT_FALSE(label->mouseEnabled);
  EXPECT_FALSE(label->wordWrap());
  EXPECT_FALSE(label->multiline());
  EXPECT_EQ(label->type(), "dynamic");
  EXPECT_EQ(label->defaultTextFormat().font, "Open Sans Light");

  // Without a format the label must keep the defaults of a fresh text field. Comparing with a new
  // field avoids repeating those defaults here.
  auto plain = LabelHelper::createLabel(std::nullopt, false);
  EXPECT_FALSE(plain->embedFonts);
  EXPECT_EQ(plain->defaultTextFormat(), vorn::platform::TextField().defaultTextFormat());
}
