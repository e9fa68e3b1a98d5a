/*
 * Drives a queue of HTTP calls against a scripted transport and a loop advanced by hand, and
 * compares the order of requests with the order of callbacks. A call joins the queue and goes out
 * when its turn comes; the end of one request, by answer or failure, starts the next. Answers
 * arrive only when the loop is advanced, so a test can look at the queue while a request is still
 * out. Parallel calls, the choice between GET and POST, masked logging and callbacks that throw or
 * destroy the queue are covered as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/ScriptedHttpTransport.h"
#include "signin/net/HTTPConnect.h"
#include "support/TestSupport.h"

using namespace vorn;
using platform::URLRequest;
using signin::HTTPConnect;
using signin::Responder;
using Answer = platform::testing::ScriptedHttpTransport::Answer;

namespace {

const std::string kA = "http://h/fcgi/a.php";
const std::string kB = "http://h/fcgi/b.php";
const std::string kC = "http://h/fcgi/c.php";

class HTTPConnectTest : public test::LoopTest {
 protected:
  // What reached the callbacks, in order: "A:<json>" or "A:status".
  Responder record(const std::string& name) {
    // The name is captured by value because the callbacks run long after record() has returned.
    return Responder{[this, name](const nlohmann::json& v) { outcomes.push_back(name + ":" + v.dump()); },
                     [this, name] { outcomes.push_back(name + ":status"); }};
  }
  std::vector<std::string> sent() const {
    std::vector<std::string> urls;
    for (const auto& r : http.requests()) urls.push_back(r.url);
    return urls;
  }

  // Declared before the queue, so the transport is there when the queue is built and outlives it.
  platform::testing::ScriptedHttpTransport http;
  HTTPConnect connect;
  std::vector<std::string> outcomes;
};

}  // namespace

TEST_F(HTTPConnectTest, RequestsInTurnGoOneAfterAnotherWhateverTheFirstOnesOutcome) {
  for (auto first : {Answer::ok(R"({"r":1})").after(100), Answer::withStatus(500).after(100)}) {
    SCOPED_TRACE(first.status);
    // Requests and outcomes of the first round would otherwise be counted in the second.
    http.clearRequests();
    outcomes.clear();
    http.on(kA, first);
    http.on(kB, Answer::ok("true"));
    connect.call(kA, record("A"), nlohmann::json{{"x", 1}});
    connect.call(kB, record("B"), nlohmann::json{{"y", 2}});
    loop.advance(50);
    EXPECT_EQ(sent(), (std::vector<std::string>{kA}));
    // At 150 in total A's end at 100 has let B out, and B's undelayed answer comes in during the
    // same advance.
    loop.advance(100);
    EXPECT_EQ(sent(), (std::vector<std::string>{kA, kB}));
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0], first.status == 200 ? "A:{\"r\":1}" : "A:status");
    EXPECT_EQ(outcomes[1], "B:true");
  }
}

TEST_F(HTTPConnectTest, AParallelRequestOvertakesOnlyFromTheHeadOfTheQueue) {
  http.on(kA, Answer::ok("1").after(100));
  http.on(kB, Answer::ok("2").after(100));
  http.on(kC, Answer::ok("3"));
  // Nothing waits: the parallel one goes out at once, beside A in flight.
  connect.call(kA, record("A"), nlohmann::json::object());
  connect.call(kC, record("C"), nlohmann::json::object(), {{"asunc", true}});
  EXPECT_EQ(sent(), (std::vector<std::string>{kA, kC}));
  // Lets both calls end, so the second half starts with nothing in flight.
  loop.advance(200);
  http.clearRequests();

  // Behind a waiting request in turn it stays queued until a later check.
  connect.call(kA, record("A"), nlohmann::json::object());
  connect.call(kB, record("B"), nlohmann::json::object());
  connect.call(kC, record("C"), nlohmann::json::object(), {{"asunc", true}});
  // C may run in parallel, but B waits in front of it and B needs A to finish, so C is not
  // reached.
  EXPECT_EQ(sent(), (std::vector<std::string>{kA}));
  loop.advance(100);  // A ends: its check starts B; C is at the head only after that
  EXPECT_EQ(sent(), (std::vector<std::string>{kA, kB}));
  // B is still in flight here; with C now at the head, a check sends it alongside.
  connect.checkQueue();
  EXPECT_EQ(sent(), (std::vector<std::string>{kA, kB, kC}));
  loop.advance(200);
  EXPECT_TRUE(connect.queue().empty());
  EXPECT_EQ(connect.inFlight(), 0u);
}

TEST_F(HTTPConnectTest, VariablesAndMethod) {
  http.on(kA, Answer::ok("null"));
  connect.call(kA, record("A"));  // no data: GET without variables, whatever the method says
  connect.checkQueue();
  loop.advance(0);
  // Without data there is nothing to post, so the call goes out as GET in spite of the option.
  connect.call(kA, record("A"), std::nullopt, {{"method", "POST"}});
  loop.advance(0);
  // With data and no method given, POST is the default.
  connect.call(kA, record("A"), nlohmann::json{{"nick", "Вася"}, {"n", 3}, {"ok", true}});
  loop.advance(0);
  // A GET carries its data in the address, so the answer has to be scripted under the full one.
  http.on(kA + "?n=3", Answer::ok("null"));
  connect.call(kA, record("A"), nlohmann::json{{"n", 3}}, {{"method", "GET"}});
  loop.advance(0);
  const auto& r = http.requests();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].method, URLRequest::Method::Get);
  EXPECT_TRUE(r[0].form.empty());
  EXPECT_EQ(r[1].method, URLRequest::Method::Get);
  EXPECT_EQ(r[2].method, URLRequest::Method::Post);
  // JSON objects keep their keys sorted, which puts n before nick whatever the order of the call.
  // Numbers and booleans are sent as text.
  EXPECT_EQ(r[2].form, (std::vector<std::pair<std::string, std::string>>{{"n", "3"}, {"nick", "Вася"}, {"ok", "true"}}));
  EXPECT_EQ(r[3].url, kA + "?n=3");
  // A JSON null is an answer like any other.
  EXPECT_EQ(outcomes, (std::vector<std::string>{"A:null", "A:null", "A:null", "A:null"}));
}

TEST_F(HTTPConnectTest, FailuresReachOnlyTheStatusCallbackAndNeverTheCredentials) {
  http.on(kA, Answer::ok("<html>not json</html>"));
  http.on(kB, Answer::ioError());
  http.on(kC, Answer::securityError());
  connect.call(kA, record("A"), nlohmann::json{{"auser", "u-4711"}, {"asess", "s-secret"}, {"nick", "Bob"}});
  connect.call(kB, record("B"), nlohmann::json::object());
  // The status callback may be empty; the failure then shows only in the log.
  connect.call(kC, Responder{[](const nlohmann::json&) {}, nullptr}, nlohmann::json::object());  // learns nothing
  loop.advance(0);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"A:status", "B:status"}));
  // The account fields are masked before the data is logged, while the nickname stays readable.
  EXPECT_TRUE(console.contains("[ERROR-CALL]" + kA + " {\"asess\":\"***\",\"auser\":\"***\",\"nick\":\"Bob\"}"));
  EXPECT_TRUE(console.contains("[ERROR-CALL]" + kC));
  EXPECT_FALSE(console.contains("u-4711"));
  EXPECT_FALSE(console.contains("s-secret"));
}

TEST_F(HTTPConnectTest, ACallbackThatThrowsDoesNotStopTheQueue) {
  http.on(kA, Answer::ok("{}"));
  http.on(kB, Answer::ok("[]"));
  // The exception has to be caught and logged around the callback; if it escaped, B would never
  // get its turn.
  connect.call(kA, Responder{[](const nlohmann::json&) { throw std::runtime_error("handler broke"); }, nullptr},
               nlohmann::json::object());
  connect.call(kB, record("B"), nlohmann::json::object());
  loop.advance(0);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"B:[]"}));
  EXPECT_TRUE(console.contains("handler broke"));
  EXPECT_TRUE(uncaught.empty());
}

TEST_F(HTTPConnectTest, AQueueDroppedByItsOwnCallbackEndsQuietly) {
  auto owned = std::make_unique<HTTPConnect>();
  http.on(kA, Answer::ok("1"));
  http.on(kB, Answer::ok("2").after(10));
  // The queue is destroyed while it is delivering A's answer. Delivery waits for the loop, so the
  // next call below still finds it alive.
  owned->call(kA, Responder{[&](const nlohmann::json&) { owned.reset(); }, nullptr}, nlohmann::json::object());
  owned->call(kB, record("B"), nlohmann::json::object());
  // Well past the 10 that B's answer would take, so the empty list shows that B's callbacks went
  // with the queue.
  loop.advance(100);
  EXPECT_FALSE(owned);
  EXPECT_TRUE(outcomes.empty());
  EXPECT_TRUE(uncaught.empty());
}
