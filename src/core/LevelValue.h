#pragma once
// Levels arrive from outside as numbers or numeric texts (the sign-in answer,
// the store entry the game module keeps). Both read the same way everywhere.

#include <optional>

#include <nlohmann/json.hpp>

namespace vorn::core {

// The level a value converts to: a finite number (fraction dropped) or a text
// holding one, surrounding spaces allowed. Null, booleans, objects, empty or
// other texts, and magnitudes beyond a billion (no real level, and level + 1
// must not overflow) give none.
std::optional<int> levelFromValue(const nlohmann::json& value);

}  // namespace vorn::core
