// What vornzone-devserver refuses to start with, each with one line and a
// status that is not 0: a port another server holds, a port out of range, a
// missing or non-folder --content, a fault mode it does not know.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/E2eSupport.h"
#include "support/TestSupport.h"

using namespace vorn;

namespace {

// The args leave out the executable, which expectRefused puts in front. The message is a fragment
// to be found in stderr, not the whole line, and must not be empty.
struct Refusal {
  std::vector<std::string> args;
  int status;
  std::string message;
};

// Runs the server with the given args and expects it to end by itself within 10 s. A server that
// did start would keep running until the limit killed it, which fails both the status and the
// killed() check.
void expectRefused(const test::TempDir& dir, const Refusal& c) {
  std::vector<std::string> argv = {e2e::binary("vornzone-devserver")};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  e2e::ChildProcess p(argv, dir.path(), "refused");
  EXPECT_EQ(p.wait(std::chrono::seconds(10)), c.status);
  EXPECT_FALSE(p.killed()) << "it served instead of refusing";
  const std::string err = p.stderrText();
  // The first newline must be the last character. An empty stderr passes this line, because npos
  // equals size() - 1 when size() is 0; the search for the message below is what catches it.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  EXPECT_NE(err.find(c.message), std::string::npos) << err;
  EXPECT_EQ(p.stdoutText().find("listening on"), std::string::npos);
}

}  // namespace

