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
//                           "status": [{"code": "...", "level": <text or JSON>, "delayMs": 0}]}
//         },
//         "default": <result of calls not listed>
//       }
//     }
//   }
//
// Every field is optional; what is missing takes the defaults below. A call
// entry that is an object with a "result" or "status" field is read as the
// long form; a result that is itself such an object is written in the long
// form ({"result": {"result": 1}}). A "level" that is not a text is sent as
// its JSON text. Fields of the top level that this class does not know are
// kept in `extra` for the parts that read them.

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

struct StatusSpec {
  std::string code;
  std::string level;
  std::int64_t delayMs = 0;
};

struct CallSpec {
  nlohmann::json result;  // null: the call returns nothing
  std::vector<StatusSpec> status;
};

struct ExtensionSpec {
  std::map<std::string, CallSpec> calls;
  nlohmann::json defaultResult;  // null unless "default" is given
};

struct DeviceProfile {
  static constexpr std::int64_t kMaxDelayMs = 24LL * 60 * 60 * 1000;
  static constexpr int kMaxScreenSide = 65536;
  static constexpr int kMaxNesting = 128;

  int screenWidth = 1920;
  int screenHeight = 1080;
  double screenDpi = 320;
  std::string manufacturer = "Android Linux";
  std::map<std::string, ExtensionSpec> extensions;
  nlohmann::json extra = nlohmann::json::object();

  // Throws DeviceProfileError with the source name and the field at fault
  // ("profile.json: screen.dpi: must be a positive number").
  static DeviceProfile parse(std::string_view text, const std::string& sourceName);
  static DeviceProfile fromJson(const nlohmann::json& value, const std::string& sourceName);
  static DeviceProfile load(const std::string& path);
};

// Makes the process that device: the application object's screen facts and
// manufacturer text, and the native halves of its extensions.
void installDeviceProfile(const DeviceProfile& profile);

}  // namespace vorn::platform::desktop
