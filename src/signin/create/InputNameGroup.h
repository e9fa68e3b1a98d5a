#pragma once
// The nickname field of the creation form: a caption, the input and a
// message line under it. Every edit is judged: the first local rule the text
// breaks (NickRules) shows as a dark red message and a dark red glow on the
// field; a text that passes them is looked up among the server's answers of
// this run. An unknown name is asked about once the player has left the
// field alone for CHECK_TIME ms: the group sends a bubbling CheckNickEvent
// with the text then in the field, and whoever sends the check calls back
// with the answer (its "code": 1 free, 2 taken, anything else not allowed)
// or null when the check failed. A free name shows "Отличный позывной!" in
// green, and only then is success() true.
//
// The answers are kept for the run of the application, shared by every
// group: a name is asked about at most once, unless the server answers
// with a code outside 0 to 3, which asks again. A name left pending without
// its check ever being sent (the text changed within the pause) is sent when
// the player comes back to it; a name whose check is in flight waits for
// its answer. When the pause ends on a text that has its answer already, or
// whose check is in flight, nothing is sent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/bundles/BundleManager.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/events/ListenerGroup.h"
#include "platform/events/WeakFactory.h"
#include "toolkit/skins/VornTextInput.h"

namespace vorn::signin {

class InputNameGroup : public platform::Sprite {
 public:
  static constexpr std::int64_t CHECK_TIME = 1000;

  // The codes kept per name.
  static constexpr int NOT_ALLOWED = 0;
  static constexpr int FREE = 1;
  static constexpr int TAKEN = 2;
  static constexpr int PENDING = 3;

  static constexpr double WIDTH = 356;
  static constexpr double FIELD_HEIGHT = 40;
  static constexpr double FIELD_Y = 34;
  static constexpr double MESSAGE_Y = FIELD_Y + FIELD_HEIGHT + 3;
  static constexpr double MESSAGE_HEIGHT = 42;
  static constexpr std::uint32_t MAX_CHARS = 12;
  static constexpr std::uint32_t ERROR_COLOR = 0xAA0000;
  static constexpr std::uint32_t SUCCESS_COLOR = 0x008800;

  explicit InputNameGroup(platform::BundleManager& bundles = platform::BundleManager::instance());
  ~InputNameGroup() override;

  // True only while the text passes the local rules and the server called it
  // free.
  bool success() const { return success_; }
  std::string nick() const;
  // Whether a pause is being waited out.
  bool waiting() const { return watching_; }

  const std::shared_ptr<platform::TextField>& caption() const { return caption_; }
  const std::shared_ptr<toolkit::VornTextInput>& input() const { return input_; }
  const std::shared_ptr<platform::TextField>& message() const { return message_; }

  // Ends the wait, stops listening to the field and removes the pieces; a
  // second call does nothing. An answer that comes later is still kept.
  void dispose();

  // The code kept for a name, if any.
  static std::optional<int> cachedCode(const std::string& nick);
  // Tests only: forget every answer and every check in flight.
  static void resetForTesting();

 private:
  void judge();
  void showError(const std::string& key);
  void showSuccess();
  void schedule(const std::string& text);
  void stopWatching();
  void frame();

  std::shared_ptr<platform::TextField> caption_;
  std::shared_ptr<toolkit::VornTextInput> input_;
  std::shared_ptr<platform::TextField> message_;
  std::int64_t _check = 0;
  bool success_ = false;
  bool watching_ = false;
  bool disposed_ = false;
  platform::ListenerGroup inputListeners_;
  platform::ListenerHandle frames_;
  platform::WeakFactory<InputNameGroup> weak_{this};
};

}  // namespace vorn::signin
