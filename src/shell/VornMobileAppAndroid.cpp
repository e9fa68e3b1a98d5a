/*
 * Makes the Android application class available by name and sets up what it needs. Registration
 * runs during static initialisation, so the class can be created through ClassSpace without a
 * direct reference. The constructor writes process-wide settings of the tar parser and
 * ORVSInitiator, and the wrapper and controllers are made later on request.
 */
#include "shell/VornMobileAppAndroid.h"

#include "bridges/orvs/ORVSInitiator.h"
#include "platform/modules/ClassSpace.h"
#include "resources/tar/StreamTarParser.h"
#include "shell/BuildSettings.h"
#include "shell/MarketConfig.h"
#include "shell/Tracer.h"

namespace vorn::shell {

namespace {
// The class comes with the library, as a class of the application's own
// package does.
const bool g_registered = (VornMobileAppAndroid::registerClass(), true);
}  // namespace

void VornMobileAppAndroid::registerClass() {
  platform::ClassSpace::instance().define(CLASS_NAME, [] { return std::make_shared<VornMobileAppAndroid>(); });
}

VornMobileAppAndroid::VornMobileAppAndroid() {
  resources::StreamTarParser::checkRecursive = false;
  _downloadStreemCount = 1;
  using bridges::orvs::ORVSInitiator;
  // A missing id or secret is only logged; the static keeps the value it had, and construction
  // goes on.
  if (auto id = BuildSettings::orvsAppId())
    ORVSInitiator::appId = *id;
  else
    Tracer::add("VornMobileAppAndroid: the build settings give no orvsAppId");
  if (auto secret = BuildSettings::orvsSecret())
    ORVSInitiator::secret = *secret;
  else
    Tracer::add("VornMobileAppAndroid: the build settings give no orvsSecret");
}

bool VornMobileAppAndroid::createMobileWrapper() {
  auto& space = platform::ClassSpace::instance();
  // False means the wrapper class is not defined or could not be created as the wanted interface.
  if (!space.isDefined(WRAPPER_CLASSNAME)) return false;
  _mobileGameControllerWrapper = space.createAs<IMobileGameControllerWrapper>(WRAPPER_CLASSNAME);
  return static_cast<bool>(_mobileGameControllerWrapper);
}

void VornMobileAppAndroid::initPurchases() {
  // Once per run: a second controller on the same bus would answer every
  // purchase request twice.
  if (MarketConfig::market() == MarketConfig::GOOGLE && !_purchaseController)
    _purchaseController = createPurchaseController();
  // A factory that returns null leaves its member empty, so the next call asks it again; one that
  // returned an object is not asked twice.
  if (!_rateController) _rateController = createRateController();
}

std::shared_ptr<void> VornMobileAppAndroid::createPurchaseController() {
  Tracer::add("VornMobileAppAndroid: no store purchases in this build");
  return nullptr;
}

std::shared_ptr<void> VornMobileAppAndroid::createRateController() {
  Tracer::add("VornMobileAppAndroid: no rate prompt in this build");
  return nullptr;
}

}  // namespace vorn::shell
