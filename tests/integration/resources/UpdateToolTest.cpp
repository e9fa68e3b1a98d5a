// vornzone-tool update against vornzone-devserver: a whole update, every
// fault mode of the bundle route, and updates killed at random instants.
// After each, every recorded file must be the map's file.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "resources/MapChecksums.h"
#include "support/BundleDevServer.h"
#include "support/TestSupport.h"

// POSIX leaves the declaration of environ to the program. It is handed to the child processes, so
// the proxy variables removed by the fixture are missing there too.
extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;
using vorn::resources::MapChecksums;
using vorn::test::BundleDevServer;
using vorn::test::TempDir;
using Names = std::vector<std::string>;

namespace {

std::string bin(const std::string& name) { return std::string(VORN_BIN_DIR) + "/" + name; }

// Starts a program with its output in files; returns its pid.
pid_t spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
  // posix_spawn wants pointers to writable characters, so they point into this copy, which is not
  // changed after they are taken.
  std::vector<std::string> a = args;
  std::vector<char*> argv;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Both redirections take effect in the child alone. O_TRUNC empties the files at each start, so
  // they hold the output of the last run only.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // The path must be complete, since posix_spawn does not search PATH. Errors come back as the
  // return value, not in errno.
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

// Gives the exit status, or the negated signal number for a process that was killed: SIGKILL gives
// -9. The two ranges cannot overlap.
int waitFor(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
}

// Runs the tool to its end. The error text replaces what was in err, and the standard output stays
// in tool.out, where registry() reads it until the next run overwrites it.
int runTool(const std::vector<std::string>& args, const fs::path& work, std::string* err = nullptr) {
  std::vector<std::string> a = {bin("vornzone-tool")};
  a.insert(a.end(), args.begin(), args.end());
  int rc = waitFor(spawn(a, work / "tool.out", work / "tool.err"));
  if (err) *err = vorn::test::readFile(work / "tool.err");
  return rc;
}

// What the map says about one file; stored is the name it has on the server and below the storage
// root, while the key in entries is its original name.
struct MapEntry {
  std::string stored;
  std::uint64_t size = 0;
  std::string sha256;
};

// A test packs content, starts a server on it, runs the tool as a separate process and then judges
// the storage folder from outside. The map read in makeContent is the truth against which the
// tool's records are checked.
class UpdateToolTest : public ::testing::Test {
 protected:
  UpdateToolTest() {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      ::unsetenv(v);
  }

  // An asset tree packed into a content folder.
  void makeContent(const std::vector<std::string>& corpusArgs) {
    // Two programs in turn: the tool's corpus command writes the asset files, then vornpack turns
    // them into the served folder with its map.
    std::vector<std::string> a = {"corpus", "--out", (work / "assets").string()};
    a.insert(a.end(), corpusArgs.begin(), corpusArgs.end());
    ASSERT_EQ(runTool(a, work.path()), 0);
    ASSERT_EQ(waitFor(spawn({bin("vornpack"), "--assets", (work / "assets").string(), "--out", content().string()},
                            work / "pack.out", work / "pack.err")),
              0)
        << vorn::test::readFile(work / "pack.err");
    json map = json::parse(vorn::test::readFile(content() / "vorn/rewriterMobile.js"));
    for (auto& [k, v] : map.items()) entries[k] = {v["name"], v["size"], v["sha256"]};
  }
  fs::path content() const { return work / "content"; }
  fs::path storage() const { return work / "storage"; }

  void startServer(const std::vector<std::string>& faults = {}) {
    // The old server is gone before the new one starts, as both use the same "srv" path. The
    // configuration is rewritten each time because it carries the new server's origin.
    server.reset();
    server = std::make_unique<BundleDevServer>(content().string(), faults, (work / "srv").string());
    vorn::test::writeFile(work / "mobile-config.xml", "<config><domain>" + server->origin() +
                                                          "</domain><serverPath>/vorn/</serverPath></config>");
  }
  // Extra options go after the standard ones. The configuration file has to exist, so
  // startServer() comes first.
  std::vector<std::string> updateArgs(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> a = {"update", "--config", (work / "mobile-config.xml").string(), "--storage",
                                  storage().string(), "--level", "7", "--log", (work / "launcher.log").string()};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }

  // The registry as the next run will find it.
  json registry() {
    // A run killed very early may have left no store; that counts as no records and not as an
    // error.
    if (!fs::exists(storage() / ".store")) return json::object();
    std::string err;
    // A process of its own reads the store, so the answer depends only on what reached the disk.
    // This overwrites tool.out and tool.err.
    EXPECT_EQ(runTool({"store", "dump", "--storage", storage().string()}, work.path(), &err), 0) << err;
    json store = json::parse(vorn::test::readFile(work / "tool.out"));
    return store.contains("downloaded") && store["downloaded"].is_object() ? store["downloaded"] : json::object();
  }

