/*
 * Defines one class under the name in VORN_PLAIN_CLASS; its objects return that name as their
 * variant.
 */
#include <memory>

#include "ModuleProbe.h"

namespace {
class Plain : public vorn::test::ModuleProbe {
 public:
  std::string variant() const override { return VORN_PLAIN_CLASS; }
};
}  // namespace

VORN_MODULE_EXPORT void vorn_module_init(vorn::platform::ClassSpace& space) {
  space.define(VORN_PLAIN_CLASS, [] { return std::make_shared<Plain>(); });
}
