#include "resources/UpdateStats.h"

#include "shell/Tracer.h"

namespace vorn::resources {

namespace {
UpdateStats::Hook& hook() {
  static UpdateStats::Hook h;
  return h;
}
}  // namespace

void UpdateStats::send(const std::string& action) {
  // Until the statistics facility is linked in, the action reaches the log.
  shell::Tracer::add("statistics action " + action);
  if (hook()) hook()(action);
}

void UpdateStats::setHook(Hook h) { hook() = std::move(h); }

}  // namespace vorn::resources
