#pragma once
// The end-to-end harness: the built executables as a user runs them, each
// run bounded in time. A dev server on a temporary content folder (port 0,
// its address read from its "listening on" line, its request log read back),
// an application folder of the test's own, and vornzone runs with their log,
// stderr and exit status.
//
// Every output of every process the harness runs is searched for the
// watched secrets as soon as the process has ended: its stdout and stderr and
// the files and folders its command line names with --log, --call-log,
// --request-log and --screenshots (the console log, the call log, the
// server's request log, the screenshots). A secret found fails the running
// test with the file and the offset. The game-service secret of the test
// application folders and of the packaged one are watched from the start;
// a process started with --profile or --accounts adds the credentials that
// file hands the run (sign-in and purchase tokens, auser, asess, passwords)
// before it starts; tests add what else their run holds.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn::e2e {

// The game-service secret AppDir writes into settings.json.
inline constexpr const char* kServiceSecret = "E2eTestSecretE2eTestSecret000000";

// Adds a secret to search every later output for (ignored when empty).
void watchSecret(const std::string& secret);
std::vector<std::string> watchedSecrets();

struct SecretFinding {
  std::filesystem::path file;
  std::size_t offset = 0;
  std::size_t secret = 0;  // index into the secrets searched for
};
// Every place where one of the secrets occurs in the files, or in the files
// below the folders, given (missing places are skipped). File names count
// as well as content.
std::vector<SecretFinding> findSecrets(const std::vector<std::filesystem::path>& places,
                                       const std::vector<std::string>& secrets);
// Fails the running test once for every watched secret found in the places
// or in the text; what names the run in the message.
void expectNoSecrets(const std::vector<std::filesystem::path>& places, const std::string& what,
                     const std::string& text = {});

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
  // Where this process writes: stdout, stderr and the places its command
  // line names (see the top of this file).
  const std::vector<std::filesystem::path>& outputs() const { return outputs_; }

 private:
  void ended();

  pid_t pid_ = -1;
  int status_ = -1;
  bool done_ = false;
  bool killed_ = false;
  bool scanned_ = false;
  std::filesystem::path out_, err_;
  std::vector<std::filesystem::path> outputs_;
  std::string label_;
};

// A shell command (test::runShell) whose output is searched for the watched
// secrets like a process's.
struct ShellRun {
  int status = -1;
  std::string out;
};
ShellRun shell(const std::string& command);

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
