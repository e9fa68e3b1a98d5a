#pragma once
// A controller on the testing backend: the real entry, the real stage A
// commands (files in a temporary application directory, the version on the
// scripted transport), and stand-ins for what later stages plug in (sign-in
// view, resource map, strings, tar update, game module, interface preload,
// the game's controller and the game service's native half), each recording
// what the controller did with it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/display/Stage.h"
#include "platform/events/ProgressEvent.h"
#include "platform/testing/ScriptedHttpTransport.h"
#include "app/VornMobileAppAndroid.h"
#include "app/VornMobilePreloaderAndroid.h"
#include "support/NativeScript.h"
#include "support/TestSupport.h"

namespace vorn::test {

class ControllerHarness;

// Stage steps as they ran, e.g. "rewriter", "locale", "update:8/1".
using StepLog = std::vector<std::string>;

class FakeStep : public platform::AsyncCommand {
 public:
  FakeStep(std::string name, StepLog& log, std::optional<std::string> failWith = std::nullopt,
           std::function<void()> effect = {})
      : name_(std::move(name)), log_(log), failWith_(std::move(failWith)), effect_(std::move(effect)) {}
  void execute() override {
    markRunning();
    log_.push_back(name_);
    if (effect_) effect_();
    if (failWith_)
      notifyFail(*failWith_);
    else
      notifyComplete();
  }

 private:
  std::string name_;
  StepLog& log_;
  std::optional<std::string> failWith_;
  std::function<void()> effect_;
};

class FakeUpdate : public core::ResourceUpdateCommand {
 public:
  FakeUpdate(std::shared_ptr<core::PreloadContext> c, int level, unsigned streams, StepLog& log, bool autoComplete)
      : ResourceUpdateCommand(std::move(c)), level(level), streams(streams), log_(log), autoComplete_(autoComplete) {}
  int level;
  unsigned streams;
  bool stopped = false;
  bool finished() const override { return ended(); }
  void stop() override {
    stopped = true;
    if (!ended()) notifyComplete();
  }
  double progress() const override { return ended() ? 1 : 0; }
  void finish() { notifyComplete(); }
  void moveFiles(double left, double total) {
    dispatchEvent(platform::ProgressEvent(MOVING_FILES_PROGRESS, left, total));
  }

 protected:
  void run() override {
    log_.push_back("update:" + std::to_string(level) + "/" + std::to_string(streams));
    if (autoComplete_) notifyComplete();
  }

 private:
  StepLog& log_;
  bool autoComplete_;
};

class FakeAuthView : public core::IAuthView {
 public:
  int logins = 0;
  int destructs = 0;
  void login() override { ++logins; }
  void destruct() override { ++destructs; }
  const nlohmann::json& authParams() const override { return params; }
  void connect(nlohmann::json result) {
    params = std::move(result);
    dispatchEvent(platform::Event(CONNECT));
  }
  nlohmann::json params;
};

class FakeGame : public gamemodule::IMobileGameControllerWrapper {
 public:
  std::vector<std::string> calls;
  std::shared_ptr<platform::DisplayObjectContainer> container;
  nlohmann::json authParams = "unset";
  void start(std::shared_ptr<platform::DisplayObjectContainer> c, const nlohmann::json& a,
             std::shared_ptr<resources::URLRewriter>) override {
    calls.push_back("start");
    container = std::move(c);
    authParams = a;
  }
  void back() override { calls.push_back("back"); }
  void showExitDialog() override { calls.push_back("showExitDialog"); }
  void pauseActivity() override { calls.push_back("pauseActivity"); }
  void restoreActivity() override { calls.push_back("restoreActivity"); }
  void showSettings() override { calls.push_back("showSettings"); }
};

// What the stand-ins do; set before the controller starts.
struct HarnessSettings {
  bool authViewAvailable = true;
  std::optional<std::string> rewriterFails;
  std::optional<std::string> localeFails;
  bool updatesComplete = true;
  // The game module defines the game's controller class when it "loads".
  bool gameModuleDefinesClass = true;
  // Stage C's interface preload and the game's icon bundles go to the
  // Android controller's own pieces (PreloadedResources) instead of fakes.
  bool realInterfacePreload = false;
};

class TestController : public app::VornMobileAppAndroid {
 public:
  explicit TestController(ControllerHarness& h) : h_(h) {}

 protected:
  std::shared_ptr<core::IAuthView> createAuthView() override;
  std::shared_ptr<platform::AsyncCommand> createRewriterCommand() override;
  std::shared_ptr<platform::AsyncCommand> createLocaleCommand() override;
  std::shared_ptr<core::ResourceUpdateCommand> createTarUpdate(int level, unsigned streams) override;
  std::shared_ptr<platform::AsyncCommand> createGameModuleCommand() override;
  std::shared_ptr<platform::AsyncCommand> createPreloadGuiCommand() override;
  void addPreloadedResource(const std::string& name) override;

 private:
  ControllerHarness& h_;
};

class ControllerHarness : public LoopTest {
 protected:
  ControllerHarness();
  ~ControllerHarness() override;

  // Packaged files of the application directory.
  void packageFontModule();
  void packageConfig(bool test);
  // Starts the entry on the stage and runs the loop until the controller
  // waits for something.
  void startEntry();
  void settle(int turns = 50);
  // Ends the running entry and starts the process afresh; the files of the
  // store stay, as for a second start of the application.
  void restartApplication();

  app::VornMobileApp& app() const { return *entry->controller(); }
  TestController* testController() const { return dynamic_cast<TestController*>(entry->controller().get()); }
  std::shared_ptr<FakeGame> lastGame() const { return games.empty() ? nullptr : games.back(); }
  bool logged(const std::string& text) const { return console.contains(text); }
  int countLogged(const std::string& text) const;
  // The place of the first log line containing text, or -1.
  int firstLine(const std::string& text) const;
  bool mainContainerHolds(const std::type_info& type) const;
  std::shared_ptr<platform::LocalStore> store() const;

 private:
  void prepareProcess();

 public:
  TempDir dir;
  platform::testing::ScriptedHttpTransport http;
  std::shared_ptr<platform::Stage> stage;
  std::shared_ptr<app::VornMobilePreloaderAndroid> entry;
  HarnessSettings settings;
  StepLog steps;
  std::vector<std::shared_ptr<FakeAuthView>> authViews;
  std::vector<std::shared_ptr<FakeUpdate>> updates;
  std::vector<std::shared_ptr<FakeGame>> games;
  std::vector<std::string> preloaded;
  // The game service's native half: unsupported (it answers nothing)
  // unless a test says otherwise before the start.
  NativeScript gameService{"ru.larvo.games.ORVService"};
  int exits = 0;
};

}  // namespace vorn::test
