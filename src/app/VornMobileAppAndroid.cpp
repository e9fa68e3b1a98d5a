#include "app/VornMobileAppAndroid.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "bridges/orvs/ORVSInitiator.h"
#include "gamemodule/IDonateController.h"
#include "gamemodule/LoadInternalSWFModule.h"
#include "gamemodule/ModuleSignature.h"
#include "gamemodule/PreloadGuiCommand.h"
#include "gamemodule/PreloadedResources.h"
#include "locale/Locale.h"
#include "platform/modules/ClassSpace.h"
#include "resources/ResourceConfigAndroid.h"
#include "signin/GoogleAuthView.h"
#include "resources/update/DownloadTarResourcesCommand.h"
#include "resources/URLRewriter.h"
#include "resources/commands/LoadAndParseLocaleCommand.h"
#include "resources/commands/LoadAndParseRewriterCommand.h"
#include "resources/tar/StreamTarParser.h"
#include "startup/BuildSettings.h"
#include "startup/MarketConfig.h"
#include "core/Tracer.h"
#include "toolkit/GUIConfig.h"
#include "toolkit/ScaleSettings.h"
#include "toolkit/controls/PreloaderImages.h"
#include "toolkit/controls/PreloaderProgressBar.h"
#include "platform/display/Stage.h"

namespace vorn::app {

namespace {
// The class comes with the library, as a class of the application's own
// package does.
const bool g_registered = (VornMobileAppAndroid::registerClass(), true);
}  // namespace

void VornMobileAppAndroid::registerClass() {
  platform::ClassSpace::instance().define(CLASS_NAME, [] { return std::make_shared<VornMobileAppAndroid>(); });
}

VornMobileAppAndroid::VornMobileAppAndroid() {
  // The lists take their texts from the built-in strings and the art folders
  // from the screen scale the entry has already worked out.
  using toolkit::ScaleSettings;
  std::string resourcePath = "/75";
  if (ScaleSettings::inited())
    resourcePath = ScaleSettings::resourcePath();
  else
    core::Tracer::add("VornMobileAppAndroid: the screen scale is not known yet; the resource lists take the 75 % backgrounds");
  auto& settings = *_launcherContext;
  settings.resourceLists = std::make_shared<resources::ResourceConfigAndroid>(resources::ResourceConfigAndroid::Sources{
      [](const std::string& key) { return locale::Locale::getString(key); }, ScaleSettings::lowPath(), resourcePath});
  settings.tarCheckRecursive = false;
  _downloadStreemCount = 1;
  settings.downloadStreams = _downloadStreemCount;
  settings.lowQuality = ScaleSettings::low();
  settings.useCacheDirectory = toolkit::GUIConfig::useCacheDirectory;
  settings.iOS = toolkit::GUIConfig::isIOS;
  // The id is no secret and belongs to this application: a build may name
  // another one, but none leaves the service with no id at all.
  settings.gameServiceId = startup::BuildSettings::orvsAppId().value_or(GAME_SERVICE_APP_ID);
  settings.publicWebHost = startup::BuildSettings::publicWebHost().value_or("");
  if (settings.publicWebHost.empty())
    core::Tracer::add("VornMobileAppAndroid: the build settings give no publicWebHost");
  settings.oauthSuccessUrl = startup::BuildSettings::oauthSuccessUrl().value_or("");
  if (auto secret = startup::BuildSettings::orvsSecret())
    settings.gameServiceSecret = core::Secret(*secret);
  else
    core::Tracer::add("VornMobileAppAndroid: the build settings give no orvsSecret");
  settings.modulePublicKey = startup::BuildSettings::modulePublicKey().value_or("");
  if (auto ms = startup::BuildSettings::getInteger(startup::BuildSettings::TAR_TIMEOUT_MS)) {
    if (*ms >= 0 && *ms <= 24LL * 3600 * 1000)
      settings.tarTimeoutMs = static_cast<std::uint32_t>(*ms);
    else
      core::Tracer::add("VornMobileAppAndroid: tarTimeoutMs is outside 0 to one day; archives keep " +
                        std::to_string(settings.tarTimeoutMs) + " ms");
  }
  if (!gamemodule::ModuleSignature::parsePublicKey(settings.modulePublicKey))
    core::Tracer::add("VornMobileAppAndroid: the build settings give no modulePublicKey of 64 hex digits; "
                      "no game module will be run");
}

std::shared_ptr<core::IAuthView> VornMobileAppAndroid::createAuthView() {
  return std::make_shared<signin::GoogleAuthView>(_mainContainer, _preloadContext);
}

std::shared_ptr<platform::AsyncCommand> VornMobileAppAndroid::createGameModuleCommand() {
  return std::make_shared<gamemodule::LoadInternalSWFModule>(_preloadContext, GAME_MODULE);
}

std::shared_ptr<platform::AsyncCommand> VornMobileAppAndroid::createPreloadGuiCommand() {
  return std::make_shared<gamemodule::PreloadGuiCommand>(_preloadContext);
}

void VornMobileAppAndroid::addPreloadedResource(const std::string& name) { gamemodule::PreloadedResources::add(name); }

void VornMobileAppAndroid::clearPreloadedResources() { gamemodule::PreloadedResources::clear(); }

bool VornMobileAppAndroid::createMobileWrapper() {
  auto& space = platform::ClassSpace::instance();
  if (!space.isDefined(WRAPPER_CLASSNAME)) return false;
  _mobileGameControllerWrapper = space.createAs<gamemodule::IMobileGameControllerWrapper>(WRAPPER_CLASSNAME);
  return static_cast<bool>(_mobileGameControllerWrapper);
}

void VornMobileAppAndroid::initPurchases() {
  // Once per run, and every later user reuses them: the bus (the stage) and
  // the game's shop class outlive a change of account, and a second
  // purchase controller on the bus would start every payment twice, a
  // second rate controller open every prompt twice. A set-up that failed
  // (the game module has no shop class) is tried again at the next user.
  std::exception_ptr purchasesFailed;
  if (startup::MarketConfig::market() == startup::MarketConfig::GOOGLE && !_purchaseController) {
    try {
      _purchaseController = createPurchaseController();
    } catch (...) {
      purchasesFailed = std::current_exception();
    }
  }
  // The rate prompt does not depend on the shop: it is set up either way,
  // and the shop's failure is reported after it.
  if (!_rateController) _rateController = createRateController();
  if (purchasesFailed) std::rethrow_exception(purchasesFailed);
}

std::shared_ptr<platform::AsyncCommand> VornMobileAppAndroid::createRewriterCommand() {
  auto command = resources::LoadAndParseRewriterCommand::create(_preloadContext);
  // The stored map decodes on the pool, not on the thread that draws the
  // loading screen.
  command->readAhead();
  return command;
}

std::shared_ptr<platform::AsyncCommand> VornMobileAppAndroid::createLocaleCommand() {
  return resources::LoadAndParseLocaleCommand::create(_preloadContext);
}

std::shared_ptr<core::ResourceUpdateCommand> VornMobileAppAndroid::createTarUpdate(int level, unsigned streams) {
  auto update = std::make_shared<resources::DownloadTarResourcesCommand>(
      _preloadContext, static_cast<std::uint32_t>(std::max(level, 0)), streams);
  update->tarTimeOutDelay = _launcherContext->tarTimeoutMs;
  return update;
}

std::shared_ptr<commerce::GooglePlayPurchasesController> VornMobileAppAndroid::createPurchaseController() {
  platform::EventDispatcher* bus = eventBus();
  if (!bus) {
    core::Tracer::add("VornMobileAppAndroid.createPurchaseController: off the screen, no event bus; no purchases");
    return nullptr;
  }
  // The shop class is the game module's: found by its name, its static
  // serializer reached through an object of it.
  auto setSerializer = [](std::shared_ptr<platform::Object> serializer) {
    using gamemodule::IDonateController;
    auto shop = platform::ClassSpace::instance().createAs<IDonateController>(IDonateController::CLASS_NAME);
    if (!shop)
      throw std::runtime_error(std::string("GooglePlayPurchasesController: the game module defines no ") +
                               IDonateController::CLASS_NAME);
    shop->setSerializer(std::move(serializer));
  };
  return std::make_shared<commerce::GooglePlayPurchasesController>(*bus, setSerializer);
}

std::shared_ptr<commerce::RateController> VornMobileAppAndroid::createRateController() {
  platform::EventDispatcher* bus = eventBus();
  if (!bus) {
    core::Tracer::add("VornMobileAppAndroid.createRateController: off the screen, no event bus; no rate prompt");
    return nullptr;
  }
  auto setting = startup::BuildSettings::storePageUrl();
  if (!setting) core::Tracer::add("VornMobileAppAndroid: the build settings give no storePageUrl");
  return std::make_shared<commerce::RateController>(*bus, commerce::RateController::storePageAddress(setting.value_or("")));
}

}  // namespace vorn::app

