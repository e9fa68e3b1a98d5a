#pragma once
// A text format: every attribute may be unset. Applying a format to text
// changes only the attributes it sets; reading a range's format sets only
// the attributes that are the same over the whole range.

#include <cstdint>
#include <optional>
#include <string>

namespace vorn::platform {

struct TextFormat {
  std::optional<std::string> font;
  std::optional<double> size;
  std::optional<std::uint32_t> color;  // 0xRRGGBB
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<std::string> url;
  std::optional<std::string> target;
  std::optional<std::string> align;  // "left", "center", "right", "justify"
  std::optional<double> leftMargin;
  std::optional<double> rightMargin;
  std::optional<double> indent;
  std::optional<double> leading;

  TextFormat() = default;
  TextFormat(std::optional<std::string> font, std::optional<double> size = {},
             std::optional<std::uint32_t> color = {}, std::optional<bool> bold = {}, std::optional<bool> italic = {},
             std::optional<bool> underline = {}, std::optional<std::string> url = {},
             std::optional<std::string> target = {}, std::optional<std::string> align = {},
             std::optional<double> leftMargin = {}, std::optional<double> rightMargin = {},
             std::optional<double> indent = {}, std::optional<double> leading = {})
      : font(std::move(font)), size(size), color(color), bold(bold), italic(italic), underline(underline),
        url(std::move(url)), target(std::move(target)), align(std::move(align)), leftMargin(leftMargin),
        rightMargin(rightMargin), indent(indent), leading(leading) {}

  // The attributes set in other replace these.
  void apply(const TextFormat& other);
  // Keeps only the attributes equal in both.
  void intersect(const TextFormat& other);
  // The runtime's defaults for every attribute ("Times New Roman", 12,
  // black, left, no margins; url and target empty).
  static TextFormat defaults();

  bool operator==(const TextFormat&) const = default;
};

}  // namespace vorn::platform
