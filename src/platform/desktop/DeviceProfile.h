#pragma once
// The simulated device the desktop backend pretends to be: its screen, its
// manufacturer text and how the native halves of its extensions answer.
// Read from a JSON file:
//
//   {
//     "screen": {"width": 1920, "height": 1080, "dpi": 320},
//     "manufacturer": "Android Linux",
//     "extensions": {
//       "<extension id>": {
//         "calls": {
//           "<call name>": <result>,
//           "<call name>": {"result": <result>,
//                           "status": [{"code": "...", "level": <text or JSON>, "delayMs": 0}],
//                           "byFirstArg": {"<first argument as text>": <call entry>}}
//         },
//         "default": <result of calls not listed>,
//         "startStatus": [<status>, ...]
//       }
//     },
//     "description": "what this device is for"
//   }
//
// Every field is optional; what is missing takes the defaults below, and a
// field this class does not know is refused, so a typo shows. A call entry
// that is an object with a "result", "status" or "byFirstArg" field is read
// as the long form; a result that is itself such an object is written in
// the long form ({"result": {"result": 1}}). "byFirstArg" picks the answer
// by the call's first argument (a text as it is, anything else as its JSON
// text); a call whose first argument is not listed there answers with the
// entry's own "result" and "status". Its entries are plain call entries
// (they do not branch again). "startStatus" events are sent once the
// extension's context exists, without any call. A "level" that is not a
// text is sent as its JSON text.
//
// The screen is a real device's: at most kMaxScreenSide pixels a side and
// between kMinDpi and kMaxDpi dots per inch.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn::platform::desktop {

class DeviceProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StatusAnswer {
  std::string code;
  std::string level;
  std::int64_t delayMs = 0;
};

struct CallAnswer {
  nlohmann::json result;  // null: the call returns nothing
  std::vector<StatusAnswer> status;
  // Answers by the first argument's text; never nested further.
  std::map<std::string, CallAnswer> byFirstArg;
};

struct ExtensionAnswers {
  std::map<std::string, CallAnswer> calls;
  nlohmann::json defaultResult;  // null unless "default" is given
  std::vector<StatusAnswer> startStatus;
};

struct DeviceProfile {
  static constexpr std::int64_t kMaxDelayMs = 24LL * 60 * 60 * 1000;
  static constexpr int kMaxScreenSide = 8192;
  static constexpr double kMinDpi = 60;
  static constexpr double kMaxDpi = 1000;
  static constexpr int kMaxNesting = 128;

  int screenWidth = 1920;
  int screenHeight = 1080;
  double screenDpi = 320;
  std::string manufacturer = "Android Linux";
  std::map<std::string, ExtensionAnswers> extensions;

  // Throws DeviceProfileError with the source name and the field at fault
  // ("profile.json: screen.dpi: must be between 60 and 1000 dots per inch").
  static DeviceProfile parse(std::string_view text, const std::string& sourceName);
  static DeviceProfile fromJson(const nlohmann::json& value, const std::string& sourceName);
  static DeviceProfile load(const std::string& path);
};

// Makes the process that device: the application object's screen facts and
// manufacturer text, and the native halves of its extensions.
void installDeviceProfile(const DeviceProfile& profile);

}  // namespace vorn::platform::desktop
