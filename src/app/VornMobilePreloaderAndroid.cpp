/*
 * Brings the application from first picture to running controller. Construction loads the splash,
 * registers a per-frame watch and starts the social bridge; reaching the stage fixes the stage's
 * scale mode and sizes the root. Frames then poll the class space, and once the controller's class
 * is defined the watch is dropped for good and the controller is created by name and added. From
 * there the controller drives the splash through events. The _watching flag ties the phases
 * together: resizes and load errors matter only while it is true.
 */
#include "app/VornMobilePreloaderAndroid.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "bridges/qesocial/QeSocial.h"
#include "platform/app/Application.h"
#include "platform/display/Stage.h"
#include "platform/modules/ClassSpace.h"
#include "platform/values/Url.h"
#include "app/PackagedPicture.h"
#include "core/Tracer.h"
#include "app/VornMobileApp.h"
#include "toolkit/ScaleSettings.h"

namespace vorn::app {

using platform::Event;

std::shared_ptr<VornMobilePreloaderAndroid> VornMobilePreloaderAndroid::create() {
  return std::make_shared<VornMobilePreloaderAndroid>();
}

VornMobilePreloaderAndroid::VornMobilePreloaderAndroid() {
  // Hands over a callback, not a value, and does so before the first rescale() can use
  // ScaleSettings.
  toolkit::ScaleSettings::setManufacturerSource([] { return platform::Application::instance().manufacturer(); });
  _watchListeners.listen(*this, Event::ENTER_FRAME, [this](Event&) { frameHandler(); });
  _addedToStage = listen(Event::ADDED_TO_STAGE, [this](Event& e) {
    // Reacts only to this object's own arrival, not to an event whose target is another object.
    if (e.target() != this) return;
    _addedToStage.reset();
    onStage();
  });

  _splash = std::make_shared<platform::Bitmap>(loadPackagedPicture(SPLASH_PICTURE), true);
  _splash->setName("splash");
  addChild(_splash);

  initSocialBridge();
}

VornMobilePreloaderAndroid::~VornMobilePreloaderAndroid() = default;

void VornMobilePreloaderAndroid::initSocialBridge() { bridges::qesocial::QeSocial::Init(); }

void VornMobilePreloaderAndroid::onStage() {
  platform::Stage* s = stage();
  s->scaleMode = "noScale";
  s->align = "TL";
  // Resizes are followed only during the wait; stopWatching() drops this listener together with
  // the frame one.
  if (_watching) _watchListeners.listen(*s, Event::RESIZE, [this](Event&) { rescale(); });
  rescale();
}

// Takes what follows the first "&DP=" as a number. "&DP=320" gives 320, while "&DP=320&X=1" gives
// none because strtod stops at the second "&". The ampersand is part of the search, so a string
// that starts with "DP=" does not match.
std::optional<double> VornMobilePreloaderAndroid::densityFromCapabilities(const std::string& capabilities) {
  std::string decoded;
  try {
    decoded = platform::urlDecode(capabilities, false, true);
  } catch (const std::exception&) {
    // Text that cannot be decoded is searched as it came.
    decoded = capabilities;
  }
  const auto at = decoded.find("&DP=");
  if (at == std::string::npos) return std::nullopt;
  const std::string piece = decoded.substr(at + 4);
  // strtod reports overflow and underflow through errno and never clears it, so an old value would
  // spoil the check below.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(piece.c_str(), &end);
  if (end == piece.c_str() || errno != 0 || !std::isfinite(v) || v <= 0) return std::nullopt;
  // The runtime reads the whole rest as a number; a rest that is not one
  // alone is no density either.
  if (*end != '\0') return std::nullopt;
  return v;
}

// Sets the root's scale from stage size and density, then centres the splash. Does nothing off the
// stage, since there is no size to work from.
void VornMobilePreloaderAndroid::rescale() {
  platform::Stage* s = stage();
  if (!s) return;
  auto& app = platform::Application::instance();
  double dpi = 0;
  if (auto d = densityFromCapabilities(app.capabilities())) {
    dpi = *d;
  } else {
    dpi = app.screenDpi();
    core::Tracer::add("VornMobilePreloaderAndroid: no screen density in the capabilities; using", dpi);
  }
  toolkit::ScaleSettings::init(static_cast<std::uint32_t>(s->stageWidth()), static_cast<std::uint32_t>(s->stageHeight()),
                               dpi);
  const double scale = toolkit::ScaleSettings::scale();
  platform::DisplayObject* rootObject = root();
  rootObject->setScaleX(scale);
  rootObject->setScaleY(scale);
  // Lowest index, so the splash stays behind whatever else has been added.
  setChildIndex(_splash, 0);
  // The splash lives in scaled coordinates, so the stage size is divided by the scale first. A
  // stage 1200 wide at scale 2 is 600 units; a splash 400 wide then sits at (600 - 400) / 2 = 100.
  _splash->setX((s->stageWidth() / scale - _splash->width()) / 2);
  _splash->setY((s->stageHeight() / scale - _splash->height()) / 2);
}

// Logged only during the wait; once the package's class has been found, a late error is dropped.
void VornMobilePreloaderAndroid::packageLoadError(const std::string& text) {
  if (_watching) core::Tracer::add("preloader.ioError" + text);
}

void VornMobilePreloaderAndroid::frameHandler() {
  // The package is complete once its classes are in the class space.
  if (!_watching || !stage() || !platform::ClassSpace::instance().isDefined(CONTROLLER_CLASS)) return;
  // Stops before starting, so no later frame can create a second controller. A failed creation is
  // therefore not tried again.
  stopWatching();
  startController();
}

void VornMobilePreloaderAndroid::stopWatching() {
  _watching = false;
  _watchListeners.reset();
}

void VornMobilePreloaderAndroid::startController() {
  core::Tracer::add("startup");
  _controller = platform::ClassSpace::instance().createAs<VornMobileApp>(CONTROLLER_CLASS);
  if (!_controller) {
    // The splash stays; there is nothing else to show without a controller.
    core::Tracer::add("VornMobilePreloaderAndroid: the controller " + std::string(CONTROLLER_CLASS) +
                " could not be created");
    return;
  }
  // The splash listeners go on before addChild(), so requests the controller makes while being
  // added are already heard.
  _controllerListeners.listen(*_controller, VornMobileApp::HIDE_SPLASH, [this](Event&) { _splash->setVisible(false); });
  _controllerListeners.listen(*_controller, VornMobileApp::SHOW_SPLASH, [this](Event&) {
    setChildIndex(_splash, 0);
    _splash->setVisible(true);
    _splash->setAlpha(1);
  });
  _controllerListeners.listen(*_controller, VornMobileApp::SHOW_SPLASH_ON_TOP, [this](Event&) {
    // The last valid index is the top: with two children the splash moves to index 1.
    setChildIndex(_splash, numChildren() - 1);
    _splash->setVisible(true);
    // Full opacity is restored as well, because a splash that had been faded would stay invisible
    // even when set visible.
    _splash->setAlpha(1);
    core::Tracer::toTop();
  });
  addChild(_controller);
  core::Tracer::toTop();
}

}  // namespace vorn::app