namespace vorn::app {

std::shared_ptr<platform::DisplayObject> VornMobileAppAndroid::createProgressBar(const ProgressBarSettings& settings) {
  std::vector<toolkit::PictureFactory> images;
  if (settings.pictures == ProgressBarSettings::Pictures::All)
    images = toolkit::PreloaderImages::images();
  else
    images = {toolkit::PreloaderImages::random()};
  std::vector<std::string> texts = settings.texts;
  // The bar needs a line to show; an empty list would leave it without one.
  if (texts.empty()) texts.push_back("");
  auto bar = std::make_shared<toolkit::PreloaderProgressBar>(
      std::move(images), std::move(texts), static_cast<std::uint32_t>(settings.pictureIntervalMs),
      static_cast<std::uint32_t>(settings.textIntervalMs),
      static_cast<std::uint32_t>(settings.progressDelimeter < 1 ? 1 : settings.progressDelimeter));
  return bar;
}

void VornMobileAppAndroid::setProgressSource(const std::shared_ptr<platform::DisplayObject>& bar,
                                             std::shared_ptr<core::ProgressSource> source) {
  if (auto b = std::dynamic_pointer_cast<toolkit::PreloaderProgressBar>(bar)) b->setProgressDispatcher(std::move(source));
}


}  // namespace vorn::app
