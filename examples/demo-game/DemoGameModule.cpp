// The demo game module's entry: defines the game's controller and its shop
// class in the launcher's class space.
//
// When VORN_DEMO_GAME_MARKER names a file, the module writes it the moment
// its code first runs in a process (a constructor, which runs as the module
// is mapped, before its entry): tests check with it that a module that
// fails its signature never runs at all.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "DonateController.h"
#include "MobileGameControllerWrapper.h"
#include "platform/modules/ClassSpace.h"

namespace {

__attribute__((constructor)) void markLoaded() {
  const char* marker = std::getenv("VORN_DEMO_GAME_MARKER");
  if (!marker || !*marker) return;
  const int fd = ::open(marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const char text[] = "the demo game module ran\n";
  [[maybe_unused]] ssize_t n = ::write(fd, text, std::strlen(text));
  ::close(fd);
}

}  // namespace

VORN_MODULE_EXPORT const char* const* vorn_module_classes() {
  static const char* const names[] = {vorn::gamemodule::IMobileGameControllerWrapper::WRAPPER_CLASSNAME,
                                      vorn::gamemodule::IDonateController::CLASS_NAME, nullptr};
  return names;
}

VORN_MODULE_EXPORT void vorn_module_init(vorn::platform::ClassSpace& space) {
  space.define(vorn::gamemodule::IMobileGameControllerWrapper::WRAPPER_CLASSNAME,
               [] { return std::make_shared<vorn::demogame::MobileGameControllerWrapper>(); });
  space.define(vorn::gamemodule::IDonateController::CLASS_NAME,
               [] { return std::make_shared<vorn::demogame::DonateController>(); });
}
