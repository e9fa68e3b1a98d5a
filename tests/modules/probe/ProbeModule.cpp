/*
 * Names its one class in a null-terminated list and defines it; VORN_PROBE_VARIANT, set per build,
 * is what its objects report.
 */
#include <memory>

#include "ModuleProbe.h"

namespace {
class Hello : public vorn::test::ModuleProbe {
 public:
  std::string variant() const override { return VORN_PROBE_VARIANT; }
};
}  // namespace

VORN_MODULE_EXPORT const char* const* vorn_module_classes() {
  static const char* const names[] = {"test.probe.Hello", nullptr};
  return names;
}

VORN_MODULE_EXPORT void vorn_module_init(vorn::platform::ClassSpace& space) {
  space.define("test.probe.Hello", [] { return std::make_shared<Hello>(); });
}
