/*
 * Starts the service bridge at most once and remembers whether the device supports it. Later parts
 * read that answer through inited(), so init() has to run before them; until then inited() is
 * false and appId() is 0.
 */
#include "bridges/orvs/ORVSInitiator.h"

#include "bridges/orvs/ORVService.h"
#include "core/LauncherContext.h"
#include "core/Tracer.h"

namespace vorn::bridges::orvs {

namespace {
bool g_inited = false;
// Tells "tried" apart from "supported": an unsupported device leaves g_inited false, yet init()
// does not run again.
bool g_initCalled = false;
int g_appId = 0;
}  // namespace

void ORVSInitiator::init(const core::LauncherContext& settings) {
  if (g_initCalled) return;
  g_initCalled = true;
  g_appId = settings.gameServiceId;
  // A missing id or secret is only logged; the start still goes ahead with what there is.
  if (g_appId == 0) core::Tracer::add("ORVSInitiator.init: no game-service application id is set");
  if (settings.gameServiceSecret.empty()) core::Tracer::add("ORVSInitiator.init: no game-service secret is set");
  // No options: the bridge stays quiet and the service gets "{}".
  ORVService::init(g_appId, settings.gameServiceSecret, nlohmann::json::object());
  // Asked after ORVService::init(), and stored once, so inited() costs no further call to the
  // service.
  g_inited = ORVService::isSupported();
  if (!g_inited) core::Tracer::add("ORVSInitiator.init: the game service is not supported on this device");
}

bool ORVSInitiator::inited() { return g_inited; }

int ORVSInitiator::appId() { return g_appId; }

void ORVSInitiator::resetForTesting() {
  g_inited = false;
  g_initCalled = false;
  g_appId = 0;
  googleId.clear();
  ORVService::resetForTesting();
}

}  // namespace vorn::bridges::orvs