TEST(DevServerCli, RefusesAPortAnotherServerListensOn) {
  test::TempDir dir;
  test::writeFile(dir / "content/version.xml", "<version>1</version>");
  // This server must outlive the loop below, since it is what holds the port. It asks for port 0
  // itself, so the number is known only from its url().
  e2e::DevServer first(dir.path(), dir / "content");
  // Searches from the end because the address has an earlier colon after "http".
  const std::string port = first.url().substr(first.url().rfind(':') + 1);
  // The address of the first, and every address, which would share the port
  // with the first if the socket allowed it.
  for (const char* bind : {"127.0.0.1", "0.0.0.0"}) {
    SCOPED_TRACE(bind);
    // Status 1 here, not 64: the options are valid and it is the listening that fails.
    expectRefused(dir, {{"--content", (dir / "content").string(), "--bind", bind, "--port", port}, 1,
                        "cannot listen on " + std::string(bind) + ":" + port + ": another program listens on that port"});
  }
  // The first still answers every request, none went elsewhere.
  for (int i = 0; i < 4; ++i) {
    const auto r = test::runShell("curl -s " + first.url() + "/version.xml");
    EXPECT_EQ(r.out, "<version>1</version>");
  }
  // A request's log line is written once its answer has gone out, which can
  // be just after curl has read the end of it.
  for (int i = 0; i < 300 && first.requestsFor("/version.xml").size() < 4; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop above polls for at most about 3 s (300 times 10 ms) and stops as soon as four entries
  // are there; this line then decides.
  EXPECT_EQ(first.requestsFor("/version.xml").size(), 4u);
}

TEST(DevServerCli, RefusesBadOptionsBeforeListening) {
  test::TempDir dir;
  test::writeFile(dir / "content/version.xml", "<version>1</version>");
  // Used twice below: as a --content that exists but is no folder, and as the parent of a request
  // log, which cannot be opened below a plain file.
  test::writeFile(dir / "file.txt", "not a folder");
  const std::string content = (dir / "content").string();
  // Status 64 goes with a command line that is wrong in itself, 1 with the request log that fails
  // to open. Except where --content is the thing tested, it names a folder that exists, so the
  // refusal can only come from the other option.
  const Refusal cases[] = {
      {{"--content", content, "--port", "99999"}, 64, "--port must be a whole number from 0 to 65535, not '99999'"},
      {{"--content", content, "--port=-1"}, 64, "--port must be a whole number from 0 to 65535, not '-1'"},
      {{"--content", content, "--port", "80x"}, 64, "not '80x'"},
      {{"--content", (dir / "missing").string()}, 64, "missing: there is no such folder"},
      {{"--content", (dir / "file.txt").string()}, 64, "file.txt is not a folder"},
      {{"--port", "0"}, 64, "--content DIR is needed"},
      {{"--content", content, "--fault", "bogus"}, 64, "unknown fault mode 'bogus'; the modes are delay, drip"},
      {{"--content", content, "--fault=bogus:3"}, 64, "unknown fault mode 'bogus:3'"},
      {{"--content", content, "--fault", "drip:fast"}, 64, "--fault drip:fast: 'fast' is not a whole number"},
      {{"--content", content, "--fault", "drip"}, 64, "--fault drip needs a value (drip:BYTES_PER_SECOND)"},
      {{"--content", content, "--fault", "garbage:1"}, 64, "--fault garbage takes no value"},
      {{"--content", content, "--fault", "cut:1", "--fault", "status:500"}, 64, "exclude each other"},
      {{"--content", content, "--request-log", (dir / "file.txt/log").string()}, 1, "cannot open the request log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    expectRefused(dir, c);
  }
}

TEST(DevServerCli, PortZeroIsAnyFreePortAndTheHelpListsTheFaultModes) {
  test::TempDir dir;
  test::writeFile(dir / "content/version.xml", "<version>1</version>");
  // A fault without "@kind" is accepted as well; the delay leaves the body as it is, as the curl
  // below shows.
  e2e::DevServer any(dir.path(), dir / "content", {"--fault=delay:1"});
  const int port = std::stoi(any.url().substr(any.url().rfind(':') + 1));
  EXPECT_GT(port, 0);
  EXPECT_EQ(test::runShell("curl -s " + any.url() + "/version.xml").out, "<version>1</version>");

  // Help needs no --content, unlike a normal start.
  e2e::ChildProcess help({e2e::binary("vornzone-devserver"), "--help"}, dir.path(), "help");
  EXPECT_EQ(help.wait(std::chrono::seconds(10)), 0);
  for (const char* mode : {"delay:MS", "drip:BYTES_PER_SECOND", "cut:N", "stall:N", "reset:N", "garbage", "status:CODE"})
    EXPECT_NE(help.stdoutText().find(mode), std::string::npos) << mode;
}

// A fault on one request kind, as curl sees it; the other kinds answer as
// always.
TEST(DevServerCli, AFaultOnARequestKindChangesOnlyThatKindsAnswers) {
  test::TempDir dir;
  const std::string version = "<version>e2e-1</version>";
  test::writeFile(dir / "content/vorn/version.xml", version);
  // The map leads from logical names to stored names. The requests below use the stored ones, and
  // the sizes 2 and 3 match the bytes "{}" and "abc" written next.
  test::writeFile(dir / "content/vorn/rewriterMobile.js",
                  R"({"locale.js": {"name": "lib/locale.0a1b.js", "size": 2}, "lib/a.swf": {"name": "lib/a.9f.swf", "size": 3}})");
  test::writeFile(dir / "content/vorn/lib/locale.0a1b.js", "{}");
  test::writeFile(dir / "content/vorn/lib/a.9f.swf", "abc");
  // The token t1 is the one that the sign-in case posts.
  test::writeFile(dir / "accounts.json", R"({"tokens": {"t1": {"auser": "u", "asess": "s"}}})");
  struct Case {
    std::string fault;
    std::string request;  // curl's arguments after -s
    std::string body;     // what arrives ("*" for anything)
    int curlStatus;       // 0, 52 (nothing came), 56 (reset), 22 (error status), 28 (time-out)
  };
  const std::string url = "/vorn/version.xml";
  // cut:10 leaves "<version>e" and curl still ends with 0, while stall:4 sends "<ver" and then
  // nothing, so -m 1 is needed to end curl with 28. With -f, curl turns an error status into exit
  // status 22 and prints no body.
  const Case cases[] = {
      {"refuse@version", url, "", 56},
      {"status:500@version", "-f " + url, "", 22},
      {"garbage@version", url, "<html><head><title>503</title></head><body><p>The service is having a rest<br></body></html>\n", 0},
      {"cut:10@version", url, version.substr(0, 10), 0},
      {"stall:4@version", "-m 1 " + url, version.substr(0, 4), 28},
      {"status:503@strings", "-f /vorn/lib/locale.0a1b.js", "", 22},
      {"garbage@file", "-d x=1 /fcgi/check_nick.php", "{\"code\":0}", 0},  // another kind: untouched
      {"cut:3@nick", "-d nick=Abc /fcgi/check_nick.php", "{\"c", 0},
      {"status:500@signin", "-f -d data=t1 /fcgi/google_jwt_auth.php", "", 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // Each case gets a server of its own, stopped at the end of the round, so no fault carries
    // over to the next case.
    e2e::DevServer server(dir.path(), dir / "content",
                          {"--fault", c.fault, "--accounts", (dir / "accounts.json").string()});
    // The request, then the same server's other kinds as always.
    std::string request = c.request;
    // The path is the last word of the request. "-m 1 /vorn/version.xml" splits at index 4 into
    // "-m 1 " and the path. Without a space, npos + 1 is 0 and the whole text is the path.
    const auto at = request.rfind(' ');
    // Only the address is quoted; the options before it must stay separate words for the shell.
    request = request.substr(0, at + 1) + test::shellQuote(server.url() + request.substr(at + 1));
    // The printf runs in the same shell right after curl, so $? is curl's own status. Body and
    // status then form one string, such as "<version>e curl=0".
    const auto r = test::runShell("curl -s " + request + "; printf \" curl=%s\" $?");
    EXPECT_EQ(r.out, c.body + " curl=" + std::to_string(c.curlStatus));
    // The control request must be of a kind without the fault: a file when the version is faulted,
    // the version otherwise.
    if (c.fault.ends_with("@version")) {
      EXPECT_EQ(test::runShell("curl -s " + server.url() + "/vorn/lib/a.9f.swf").out, "abc");
    } else {
      EXPECT_EQ(test::runShell("curl -s " + server.url() + url).out, version);
    }
  }
  // Four ways to misuse "@kind": an unknown kind, a mode that kinds do not take although reset:N
  // exists without one, a missing value, and a second fault on the same kind.
  const Refusal refused[] = {
      {{"--content", (dir / "content").string(), "--fault", "garbage@nowhere"}, 64,
       "no request kind 'nowhere'; the kinds are version, map"},
      {{"--content", (dir / "content").string(), "--fault", "reset:3@map"}, 64, "the modes of a request kind are"},
      {{"--content", (dir / "content").string(), "--fault", "cut@map"}, 64, "needs a value (cut:N@map)"},
      {{"--content", (dir / "content").string(), "--fault", "cut:1@map", "--fault", "garbage@map"}, 64,
       "map has a fault already"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.message);
    expectRefused(dir, c);
  }
}
