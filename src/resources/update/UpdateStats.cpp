/*
 * Hands each statistics action to the statistics manager first, then to one process-wide hook,
 * which is skipped while it is empty.
 */
#include "resources/update/UpdateStats.h"

#include "commerce/stats/StatManager.h"

namespace vorn::resources {

namespace {
UpdateStats::Hook& hook() {
  static UpdateStats::Hook h;
  return h;
}
}  // namespace

void UpdateStats::send(const std::string& action) {
  commerce::StatManager::createEvent(action);
  if (hook()) hook()(action);
}

void UpdateStats::setHook(Hook h) { hook() = std::move(h); }

}  // namespace vorn::resources
