#include "bridges/orvs/ORVSInitiator.h"

#include "platform/native/ExtensionContext.h"
#include "core/LauncherContext.h"
#include "core/Tracer.h"

namespace vorn::bridges::orvs {

namespace {
bool g_inited = false;
bool g_initCalled = false;
int g_appId = 0;
std::shared_ptr<platform::ExtensionContext>& context() {
  static std::shared_ptr<platform::ExtensionContext> c;
  return c;
}
}  // namespace

void ORVSInitiator::init(const core::LauncherContext& settings) {
  if (g_initCalled) return;
  g_initCalled = true;
  g_appId = settings.gameServiceId;
  if (g_appId == 0) core::Tracer::add("ORVSInitiator.init: no game-service application id is set");
  if (settings.gameServiceSecret.empty()) core::Tracer::add("ORVSInitiator.init: no game-service secret is set");
  context() = platform::ExtensionContext::createExtensionContext(EXTENSION_ID);
  if (!context()) {
    core::Tracer::add("ORVSInitiator.init: the game service is not present on this device");
    return;
  }
  // The service start and its support answer come with the bridge core; until
  // then the service counts as not running.
  core::Tracer::add("ORVSInitiator.init: game-service context open, service start not available yet");
}

bool ORVSInitiator::inited() { return g_inited; }

int ORVSInitiator::appId() { return g_appId; }

std::shared_ptr<platform::ExtensionContext> ORVSInitiator::extensionContext() { return context(); }

void ORVSInitiator::setInitedForTesting(bool value) { g_inited = value; }

void ORVSInitiator::resetForTesting() {
  g_inited = false;
  g_initCalled = false;
  if (context()) context()->dispose();
  context().reset();
  g_appId = 0;
  googleId.clear();
}

}  // namespace vorn::bridges::orvs