  // Every record names a whole, correct file: the map's stored name, size
  // and SHA-256. Returns the recorded names.
  std::set<std::string> checkRecorded() {
    // Faults are reported without stopping, so one call names all the wrong files. The way round
    // is deliberate: a file without a record is accepted, a record without its right file is not.
    std::set<std::string> names;
    const json records = registry();
    for (auto& [name, record] : records.items()) {
      names.insert(name);
      auto it = entries.find(name);
      EXPECT_NE(it, entries.end()) << name << " is recorded but not in the map";
      if (it == entries.end()) continue;
      EXPECT_EQ(record.value("name", ""), it->second.stored) << name;
      fs::path f = storage() / it->second.stored;
      // file_size would throw for a missing file and end the test before the other records are
      // looked at.
      if (!fs::exists(f)) {
        ADD_FAILURE() << name << " is recorded but " << f << " is missing";
        continue;
      }
      EXPECT_EQ(fs::file_size(f), it->second.size) << name;
      std::string bytes = vorn::test::readFile(f);
      auto digest = MapChecksums::of(std::span<const std::uint8_t>(
          reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      EXPECT_EQ(MapChecksums::hex(digest), it->second.sha256) << name;
    }
    return names;
  }
  // The corpus' files all sit where the launcher's lists want them.
  std::set<std::string> wanted() const {
    std::set<std::string> w;
    for (const auto& [k, e] : entries)
      if (k.rfind("lib/", 0) == 0 || k == "VornMobileClasses.swf") w.insert(k);
    return w;
  }
  // Nothing was written beside the storage root.
  void checkNothingOutside(const std::set<std::string>& before) {
    // Only additions count. "storage" is let through because it may not exist when the earlier
    // snapshot is taken.
    std::set<std::string> now;
    for (auto& e : fs::directory_iterator(work.path())) now.insert(e.path().filename().string());
    for (const auto& n : now)
      EXPECT_TRUE(before.count(n) || n == "storage") << n << " appeared outside the storage root";
  }

  TempDir work;
  std::map<std::string, MapEntry> entries;
  std::unique_ptr<BundleDevServer> server;
};

// A first update over three streams must fetch and record everything, and a second one must find
// nothing left to ask for.
TEST_F(UpdateToolTest, AnUpdateRecordsEveryFileAndTheNextOneHasNothingToAsk) {
  makeContent({"--files", "300", "--min", "1K", "--max", "40K"});
  startServer();
  std::string err;
  ASSERT_EQ(runTool(updateArgs({"--streams", "3"}), work.path(), &err), 0) << err;
  EXPECT_NE(err.find("0 still missing"), std::string::npos) << err;
  EXPECT_NE(err.find("tarLoaded"), std::string::npos) << err;
  const std::string n = std::to_string(wanted().size());
  EXPECT_NE(err.find(": " + n + " of " + n + " files accounted for"), std::string::npos) << err;
  EXPECT_EQ(err.find("tarTimeoutError"), std::string::npos) << "nothing is heard of the download after its end";
  EXPECT_EQ(checkRecorded(), wanted());
  ASSERT_TRUE(server->waitForRequests(1));
  auto asked = server->bundleRequests();
  // One request per stream. Together they must name all the wanted files; how the files are shared
  // out is left open.
  ASSERT_EQ(asked.size(), 3u);
  std::set<std::string> all;
  for (const auto& r : asked) all.insert(r.begin(), r.end());
  EXPECT_EQ(all, wanted());

  ASSERT_EQ(runTool(updateArgs(), work.path(), &err), 0) << err;
  // Gives an unwanted request time to reach the log. The count runs on from the first update, so
  // it must still be 3.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(server->bundleRequests().size(), 3u) << "nothing is missing, nothing is asked for";
}

// Whatever goes wrong on the bundle route, the tool must end with status 0 and record only files
// that arrived whole. A second run with the same storage and a sound server then has to complete
// the set.
TEST_F(UpdateToolTest, EveryFaultModeEndsWithCompletionAndNoWrongRecord) {
  makeContent({"--files", "60", "--min", "1K", "--max", "60K"});
  struct Case {
    std::vector<std::string> faults;
    const char* action;  // the statistics action the fault must bring
    bool allArrive;
  };
  std::vector<Case> cases = {
      {{"cut:70000"}, "tarTimeoutError", false},   {{"stall:50000"}, "tarTimeoutError", false},
      {{"reset:90000"}, "tarLoaded", false},        {{"garbage"}, "tarTimeoutError", false},
      {{"status:503"}, "tarLoaded", false},         {{"delay:700"}, "tarLoaded", true},
      {{"drip:3000000", "cut:100000"}, "tarTimeoutError", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.faults[0]);
    // Each fault starts from empty storage, so files from the case before cannot hide what it kept
    // away.
    fs::remove_all(storage());
    startServer(k.faults);
    std::string err;
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runTool(updateArgs({"--tar-timeout", "1000", "--streams", "2"}), work.path(), &err), 0) << err;
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_NE(err.find(k.action), std::string::npos) << err;
    // Expected in all cases, including those that also report a time-out: the update reaches its
    // end in spite of the fault.
    EXPECT_NE(err.find("tarLoaded"), std::string::npos) << err;
    EXPECT_LT(seconds, 30) << "ended by the time-out, not by waiting for ever";
    auto recorded = checkRecorded();
    if (k.allArrive) {
      EXPECT_EQ(recorded, wanted());
    } else {
      EXPECT_LT(recorded.size(), wanted().size()) << "the fault kept some files away";
    }

    // The next run against a sound server brings the rest.
    startServer();
    ASSERT_EQ(runTool(updateArgs(), work.path(), &err), 0) << err;
    EXPECT_EQ(checkRecorded(), wanted());
  }
}

// Kills the tool at 30 random moments, keeping its storage from one run to the next, and checks
// after each kill that the records are right and that nothing already recorded was asked for
// again.
TEST_F(UpdateToolTest, KilledAtRandomInstantsItNeverRecordsAWrongFileAndAsksOnlyForTheRest) {
  // 40 MB keeps the test short; the benchmark runs the 200 MB corpus.
  makeContent({"--files", "1000", "--total", "40M", "--seed", "7"});
  startServer();

  // How long a whole update takes here, to spread the kills over it.
  auto t0 = std::chrono::steady_clock::now();
  std::string err;
  ASSERT_EQ(runTool(updateArgs(), work.path(), &err), 0) << err;
  // Upper limit for the moment of the kill: if a whole update takes 8000 ms here, the kills fall
  // between 0 and 8000 ms after the start.
  const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  EXPECT_EQ(checkRecorded(), wanted());
  fs::remove_all(storage());
  // The test's own files (the tool's output and log) are known from here on.
  std::set<std::string> before;
  for (auto& e : fs::directory_iterator(work.path())) before.insert(e.path().filename().string());

  // The fixed seed repeats the same random sequence, but the moments drawn from it still scale
  // with the time measured above.
  std::mt19937 rng(20260101);
  std::uniform_int_distribution<int> instant(0, static_cast<int>(whole.count()));
  std::set<std::string> recorded;
  // The requests of the measuring run are already in the log and must not be held against the
  // first killed run.
  std::size_t seenRequests = server->bundleRequests().size();
  int killed = 0;
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    pid_t pid = spawn([&] {
      std::vector<std::string> a = {bin("vornzone-tool")};
      auto u = updateArgs({"--streams", "2"});
      a.insert(a.end(), u.begin(), u.end());
      return a;
    }(), work / "tool.out", work / "tool.err");
    std::this_thread::sleep_for(std::chrono::milliseconds(instant(rng)));
    if (kill(pid, SIGKILL) == 0) ++killed;
    // Once the process has been collected it can write nothing more, so the checks below see a
    // storage folder at rest.
    waitFor(pid);

    // What this run asked for was not recorded when it started. The server
    // logs a request once it notices the client has gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto asked = server->bundleRequests();
    // Looks only at requests added since the last round. recorded still holds the state from
    // before this run, so this has to come ahead of the call that refreshes it.
    for (std::size_t r = seenRequests; r < asked.size(); ++r)
      for (const auto& n : asked[r]) EXPECT_FALSE(recorded.count(n)) << n << " was recorded already";
    seenRequests = asked.size();

    recorded = checkRecorded();
    checkNothingOutside(before);
    if (recorded == wanted()) {
      // All there: start again from nothing, so the kills keep landing in
      // downloads.
      fs::remove_all(storage());
      // The set must be emptied together with the storage, or the next run's rightful requests
      // would be taken for repeats.
      recorded.clear();
    }
  }
  EXPECT_GE(killed, 20) << "most runs were killed while they ran";

