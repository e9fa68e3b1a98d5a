#include "startup/MarketConfig.h"

#include <stdexcept>

namespace vorn::startup {

namespace {
// A function-local value, so a static initialiser elsewhere may already ask.
std::string& current() {
  static std::string market = MarketConfig::BROWSER;
  return market;
}
}  // namespace

void MarketConfig::setMarket(const std::string& name) {
  if (name != BROWSER && name != GOOGLE && name != SAMSUNG && name != APPSTORE)
    throw std::invalid_argument("MarketConfig Error: Unknown market type: " + name);
  current() = name;
}

const std::string& MarketConfig::market() { return current(); }

void MarketConfig::resetForTesting() { current() = BROWSER; }

}  // namespace vorn::startup
