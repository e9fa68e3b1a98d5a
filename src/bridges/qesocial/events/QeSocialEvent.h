#pragma once
// The base of the social bridge's events: an event of the platform with a
// success flag and the native side's data object (null when there is none).
// The error fields read the data: its "code", "message" and "name".

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/events/Event.h"

namespace vorn::bridges::qesocial {

class QeSocialEvent : public platform::Event {
 public:
  QeSocialEvent(std::string type, bool success, nlohmann::json data = nullptr);

  // The network the event is about (QeSocialNetwork).
  std::int32_t socialId() const { return socialId_; }
  bool isSuccess() const { return success_; }
  const nlohmann::json& data() const { return data_; }
  // The data's "code" (0 without one); -1 without data.
  std::int32_t errorCode() const;
  // The data's "message" and "name"; none without data.
  std::optional<std::string> errorDescription() const;
  std::optional<std::string> errorName() const;

  VORN_EVENT_CLONE(QeSocialEvent)
  std::string toString() const override;

 protected:
  std::string describe(const std::string& className, const std::string& extra = {}) const;
  void setSocialId(std::int32_t id) { socialId_ = id; }

 private:
  bool success_;
  nlohmann::json data_;
  std::int32_t socialId_ = 0;
};

}  // namespace vorn::bridges::qesocial
