#pragma once
// The store market the launcher runs for. Process-wide; "browser" until the
// controller sets its market at start.

#include <string>

namespace vorn::startup {

class MarketConfig {
 public:
  MarketConfig() = delete;

  static constexpr const char* BROWSER = "browser";
  static constexpr const char* GOOGLE = "google";
  static constexpr const char* SAMSUNG = "samsung";
  static constexpr const char* APPSTORE = "appstore";

  // Throws std::invalid_argument("MarketConfig Error: Unknown market type: " +
  // name) for any other name; the market then keeps its value.
  static void setMarket(const std::string& name);
  static const std::string& market();

  // Tests only.
  static void resetForTesting();
};

}  // namespace vorn::startup
