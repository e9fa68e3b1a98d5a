/*
 * Drives extension contexts against scripted native halves, from creation and calls to status
 * events, disposal and the call log. A factory is registered under an id, the context builds its
 * half from it, and calls travel through the context to the scripted answer. Status events go the
 * other way: the half's emit callback queues them, and listeners see them once the loop is
 * drained. A shared log object outlives the half and records what reached it. The factory registry
 * and the call log are static state, so the fixture clears them after each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/native/ExtensionContext.h"
#include "platform/values/Json.h"
#include "support/TestSupport.h"

using namespace vorn::platform;
using nlohmann::json;

namespace {

// What a scripted half saw, kept outside it so the test can read it after
// the half is gone.
struct HalfLog {
  std::vector<std::string> calls;
  // Counted apart from destroyed: dispose() being called and the object being freed are two
  // events, and the tests expect exactly one of each.
  int disposes = 0;
  int destroyed = 0;
  // Filled in by attach(), so it is empty, and throws if called, until a context has been created.
  std::function<void(const std::string&, const std::string&)> emit;
};

class ScriptedHalf : public NativeHalf {
 public:
  ScriptedHalf(std::shared_ptr<HalfLog> log, std::function<json(const std::string&, const std::vector<json>&)> answer)
      : log_(std::move(log)), answer_(std::move(answer)) {}
  ~ScriptedHalf() override { ++log_->destroyed; }
  void attach(std::function<void(const std::string&, const std::string&)> emit) override { log_->emit = emit; }
  json call(const std::string& name, const std::vector<json>& args) override {
    // Recorded before the answer runs, so a call that throws is listed too.
    log_->calls.push_back(name);
    return answer_(name, args);
  }
  void dispose() override { ++log_->disposes; }

 private:
  std::shared_ptr<HalfLog> log_;
  std::function<json(const std::string&, const std::vector<json>&)> answer_;
};

class ExtensionContextTest : public vorn::test::LoopTest {
 protected:
  static constexpr const char* kId = "test.ext.Scripted";
  // Both settings are static and would otherwise leak into the next test, which may expect no half
  // or no log.
  ~ExtensionContextTest() override {
    ExtensionContext::unregisterNativeHalf(kId);
    ExtensionContext::setCallLog("");
  }
  // Must run before createExtensionContext, which needs the factory. The factory captures the log
  // by shared pointer, so the test can read it after the half is destroyed. Serving again under
  // the same id replaces the earlier script.
  std::shared_ptr<HalfLog> serve(std::function<json(const std::string&, const std::vector<json>&)> answer) {
    auto log = std::make_shared<HalfLog>();
    ExtensionContext::registerNativeHalf(kId, [log, answer] { return std::make_unique<ScriptedHalf>(log, answer); });
    return log;
  }
  // Notes each status event as "code|level". The handle has to be kept, since dropping it would
  // remove the listener at once.
  void watchStatus(ExtensionContext& ctx) {
    handles_.push_back(ctx.listen<StatusEvent>(StatusEvent::STATUS, [this](StatusEvent& e) {
      seen_.push_back(e.code + "|" + e.level);
    }));
  }
  std::vector<std::string> seen_;
  // Declared after seen_ and so destroyed first: the listeners are gone before the vector they
  // append to.
  std::vector<ListenerHandle> handles_;
};

}  // namespace

TEST_F(ExtensionContextTest, AnIdWithoutAHalfHasNoContext) {
  EXPECT_EQ(ExtensionContext::createExtensionContext("test.ext.Nobody"), nullptr);
  // A factory that returns null must end like an id with no factory at all: no context. The
  // fixture only clears kId, so this id is unregistered by hand.
  ExtensionContext::registerNativeHalf("test.ext.Null", [] { return std::unique_ptr<NativeHalf>(); });
  EXPECT_EQ(ExtensionContext::createExtensionContext("test.ext.Null"), nullptr);
  ExtensionContext::unregisterNativeHalf("test.ext.Null");
}

TEST_F(ExtensionContextTest, CallsReachTheHalfAndStatusEventsArriveOnALaterTurn) {
  auto log = serve([](const std::string& name, const std::vector<json>& args) -> json {
    if (name == "sum") return args.at(0).get<int>() + args.at(1).get<int>();
    if (name == "fail") throw std::runtime_error("native side failed");
    // Any other name answers JSON null, which "nothing" relies on.
    return nullptr;
  });
  auto ctx = ExtensionContext::createExtensionContext(kId);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->extensionId(), kId);
  watchStatus(*ctx);

  EXPECT_EQ(ctx->call("sum", {2, 3}), json(5));
  EXPECT_TRUE(ctx->call("nothing").is_null());
  // The half's exception passes through call() to the caller with its type intact.
  EXPECT_THROW(ctx->call("fail"), std::runtime_error);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"sum", "nothing", "fail"}));

  log->emit("loginSuccess", R"({"socialId":6})");
  log->emit("second", "");
  // Emitting only queues; the listener runs in drain(), in the order of emission.
  EXPECT_TRUE(seen_.empty()) << "status events must not be dispatched inside the emitter";
  loop.drain();
  EXPECT_EQ(seen_, (std::vector<std::string>{"loginSuccess|{\"socialId\":6}", "second|"}));
}

TEST_F(ExtensionContextTest, DisposeDetachesTheHalfOnceAndLaterCallsThrow) {
  auto log = serve([](const std::string&, const std::vector<json>&) -> json { return true; });
  auto ctx = ExtensionContext::createExtensionContext(kId);
  watchStatus(*ctx);
  // Still waiting in the loop when the context is disposed, so the drain below must not deliver
  // it.
  log->emit("queuedBeforeDispose", "");
  ctx->dispose();
  // The second dispose must be a no-op; the counts below stay at 1.
  ctx->dispose();
  EXPECT_TRUE(ctx->disposed());
  EXPECT_EQ(log->disposes, 1);
  EXPECT_EQ(log->destroyed, 1);
  loop.drain();
  EXPECT_TRUE(seen_.empty()) << "a status event queued before dispose must be dropped";
  try {
    ctx->call("ORVS_isSupported");
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    // The message names both the extension and the attempted call.
    EXPECT_EQ(std::string(e.what()), "ExtensionContext test.ext.Scripted: call \"ORVS_isSupported\" after dispose");
  }

  // Dropping the last reference disposes too; a late status event finds
  // nothing to dispatch on.
  auto log2 = serve([](const std::string&, const std::vector<json>&) -> json { return nullptr; });
  auto ctx2 = ExtensionContext::createExtensionContext(kId);
  // A copy of the callback, as native code might keep one beyond the context's life.
  auto emit = log2->emit;
  ctx2.reset();
  EXPECT_EQ(log2->disposes, 1);
  emit("late", "");
  loop.drain();
}

TEST_F(ExtensionContextTest, AHalfDisposedFromInsideItsOwnCallLivesUntilTheCallReturns) {
  std::shared_ptr<ExtensionContext> ctx;
  // Captures the pointer by reference because the context is only created further down.
  auto log = serve([&ctx](const std::string&, const std::vector<json>&) -> json {
    // If this freed the half at once, the lambda now running, which the half owns, would be
    // destroyed under its own feet. The half must last until call() has its result, and be gone
    // right after.
    ctx->dispose();
    return "still here";
  });
  ctx = ExtensionContext::createExtensionContext(kId);
  EXPECT_EQ(ctx->call("closeYourself"), json("still here"));
  EXPECT_EQ(log->disposes, 1);
  EXPECT_EQ(log->destroyed, 1);
  EXPECT_THROW(ctx->call("again"), std::logic_error);
}

TEST_F(ExtensionContextTest, TheCallLogHasOneOrderedLinePerCallWithSecretsRedacted) {
  vorn::test::TempDir dir;
  auto path = dir / "calls.jsonl";
  // An existing line shows that opening the log appends and does not truncate.
  vorn::test::writeFile(path, "{\"earlier\":true}\n");
  std::vector<json> startArgs;
  serve([&startArgs](const std::string& name, const std::vector<json>& args) -> json {
    if (name == "fail") throw std::runtime_error("no service");
    if (name == "start") {
      startArgs = args;
      return nullptr;
    }
    return json{{"echo", args}};
  });
  // The index counts from 0: of the arguments 92, the secret and "{}", only the middle one is
  // masked.
  ExtensionContext::redactInCallLog(kId, "start", 1);
  ASSERT_TRUE(ExtensionContext::setCallLog(path.string()));
  auto ctx = ExtensionContext::createExtensionContext(kId);
  ctx->call("start", {92, "TestSecret0000000000000000000000", "{}"});
  ctx->call("plain");
  // A call that throws still gets its line, with "error" in place of "result".
  EXPECT_THROW(ctx->call("fail", {"x"}), std::runtime_error);
  // Recording follows the log, not the context: stopped, nothing more is written.
  ASSERT_TRUE(ExtensionContext::setCallLog(""));
  ctx->call("unrecorded");

  std::string text = vorn::test::readFile(path);
  EXPECT_EQ(text.find("Kq7mRt2X"), std::string::npos) << "the secret reached the call log";
  std::vector<std::string> lines;
  // Takes only text that ends in a newline, so an unfinished last line would be missing from the
  // count. The four expected lines are the earlier one and three calls.
  for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  ASSERT_EQ(lines.size(), 4u) << text;
  EXPECT_EQ(lines[0], "{\"earlier\":true}");
  EXPECT_EQ(lines[1], R"({"ext":"test.ext.Scripted","call":"start","args":[92,"<redacted>","{}"],"result":null})");
  ASSERT_EQ(startArgs.size(), 3u);
  // Masking applies to the written copy only, not to what the half receives.
  EXPECT_EQ(startArgs[1], json("TestSecret0000000000000000000000")) << "the half itself gets the real argument";
  EXPECT_EQ(lines[2], R"({"ext":"test.ext.Scripted","call":"plain","args":[],"result":{"echo":[]}})");
  EXPECT_EQ(lines[3], R"({"ext":"test.ext.Scripted","call":"fail","args":["x"],"error":"no service"})");
  for (const auto& l : lines) EXPECT_NO_THROW(parseJson(l)) << l;

  // The parent folders are missing and are not created: the call returns false and reports it on
  // the console.
  EXPECT_FALSE(ExtensionContext::setCallLog((dir / "no/such/dir/calls.jsonl").string()));
  EXPECT_TRUE(console.contains("cannot open the call log"));
}

TEST_F(ExtensionContextTest, TokensAreMaskedInArgumentsResultsAndStatusLevelsOfTheCallLog) {
  vorn::test::TempDir dir;
  auto path = dir / "calls.jsonl";
  auto log = serve([](const std::string& name, const std::vector<json>& args) -> json {
    // A JSON object packed into a string, so the key can only be found by parsing the text.
    if (name == "auth") return R"({"socialId":1,"accessToken":"AT-1","expirationDate":9})";
    // Places the key at the top level and nested inside a list, there with a null value.
    return json{{"token", "T-2"}, {"list", {{{"token", nullptr}}}}};
  });
  ExtensionContext::redactKeyInCallLog(kId, "token");
  ExtensionContext::redactKeyInCallLog(kId, "accessToken");
  ASSERT_TRUE(ExtensionContext::setCallLog(path.string()));
  auto ctx = ExtensionContext::createExtensionContext(kId);
  watchStatus(*ctx);
  ctx->call("auth");
  // One argument is a real object; the other only looks like JSON and does not parse.
  ctx->call("echo", {json{{"token", "T-3"}}, "{not json \"token\":\"T-4\"}"});
  log->emit("tokenArrived", R"({"socialId":6,"token":"T-5"})");
  log->emit("plain", "not json");
  loop.drain();
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0], R"(tokenArrived|{"socialId":6,"token":"T-5"})") << "listeners get the real level";
  ASSERT_TRUE(ExtensionContext::setCallLog(""));

  std::string text = vorn::test::readFile(path);
  // T-4 is left out on purpose: it sits in the text that does not parse, which is logged
  // unchanged.
  for (const char* secret : {"AT-1", "T-2", "T-3", "T-5"}) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  std::vector<std::string> lines;
  for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  ASSERT_EQ(lines.size(), 4u) << text;
  // The result stays a string but was parsed and written again, so its keys now come in
  // alphabetical order.
  EXPECT_EQ(lines[0],
            R"({"ext":"test.ext.Scripted","call":"auth","args":[],"result":"{\"accessToken\":\"<redacted>\",\"expirationDate\":9,\"socialId\":1}"})");
  // A text that is not JSON is written as it is: the masking reads values, not words.
  EXPECT_EQ(lines[1],
            R"({"ext":"test.ext.Scripted","call":"echo","args":[{"token":"<redacted>"},"{not json \"token\":\"T-4\"}"],)"
            R"("result":{"list":[{"token":null}],"token":"<redacted>"}})");
  // A level that parses is logged as a JSON object, one that does not as a plain string.
  EXPECT_EQ(lines[2], R"({"ext":"test.ext.Scripted","status":"tokenArrived","level":{"socialId":6,"token":"<redacted>"}})");
  EXPECT_EQ(lines[3], R"({"ext":"test.ext.Scripted","status":"plain","level":"not json"})");
}
