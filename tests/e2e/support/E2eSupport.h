#pragma once
// The end-to-end harness: the built executables as a user runs them, each
// run bounded in time. A dev server on a temporary content folder (port 0,
// its address read from its "listening on" line, its request log read back),
// an application folder of the test's own, and vornzone runs with their log,
// stderr and exit status.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn::e2e {

// A child process with stdout and stderr in files of its own. The destructor
// kills what is still running.
class ChildProcess {
 public:
  // env: variables to set ("NAME", value) or to remove ("NAME", nullopt).
  ChildProcess(std::vector<std::string> argv, const std::filesystem::path& outputDir, const std::string& label,
               std::vector<std::pair<std::string, std::optional<std::string>>> env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until it ends; past the limit it is killed (killed() then tells).
  // Returns the exit status, 128 + the signal for a signal, -1 when it
  // could not be started.
  int wait(std::chrono::milliseconds limit);
  bool running();
  bool killed() const { return killed_; }
  void terminate();  // SIGTERM
  std::string stdoutText() const;
  std::string stderrText() const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool done_ = false;
  bool killed_ = false;
  std::filesystem::path out_, err_;
};

class DevServer {
 public:
  // Starts vornzone-devserver on content with a request log; throws
  // std::runtime_error when it does not report its address in 10 s.
  DevServer(const std::filesystem::path& workDir, const std::filesystem::path& content,
            std::vector<std::string> extraArgs = {});
  ~DevServer();

  // "http://127.0.0.1:PORT"
  const std::string& url() const { return url_; }
  // One object per request so far: method, path, query, form, status.
  std::vector<nlohmann::json> requests() const;
  std::vector<nlohmann::json> requestsFor(const std::string& path) const;

 private:
  std::filesystem::path requestLog_;
  std::unique_ptr<ChildProcess> process_;
  std::string url_;
};

// The packaged application folder a test runs with.
struct AppDir {
  std::string domain;  // the server's address
  std::string serverPath = "/vorn/";
  std::string defaultShard;  // none: no shard in front of the host
  bool test = true;          // a test configuration: sign-in is skipped
  bool fontModule = true;    // opensans.swf
  bool pictures = true;

  void write(const std::filesystem::path& dir) const;
};

struct LauncherRun {
  int status = -1;
  bool killed = false;
  std::string log;     // the debug console (--log)
  std::string stderrText;
  std::vector<std::string> lines() const;
  bool logContains(const std::string& text) const { return log.find(text) != std::string::npos; }
};

// Runs vornzone with args plus --log and --timeout seconds; killed if it is
// still running 20 s after its own time-out.
LauncherRun runLauncher(const std::filesystem::path& workDir, std::vector<std::string> args, double timeoutSeconds,
                        std::vector<std::pair<std::string, std::optional<std::string>>> env = {});

std::string binary(const std::string& name);

// The demo content (examples/demo-content) at 1 % of its size with the built
// demo game module, packed by vornpack with the given label and signed with a
// key of its own: content/ below dir, and the public key to run it with.
struct DemoContent {
  std::filesystem::path content;  // the dev server's --content
  std::string publicKey;          // VORN_SETTING_MODULE_PUBLIC_KEY
};
DemoContent makeDemoContent(const std::filesystem::path& dir, const std::string& label);

// The local store of a storage root as vornzone-tool dumps it; an empty
// object when there is none yet; throws when the dump fails.
nlohmann::json storeOf(const std::filesystem::path& storage);

// The downloaded registry checked against the resource map of the content
// (its "name", "size" and "sha256"): every record names the map's stored
// name and a file there whose bytes are the map's.
struct RecordCheck {
  std::vector<std::string> recorded;  // logical names, sorted
  std::vector<std::string> wrong;     // one sentence per wrong record
};
RecordCheck checkRecords(const nlohmann::json& store, const std::filesystem::path& storage,
                         const std::filesystem::path& map);

// Where any of the texts appears in what a run wrote for people to read
// below dir (console and call logs, request logs, standard output and
// error, screenshots); scanned counts the files read.
std::vector<std::string> secretsFound(const std::filesystem::path& dir, const std::vector<std::string>& secrets,
                                      int* scanned = nullptr);
// The font module the tests package as opensans.swf.
std::filesystem::path fontModuleFile();

}  // namespace vorn::e2e
