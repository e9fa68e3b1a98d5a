// What vornzone-devserver refuses to start with, each with one line and a
// status that is not 0: a port another server holds, a port out of range, a
// missing or non-folder --content, a fault mode it does not know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/E2eSupport.h"
#include "support/TestSupport.h"

using namespace vorn;

namespace {

struct Refusal {
  std::vector<std::string> args;
  int status;
  std::string message;
};

void expectRefused(const test::TempDir& dir, const Refusal& c) {
  std::vector<std::string> argv = {e2e::binary("vornzone-devserver")};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  e2e::ChildProcess p(argv, dir.path(), "refused");
  EXPECT_EQ(p.wait(std::chrono::seconds(10)), c.status);
  EXPECT_FALSE(p.killed()) << "it served instead of refusing";
  const std::string err = p.stderrText();
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  EXPECT_NE(err.find(c.message), std::string::npos) << err;
  EXPECT_EQ(p.stdoutText().find("listening on"), std::string::npos);
}

}  // namespace

TEST(DevServerCli, RefusesAPortAnotherServerListensOn) {
  test::TempDir dir;
  test::writeFile(dir / "content/version.xml", "<version>1</version>");
  e2e::DevServer first(dir.path(), dir / "content");
  const std::string port = first.url().substr(first.url().rfind(':') + 1);
  // The address of the first, and every address, which would share the port
  // with the first if the socket allowed it.
  for (const char* bind : {"127.0.0.1", "0.0.0.0"}) {
    SCOPED_TRACE(bind);
    expectRefused(dir, {{"--content", (dir / "content").string(), "--bind", bind, "--port", port}, 1,
                        "cannot listen on " + std::string(bind) + ":" + port + ": another program listens on that port"});
  }
  // The first still answers every request, none went elsewhere.
  for (int i = 0; i < 4; ++i) {
    const auto r = test::runShell("curl -s " + first.url() + "/version.xml");
    EXPECT_EQ(r.out, "<version>1</version>");
  }
  EXPECT_EQ(first.requestsFor("/version.xml").size(), 4u);
}

TEST(DevServerCli, RefusesBadOptionsBeforeListening) {
  test::TempDir dir;
  test::writeFile(dir / "content/version.xml", "<version>1</version>");
  test::writeFile(dir / "file.txt", "not a folder");
  const std::string content = (dir / "content").string();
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
  e2e::DevServer any(dir.path(), dir / "content", {"--fault=delay:1"});
  const int port = std::stoi(any.url().substr(any.url().rfind(':') + 1));
  EXPECT_GT(port, 0);
  EXPECT_EQ(test::runShell("curl -s " + any.url() + "/version.xml").out, "<version>1</version>");

  e2e::ChildProcess help({e2e::binary("vornzone-devserver"), "--help"}, dir.path(), "help");
  EXPECT_EQ(help.wait(std::chrono::seconds(10)), 0);
  for (const char* mode : {"delay:MS", "drip:BYTES_PER_SECOND", "cut:N", "stall:N", "reset:N", "garbage", "status:CODE"})
    EXPECT_NE(help.stdoutText().find(mode), std::string::npos) << mode;
}