  // And a run left alone finishes the job.
  ASSERT_EQ(runTool(updateArgs(), work.path(), &err), 0) << err;
  EXPECT_EQ(checkRecorded(), wanted());
}

TEST_F(UpdateToolTest, AFailureToReachTheServerNamesItsReason) {
  makeContent({"--files", "5", "--min", "1K", "--max", "2K"});
  startServer();
  // Saved first, because the server object is gone when the expected message is put together.
  const std::string origin = server->origin();
  server.reset();  // nothing listens there any more
  std::string err;
  EXPECT_EQ(runTool({"update", "--config", (work / "mobile-config.xml").string(), "--storage", storage().string()},
                    work.path(), &err),
            1);
  EXPECT_EQ(err, "vornzone-tool update: rewriterMobile.js not loaded from server: couldn't connect to " +
                     origin.substr(std::string("http://").size()) + "\n");
}

// Five files are packed, two of which the launcher's lists ask for at level 0. The tool must
// report the other three and record just the two.
TEST_F(UpdateToolTest, CountsTheMapsNamesNoListAsksFor) {
  vorn::test::writeFile(work / "assets/lib/README", "readme");
  vorn::test::writeFile(work / "assets/with space/x", "x");
  vorn::test::writeFile(work / "assets/lib/\xd0\xb3\xd1\x80\xd0\xb0\xd1\x84\xd0\xb8\xd0\xba\xd0\xb0.png", "png");
  vorn::test::writeFile(work / "assets/lib/sounds/guisfx.swf", "sfx");
  // Named by the level lists (by its normal-quality path): downloaded at level 0.
  vorn::test::writeFile(work / "assets/lib/graphics/gfx/low/world/tree.arp", "tree");
  // The tree is made by hand, so makeContent() is not used and entries stays empty. That is why
  // the end of the test reads registry() and not checkRecorded().
  ASSERT_EQ(waitFor(spawn({bin("vornpack"), "--assets", (work / "assets").string(), "--out", content().string()},
                          work / "pack.out", work / "pack.err")),
            0);
  startServer();
  std::string err;
  ASSERT_EQ(runTool({"update", "--config", (work / "mobile-config.xml").string(), "--storage", storage().string(),
                     "--level", "0"},
                    work.path(), &err),
            0)
      << err;
  EXPECT_NE(err.find("update: 3 of the map's 5 names are in no resource list of the launcher"), std::string::npos)
      << err;
  const json recorded = registry();
  EXPECT_TRUE(recorded.contains("lib/graphics/gfx/low/world/tree.arp")) << recorded.dump();
  EXPECT_TRUE(recorded.contains("lib/sounds/guisfx.swf"));
  EXPECT_EQ(recorded.size(), 2u) << recorded.dump();
}

// A storage root that cannot be written: the reason reaches the terminal and
// the status is 1. Read-only and full storage are tmpfs mounts of a user
// namespace of the test's own.
TEST_F(UpdateToolTest, AStorageRootThatCannotBeWrittenSaysWhyAndFails) {
  // At least 40 times 20 kB, some 800 kB, which cannot fit into the 256 kB file system used below.
  makeContent({"--files", "40", "--min", "20K", "--max", "40K"});
  startServer();
  vorn::test::writeFile(work / "a-file", "not a folder");
  std::string err;
  // The path runs through an ordinary file, so creating the folder fails whatever rights the user
  // has. This part needs no namespace and is checked ahead of the possible skip.
  EXPECT_EQ(runTool({"update", "--config", (work / "mobile-config.xml").string(), "--storage",
                     (work / "a-file/storage").string()},
                    work.path(), &err),
            1);
  EXPECT_NE(err.find("cannot write to the storage root " + (work / "a-file/storage").string() + ": Not a directory"),
            std::string::npos)
      << err;

  // A trial run: -r maps the user to root in a new user namespace and -m adds a private mount
  // table. Where the system forbids this, the rest cannot be set up.
  if (waitFor(spawn({"/usr/bin/unshare", "-rm", "true"}, work / "ns.out", work / "ns.err")) != 0)
    GTEST_SKIP() << "no user namespaces here: " << vorn::test::readFile(work / "ns.err");
  struct Case {
    std::string mount;    // tmpfs options
    std::string message;  // in the tool's last line
  };
  // The last two cases repeat the same full disk to check two parts of the message: what failed,
  // and the system's reason.
  const Case cases[] = {
      {"ro", "cannot write to the storage root " + storage().string() + ": Read-only file system"},
      // Room for the probe and a few files, not for 40 of 20 to 40 kB.
      {"size=256k", "files could not be written to the storage root: "},
      {"size=256k", "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mount);
    fs::remove_all(storage());
    // The mount point has to exist. The tmpfs is visible only inside the namespace, so outside it
    // this folder stays an ordinary one that can be removed again.
    fs::create_directories(storage());
    // After sh -c the first argument becomes $0, here the mount point, and the rest is the tool's
    // command line in "$@". exec puts the tool in the shell's place, so the status returned is the
    // tool's, and && keeps it from running on an unmounted folder.
    std::vector<std::string> a = {"/usr/bin/unshare", "-rm", "sh", "-c",
                                  "mount -t tmpfs -o " + c.mount + " none \"$0\" && exec \"$@\"", storage().string(),
                                  bin("vornzone-tool"), "update", "--config", (work / "mobile-config.xml").string(),
                                  "--storage", storage().string(), "--level", "7"};
    EXPECT_EQ(waitFor(spawn(a, work / "tool.out", work / "tool.err")), 1);
    err = vorn::test::readFile(work / "tool.err");
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

}  // namespace
