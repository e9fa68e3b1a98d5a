/*
 * Holds one achievement as read from JSON. The fields are private and have no setters, so a filled
 * record comes from fromObject() or fromJSON(), and a default-built one keeps the zeros and
 * missing texts it starts with.
 */
#pragma once
// An achievement of a games service.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn::bridges::qesocial {

class QeSAchievement {
 public:
  static constexpr int STATE_UNLOCKED = 0;
  static constexpr int STATE_REVEALED = 1;
  static constexpr int STATE_HIDDEN = 2;

  static QeSAchievement fromObject(const nlohmann::json& object);
  // Throws platform::JsonError for text that is not JSON.
  static QeSAchievement fromJSON(std::string_view text);

  const std::optional<std::string>& achievementId() const { return achievementId_; }
  double completionPercent() const { return completionPercent_; }
  double currentSteps() const { return currentSteps_; }
  const std::optional<std::string>& description() const { return description_; }
  bool isIncremental() const { return isIncremental_; }
  const std::optional<std::string>& name() const { return name_; }
  // Kept as a double like the other numbers; the STATE_ values are small integers that a double
  // holds exactly, so comparing with == works.
  double state() const { return state_; }
  double totalSteps() const { return totalSteps_; }

  // Builds a fresh JSON value, so changing the result does not touch the record.
  nlohmann::json toObject() const;
  std::string toJSON() const;
  std::string toString() const;

 private:
  std::optional<std::string> achievementId_;
  double completionPercent_ = 0;
  double currentSteps_ = 0;
  std::optional<std::string> description_;
  bool isIncremental_ = false;
  std::optional<std::string> name_;
  double state_ = 0;
  double totalSteps_ = 0;
};

}  // namespace vorn::bridges::qesocial
