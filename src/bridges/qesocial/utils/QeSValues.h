#pragma once
// How the social bridge reads the native side's JSON values into typed
// fields, and how records print in their one-line log form. Reading follows
// the rule of every record: a key that is present and not null is converted
// to the field's type; otherwise the field keeps its default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn::bridges::qesocial {

class QeSValues {
 public:
  QeSValues() = delete;

  // Nesting bound for everything the native side sends.
  static constexpr int kMaxNesting = 64;

  // The key's value when present and not null (and obj is an object).
  static const nlohmann::json* find(const nlohmann::json& obj, const char* key);

  // Texts: strings as they are, numbers in the runtime's number form,
  // booleans "true"/"false", lists and objects as JSON text.
  static std::string toText(const nlohmann::json& v);
  // Numbers: numbers as they are, booleans 1/0, texts read as a decimal
  // number (blank: 0; anything else: NaN); lists and objects NaN.
  static double toNumber(const nlohmann::json& v);
  // 32-bit integers: the number cut toward zero and wrapped into 32 bits
  // (NaN and infinities give 0).
  static std::int32_t toInt(const nlohmann::json& v);
  // Booleans: non-zero numbers, "true" and other non-empty texts except
  // "false" are true; lists and objects are true.
  static bool toBoolean(const nlohmann::json& v);

  static std::optional<std::string> readText(const nlohmann::json& obj, const char* key,
                                             std::optional<std::string> fallback = std::nullopt);
  static std::int32_t readInt(const nlohmann::json& obj, const char* key, std::int32_t fallback = 0);
  static double readNumber(const nlohmann::json& obj, const char* key, double fallback = 0);
  static bool readBoolean(const nlohmann::json& obj, const char* key, bool fallback = false);

  // Decodes a JSON text from the native side (bounded nesting); throws
  // platform::JsonError.
  static nlohmann::json decode(std::string_view text);
  // Compact JSON text.
  static std::string encode(const nlohmann::json& v);
  static nlohmann::json textOrNull(const std::optional<std::string>& v);
};

// "{Class: a = 1; b = null}", the records' log form.
class QeSLine {
 public:
  explicit QeSLine(std::string className) : text_("{" + std::move(className) + ": ") {}
  QeSLine& add(const char* name, const std::optional<std::string>& value);
  QeSLine& add(const char* name, const char* value) { return addRaw(name, value); }
  QeSLine& add(const char* name, std::int32_t value);
  QeSLine& add(const char* name, double value);
  QeSLine& add(const char* name, bool value);
  QeSLine& addRaw(const char* name, const std::string& value);
  std::string str() const { return text_ + "}"; }

 private:
  std::string text_;
  bool first_ = true;
};

}  // namespace vorn::bridges::qesocial
