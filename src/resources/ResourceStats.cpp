#include "resources/ResourceStats.h"

#include "shell/Tracer.h"

namespace vorn::resources {

namespace {
ResourceStats::Hook& hook() {
  static ResourceStats::Hook h;
  return h;
}
}  // namespace

void ResourceStats::send(const std::string& action) {
  // Until the statistics facility is linked in, the action reaches the log.
  shell::Tracer::add("statistics action " + action);
  if (hook()) hook()(action);
}

void ResourceStats::setHook(Hook h) { hook() = std::move(h); }

}  // namespace vorn::resources
