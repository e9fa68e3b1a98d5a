// Stands in for the packaged font module in the launcher's end-to-end runs:
// it registers the system's Open Sans faces, as the real module registers
// the copies it carries, so screenshots show text.
#include <filesystem>
#include <memory>

#include "ModuleProbe.h"
#include "platform/text/FontRegistry.h"

namespace {
class OpenSans : public vorn::test::ModuleProbe {
 public:
  std::string variant() const override { return "open-sans"; }
};
constexpr const char* kDir = "/usr/share/fonts/truetype/open-sans";
}  // namespace

VORN_MODULE_EXPORT void vorn_module_init(vorn::platform::ClassSpace& space) {
  auto& reg = vorn::platform::FontRegistry::instance();
  std::string d = kDir;
  if (std::filesystem::exists(d + "/OpenSans-Regular.ttf")) {
    reg.registerFile("Open Sans", d + "/OpenSans-Regular.ttf");
    reg.registerFile("Open Sans", d + "/OpenSans-Bold.ttf", true);
  }
  space.define("test.font.OpenSans", [] { return std::make_shared<OpenSans>(); });
}
