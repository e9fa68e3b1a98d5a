// A module that leaves a mark the moment any of its code runs: its
// constructor, which runs as the module is mapped (before its entry),
// appends its class name to the file VORN_TEST_MODULE_MARKER names. Tests of
// signed loading check with it that rejected bytes never ran.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "ModuleProbe.h"

namespace {

__attribute__((constructor)) void leaveMark() {
  const char* marker = std::getenv("VORN_TEST_MODULE_MARKER");
  if (!marker || !*marker) return;
  const int fd = ::open(marker, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = std::string(VORN_MARKER_CLASS) + "\n";
  [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
  ::close(fd);
}

class Marker : public vorn::test::ModuleProbe {
 public:
  std::string variant() const override { return VORN_MARKER_CLASS; }
};

}  // namespace

VORN_MODULE_EXPORT void vorn_module_init(vorn::platform::ClassSpace& space) {
  space.define(VORN_MARKER_CLASS, [] { return std::make_shared<Marker>(); });
}
