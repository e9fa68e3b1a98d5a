/*
 * Runs the Android controller inside a test process and resets what it sets up there. The
 * constructor points files, settings and store into the temporary folder, then defines
 * TestController under the real controller's class name, so the real entry picks it up. Its
 * overridden create methods hand out fakes that write to the harness's step log or are kept in its
 * lists, where a test inspects or drives them. Teardown and restartApplication share one reset,
 * which also removes that definition, so prepareProcess has to follow it before another start.
 */
#include "ControllerHarness.h"

#include "bridges/orvs/ORVSInitiator.h"
#include "bridges/qesocial/QeSocial.h"
#include "commerce/stats/StatManager.h"
#include "platform/events/ProgressEvent.h"
#include "platform/fs/FileSystem.h"
#include "platform/modules/ClassSpace.h"
#include "platform/store/LocalStore.h"
#include "startup/BuildSettings.h"
#include "startup/MarketConfig.h"
#include "core/Tracer.h"
#include "toolkit/ScaleSettings.h"

namespace vorn::test {

using Answer = platform::testing::ScriptedHttpTransport::Answer;

namespace {
// The library defines the real controller as it loads; a harness puts its
// own in that place, and the stand-ins of a game and a font go too.
void undefineClasses() {
  auto& space = platform::ClassSpace::instance();
  space.undefine(app::VornMobileApp::WRAPPER_CLASSNAME);
  space.undefine(app::VornMobileAppAndroid::CLASS_NAME);
  space.undefine("test.font.StandIn");
}
// What a started controller sets up for the process.
void resetProcessState() {
  platform::Application::instance().resetForTesting();
  bridges::orvs::ORVSInitiator::resetForTesting();
  bridges::qesocial::QeSocial::dispose();
  commerce::StatManager::resetForTesting();
  startup::MarketConfig::resetForTesting();
  core::Tracer::resetForTesting();
  toolkit::ScaleSettings::resetForTesting();
  undefineClasses();
}
}  // namespace

ControllerHarness::ControllerHarness() {
  undefineClasses();
  platform::FileSystem::setApplicationDirectory(dir / "app");
  platform::FileSystem::setStorageRoot(dir / "storage");
  platform::FileSystem::setCacheDirectory(dir / "cache");
  std::filesystem::create_directories(dir / "app");
  platform::LocalStore::setDirectory(dir / "store");
  startup::BuildSettings::reloadFrom(dir / "app/settings.json");
  // Has to come after undefineClasses, which would otherwise remove the test controller defined in
  // here.
  prepareProcess();
  // Host and path follow from the shard, domain and server path that packageConfig writes, so the
  // two must change together. The prefix ends at the question mark, so any query gets v7.
  http.onPrefix("https://w1.vornzone.example/vorn/version.xml?", Answer::ok("<version>v7</version>"));
  stage = std::make_shared<platform::Stage>(1024, 620);
}

ControllerHarness::~ControllerHarness() {
  if (entry && stage) stage->removeChild(entry);
  entry.reset();
  stage.reset();
  resetProcessState();
  // Restores the real controller for later tests; the definition just removed referred to this
  // harness.
  app::VornMobileAppAndroid::registerClass();
  platform::LocalStore::closeAll();
}

void ControllerHarness::prepareProcess() {
  platform::Application::instance().attachToLoop(loop);
  platform::Application::instance().setExitHandler([this](int) { ++exits; });
  platform::ClassSpace::instance().define(app::VornMobileAppAndroid::CLASS_NAME,
                                          [this] { return std::make_shared<TestController>(*this); });
}

// The stage, the temporary folder, the settings and the answers of gameService stay as they are;
// the recorded steps, fakes, calls and exits are emptied, so a test sees only what the second run
// did.
void ControllerHarness::restartApplication() {
  if (entry) stage->removeChild(entry);
  entry.reset();
  resetProcessState();
  platform::LocalStore::closeAll();
  prepareProcess();
  steps.clear();
  authViews.clear();
  updates.clear();
  games.clear();
  preloaded.clear();
  gameService.clearCalls();
  exits = 0;
  http.clearRequests();
  console.clear();
}

void ControllerHarness::packageFontModule() {
  // Never written over once there: the module may be mapped from this file.
  if (std::filesystem::exists(dir / "app/opensans.swf")) return;
  std::filesystem::copy_file(std::string(VORN_MODULE_DIR) + "/testmod_font_stand_in.so", dir / "app/opensans.swf");
}

void ControllerHarness::packageConfig(bool test) {
  writeFile(dir / "app/mobile-config.xml",
            std::string("<config><serverPath>/vorn/</serverPath><authPage>/mobile/index.html</authPage>"
                        "<domain>https://vornzone.example</domain><defaultShard>w1</defaultShard>"
                        "<rewriterUrl>/vorn/rewriterMobile.js</rewriterUrl><googleId>gid</googleId>") +
                (test ? "<test/>" : "") + "</config>");
}

void ControllerHarness::startEntry() {
  entry = app::VornMobilePreloaderAndroid::create();
  stage->addChild(entry);
  loop.stepFrame();
  settle();
}

// Many turns of 1 rather than one long one, so that work queued by one turn can run in the next.
void ControllerHarness::settle(int turns) {
  for (int i = 0; i < turns; ++i) loop.advance(1);
}

int ControllerHarness::countLogged(const std::string& text) const {
  int n = 0;
  for (const auto& l : console.lines())
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

int ControllerHarness::firstLine(const std::string& text) const {
  const auto& lines = console.lines();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  // Smaller than any real index, so an order check between two lines has to rule it out first.
  return -1;
}

bool ControllerHarness::mainContainerHolds(const std::type_info& type) const {
  // Compares the exact dynamic type, so an object of a derived class does not count.
  for (const auto& c : app().mainContainer()->children())
    if (typeid(*c) == type) return true;
  return false;
}

std::shared_ptr<platform::LocalStore> ControllerHarness::store() const { return platform::LocalStore::open("vornzone"); }

std::shared_ptr<core::IAuthView> TestController::createAuthView() {
  // The base controller's own: a build without any sign-in view.
  if (!h_.settings.authViewAvailable) return VornMobileApp::createAuthView();
  auto view = std::make_shared<FakeAuthView>();
  _mainContainer->addChild(view);
  h_.authViews.push_back(view);
  return view;
}

std::shared_ptr<platform::AsyncCommand> TestController::createRewriterCommand() {
  // The failure text is copied as the step is made, so a test must set it before then.
  return std::make_shared<FakeStep>("rewriter", h_.steps, h_.settings.rewriterFails);
}

std::shared_ptr<platform::AsyncCommand> TestController::createLocaleCommand() {
  return std::make_shared<FakeStep>("locale", h_.steps, h_.settings.localeFails);
}

std::shared_ptr<core::ResourceUpdateCommand> TestController::createTarUpdate(int level, unsigned streams) {
  // With updatesComplete off, the update stays open until the test calls finish or stop on the
  // object kept here.
  auto u = std::make_shared<FakeUpdate>(_preloadContext, level, streams, h_.steps, h_.settings.updatesComplete);
  h_.updates.push_back(u);
  return u;
}

std::shared_ptr<platform::AsyncCommand> TestController::createGameModuleCommand() {
  // The class space keeps the factory beyond this step, so it captures the harness, which outlives
  // the controller, instead of this.
  ControllerHarness* h = &h_;
  // The effect runs before the step completes, so the game class is defined by the time the
  // controller goes on.
  return std::make_shared<FakeStep>("gameModule", h_.steps, std::nullopt, [h] {
    if (!h->settings.gameModuleDefinesClass) return;
    platform::ClassSpace::instance().define(app::VornMobileApp::WRAPPER_CLASSNAME, [h] {
      auto g = std::make_shared<FakeGame>();
      h->games.push_back(g);
      return g;
    });
  });
}

std::shared_ptr<platform::AsyncCommand> TestController::createPreloadGuiCommand() {
  if (h_.settings.realInterfacePreload) return VornMobileAppAndroid::createPreloadGuiCommand();
  return std::make_shared<FakeStep>("preloadGui", h_.steps);
}

void TestController::addPreloadedResource(const std::string& name) {
  h_.preloaded.push_back(name);
  if (h_.settings.realInterfacePreload) VornMobileAppAndroid::addPreloadedResource(name);
}

}  // namespace vorn::test
