#include <memory>
#include <stdexcept>

#include "ModuleProbe.h"

namespace {
class Partial : public vorn::test::ModuleProbe {
 public:
  std::string variant() const override { return "partial"; }
};
}  // namespace

// Defines one class, then fails before it is done.
VORN_MODULE_EXPORT void vorn_module_init(vorn::platform::ClassSpace& space) {
  space.define("test.throwing.Partial", [] { return std::make_shared<Partial>(); });
  throw std::runtime_error("broken on purpose");
}
