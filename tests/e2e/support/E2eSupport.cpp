/*
 * Starts the launcher, the dev server and the command-line tools as real processes for the
 * end-to-end tests, and reads back what they leave on disk. A child writes its output to files;
 * once it has been reaped, those files are searched for a process-wide set of watched secrets, and
 * a hit becomes a test failure. A secret therefore has to be in the set before the run that might
 * print it ends. Content building and store reading go through the shell instead and throw when a
 * tool fails, while record checking returns its findings as text.
 */
#include "e2e/support/E2eSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "resources/MapChecksums.h"
#include "support/TestSupport.h"

// POSIX leaves this declaration to the program. The ChildProcess constructor walks the array to
// build the child's environment.
extern char** environ;

namespace vorn::e2e {

namespace fs = std::filesystem;

std::string binary(const std::string& name) { return std::string(VORN_BIN_DIR) + "/" + name; }

// --- secrets

namespace {

// The mutex guards the set, because tests may run several children from different threads. A set
// also keeps a secret handed to many runs from being reported once per run.
struct Secrets {
  std::mutex mutex;
  std::set<std::string> values;
};

// The first call fills the set without taking the mutex: call_once holds other callers back until
// the fill is done, so nobody has the reference yet.
Secrets& secrets() {
  static Secrets s;
  static std::once_flag filled;
  std::call_once(filled, [] {
    s.values.insert(kServiceSecret);
    // The packaged folder's own, for runs without --app-dir.
    std::ifstream in(fs::path(VORN_BIN_DIR).parent_path() / "app" / "settings.json");
    // With exceptions off, a missing or broken settings file parses to a discarded value, which is
    // not an object and so adds nothing.
    auto packaged = nlohmann::json::parse(in, nullptr, false);
    if (packaged.is_object() && packaged.contains("orvsSecret") && packaged["orvsSecret"].is_string() &&
        !packaged["orvsSecret"].get<std::string>().empty())
      s.values.insert(packaged["orvsSecret"].get<std::string>());
  });
  return s;
}

// Appends one finding per match, with the index into wanted rather than the secret itself. The
// search resumes one byte after a match, so overlapping hits count: "aa" in "aaa" is found at 0
// and 1. An empty wanted string would match at every offset.
void searchText(const std::string& text, const fs::path& where, const std::vector<std::string>& wanted,
                std::vector<SecretFinding>& out) {
  for (std::size_t i = 0; i < wanted.size(); ++i)
    for (auto at = text.find(wanted[i]); at != std::string::npos; at = text.find(wanted[i], at + 1))
      out.push_back({where, at, i});
}

// The places a command line names for output.
std::vector<fs::path> namedOutputs(const std::vector<std::string>& argv) {
  // A flag in last place has no value and is passed over. The value may be a directory, since
  // findSecrets walks those.
  std::vector<fs::path> out;
  for (std::size_t i = 0; i + 1 < argv.size(); ++i)
    if (argv[i] == "--log" || argv[i] == "--call-log" || argv[i] == "--request-log" || argv[i] == "--screenshots")
      out.emplace_back(argv[i + 1]);
  return out;
}

// Credentials a run is handed by its inputs: the device profile's sign-in
// and purchase tokens, the dev server's accounts (their tokens, auser, asess
// and passwords). The inputs hold them by design; no output may repeat them.
// Short values are left out: a few bytes turn up in any picture by chance.
constexpr std::size_t kMinCredentialLength = 8;

// Recurses through the whole document, so the nesting depth of a key does not matter. For
// {"tokens": {"abc12345": {"password": "long-enough"}}} it collects abc12345 as a key of "tokens",
// then long-enough on the way down. Length is not checked here; the caller filters.
void collectCredentials(const nlohmann::json& value, std::vector<std::string>& out) {
  static const std::set<std::string> keys = {"token", "purchaseToken", "signature", "receipt",
                                             "idToken", "auser", "asess", "password"};
  if (value.is_array()) {
    for (const auto& v : value) collectCredentials(v, out);
  } else if (value.is_object()) {
    for (const auto& [k, v] : value.items()) {
      if (keys.count(k) && v.is_string()) out.push_back(v.get<std::string>());
      // The accounts file is keyed by token.
      if (k == "tokens" && v.is_object())
        for (const auto& [token, account] : v.items()) out.push_back(token);
      collectCredentials(v, out);
    }
  }
}

void watchCredentialsOf(const std::vector<std::string>& argv) {
  for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
    if (argv[i] != "--profile" && argv[i] != "--accounts") continue;
    std::ifstream in(argv[i + 1], std::ios::binary);
    const auto input = nlohmann::json::parse(in, nullptr, false);
    // An input that is missing or is not JSON does not stop the run; it only has no credentials to
    // watch.
    if (input.is_discarded()) continue;
    std::vector<std::string> found;
    collectCredentials(input, found);
    for (const auto& c : found)
      if (c.size() >= kMinCredentialLength) watchSecret(c);
  }
}

}  // namespace

// A watched value stays for the rest of the test program, so it is also searched for in the output
// of later, unrelated runs.
void watchSecret(const std::string& secret) {
  if (secret.empty()) return;
  auto& s = secrets();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.values.insert(secret);
}

// Returns a copy, so that the slow file search runs without the lock and findings can index a list
// that no longer changes.
std::vector<std::string> watchedSecrets() {
  auto& s = secrets();
  std::lock_guard<std::mutex> lock(s.mutex);
  return {s.values.begin(), s.values.end()};
}

// File names are searched as well as contents; for a hit in a name, the offset counts within the
// name. A place that does not exist yields nothing, so callers may list outputs the run did not
// get round to writing.
std::vector<SecretFinding> findSecrets(const std::vector<fs::path>& places, const std::vector<std::string>& wanted) {
  std::vector<SecretFinding> out;
  auto searchFile = [&](const fs::path& file) {
    searchText(file.filename().string(), file, wanted, out);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    searchText(bytes, file, wanted, out);
  };
  for (const auto& place : places) {
    std::error_code ec;
    if (fs::is_directory(place, ec)) {
      for (auto it = fs::recursive_directory_iterator(place, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec))
        if (it->is_regular_file(ec)) searchFile(it->path());
    } else if (fs::is_regular_file(place, ec)) {
      searchFile(place);
    }
  }
  return out;
}

// The same snapshot serves both the search and the message, because each finding's index refers to
// it. ADD_FAILURE does not return or throw, so this can be called from a destructor. The message
// shows just the start of the secret, to keep the test log from repeating it.
void expectNoSecrets(const std::vector<fs::path>& places, const std::string& what, const std::string& text) {
  const auto wanted = watchedSecrets();
  auto found = findSecrets(places, wanted);
  searchText(text, what, wanted, found);
  for (const auto& f : found)
    ADD_FAILURE() << what << ": a watched secret (" << wanted[f.secret].substr(0, 4) << "...) appears in "
                  << f.file.string() << " at byte " << f.offset;
}

ShellRun shell(const std::string& command) {
  auto r = test::runShell(command);
  expectNoSecrets({}, "shell: " + command.substr(0, 60), r.out);
  return {r.status, r.out};
}

fs::path fontModuleFile() {
  // The build's own font module when it has one, else the tests' stand-in.
  fs::path real = fs::path(VORN_MODULE_DIR) / "opensans.swf";
  return fs::exists(real) ? real : fs::path(VORN_MODULE_DIR) / "testmod_open_sans_font.so";
}

// --- ChildProcess

ChildProcess::ChildProcess(std::vector<std::string> argv, const fs::path& outputDir, const std::string& label,
                           std::vector<std::pair<std::string, std::optional<std::string>>> env) {
  // The file names come from the label alone and are truncated on opening, so two children sharing
  // a directory need different labels.
  out_ = outputDir / (label + ".stdout");
  err_ = outputDir / (label + ".stderr");
  label_ = label;
  outputs_ = {out_, err_};
  for (auto& p : namedOutputs(argv)) outputs_.push_back(p);
  for (auto& [n, v] : env)
    if (n == "VORN_SETTING_ORVS_SECRET" && v) watchSecret(*v);
  // Done before the spawn, so the set is complete by the time the output is searched.
  watchCredentialsOf(argv);
  // An entry in env replaces the inherited variable, and one without a value removes it. With A=0,
  // B=2, C=3 inherited and env {A: "1", B: nullopt}, the child gets C=3 and A=1.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (auto& [n, v] : env) replaced = replaced || n == name;
    if (!replaced) envStrings.push_back(entry);
  }
  for (auto& [n, v] : env)
    if (v) envStrings.push_back(n + "=" + *v);
  std::vector<char*> envp, args;
  // The arrays point into envStrings and argv, so neither may change until posix_spawn returns.
  // Both arrays must end with a null pointer.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  // These opens happen in the child, so the parent holds no descriptor to close. Reading stdin
  // gives end of file at once instead of waiting on a terminal.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // A failed spawn counts as already ended, so running() is false and wait() returns at once. The
  // -1 must not reach kill(), where it addresses every process the user may signal.
  if (rc != 0) {
    pid_ = -1;
    done_ = true;
  }
}

// The blocking waitpid reaps the child and makes sure it has stopped writing before its output is
// searched. The startup kill test uses this destructor as its kill.
ChildProcess::~ChildProcess() {
  if (!done_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    done_ = true;
  }
  ended();
}

// Reached from running(), wait() and the destructor; the flag limits the search to one per child,
// and it does not start while the child may still write.
void ChildProcess::ended() {
  if (scanned_ || !done_) return;
  scanned_ = true;
  expectNoSecrets(outputs_, label_);
}

// Also reaps the child when it finds it ended. After that the system may reuse the pid, which is
// why done_ is tested before any further call with it. A signal is reported as shells do: SIGKILL,
// 9, gives 137.
bool ChildProcess::running() {
  if (done_) return false;
  int st = 0;
  pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    done_ = true;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    ended();
    return false;
  }
  return true;
}

// Polls before looking at the clock, so a child that has already ended gives its own status even
// with a limit of zero. On a timeout the result is 137, and killed_ tells that apart from a kill
// by someone else.
int ChildProcess::wait(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      int st = 0;
      waitpid(pid_, &st, 0);
      done_ = true;
      killed_ = true;
      status_ = 128 + SIGKILL;
      ended();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

// Sends the signal without waiting for the child to end; follow it with wait(). Asking running()
// first avoids signalling a pid that was already reaped.
void ChildProcess::terminate() {
  if (running()) kill(pid_, SIGTERM);
}

std::string ChildProcess::stdoutText() const { return test::readFile(out_); }
std::string ChildProcess::stderrText() const { return test::readFile(err_); }

// --- DevServer

namespace {
// Shared by dev server and launcher runs, so the numbers in their labels do not repeat within one
// test program, even across threads.
std::atomic<int> g_runs{0};
}

// Port 0 lets the system choose a free port, so servers can run side by side. The real address is
// known only from the server's output, and the constructor returns once it has been read.
DevServer::DevServer(const fs::path& workDir, const fs::path& content, std::vector<std::string> extraArgs) {
  fs::create_directories(content);
  std::string label = "devserver-" + std::to_string(++g_runs);
  requestLog_ = workDir / (label + ".requests.jsonl");
  std::vector<std::string> argv = {binary("vornzone-devserver"), "--content", content.string(), "--port", "0",
                                   "--request-log", requestLog_.string()};
  for (auto& a : extraArgs) argv.push_back(a);
  process_ = std::make_unique<ChildProcess>(argv, workDir, label);
  const std::string marker = "listening on ";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string out = process_->stdoutText();
    if (auto at = out.find(marker); at != std::string::npos) {
      auto end = out.find('\n', at);
      // The file can be read in the middle of a write. Without waiting for the newline, port 54321
      // might be taken as 543.
      if (end != std::string::npos) {
        url_ = out.substr(at + marker.size(), end - at - marker.size());
        return;
      }
    }
    if (!process_->running())
      throw std::runtime_error("vornzone-devserver ended before listening: " + process_->stderrText());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The destructor does not run when the constructor throws, but the process_ member is still
  // destroyed, and that kills the server.
  throw std::runtime_error("vornzone-devserver did not report its address in 10 s");
}

// The server gets five seconds to end on SIGTERM before wait() kills it. Its output and request
// log are searched for secrets here too.
DevServer::~DevServer() {
  process_->terminate();
  process_->wait(std::chrono::seconds(5));
}

std::vector<nlohmann::json> DevServer::requests() const {
  // parse throws on a half-written line, so the server's last entries have to be complete before
  // the log is read.
  test::waitUntilQuiet(requestLog_);
  std::vector<nlohmann::json> out;
  std::istringstream in(test::readFile(requestLog_));
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

// Reads the log afresh on each call. The path must match exactly; an entry without one counts as
// having an empty path.
std::vector<nlohmann::json> DevServer::requestsFor(const std::string& path) const {
  std::vector<nlohmann::json> out;
  for (auto& r : requests())
    if (r.value("path", "") == path) out.push_back(r);
  return out;
}

// --- AppDir

void AppDir::write(const fs::path& dir) const {
  // Writes the fields as they are now, so a test using a dev server has to start it and set domain
  // before calling this.
  fs::create_directories(dir);
  std::string config = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n";
  config += "  <serverPath>" + serverPath + "</serverPath>\n";
  config += "  <authPage>/mobile/index.html</authPage>\n";
  config += "  <domain>" + domain + "</domain>\n";
  config += "  <defaultShard>" + defaultShard + "</defaultShard>\n";
  // Joined without a separator, so serverPath has to end in a slash.
  config += "  <rewriterUrl>" + serverPath + "rewriterMobile.js</rewriterUrl>\n";
  config += "  <googleId>000000000000-e2e.apps.googleusercontent.example</googleId>\n";
  if (test) config += "  <test/>\n";
  config += "</config>\n";
  test::writeFile(dir / "mobile-config.xml", config);
  // The build's values, as the packaged file has them; the secret is a
  // made-up one of the right shape.
  test::writeFile(dir / "settings.json", nlohmann::json{{"orvsAppId", 92},
                                                        {"orvsSecret", kServiceSecret},
                                                        {"oauthSuccessUrl", domain + "/oauth/success.html"},
                                                        {"publicWebHost", domain},
                                                        {"storePageUrl", domain + "/store"}}
                                             .dump(2));
  if (fontModule) fs::copy_file(fontModuleFile(), dir / "opensans.swf", fs::copy_options::overwrite_existing);
  if (pictures)
    fs::copy(fs::path(VORN_SOURCE_DIR) / "assets" / "pictures", dir / "pictures",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// --- vornzone runs

std::vector<std::string> LauncherRun::lines() const {
  std::vector<std::string> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

LauncherRun runLauncher(const fs::path& workDir, std::vector<std::string> args, double timeoutSeconds,
                        std::vector<std::pair<std::string, std::optional<std::string>>> env) {
  std::string label = "vornzone-" + std::to_string(++g_runs);
  fs::path log = workDir / (label + ".log");
  std::vector<std::string> argv = {binary("vornzone"), "--log", log.string(), "--timeout",
                                   std::to_string(timeoutSeconds)};
  for (auto& a : args) argv.push_back(a);
  ChildProcess p(argv, workDir, label, std::move(env));
  LauncherRun run;
  // The launcher has its own timeout, and the 20 s on top let it end and report by itself; the
  // kill is for one that hangs. A timeout of 1.5 s gives a limit of 21500 ms.
  run.status = p.wait(std::chrono::milliseconds(static_cast<long>((timeoutSeconds + 20) * 1000)));
  run.killed = p.killed();
  run.log = test::readFile(log);
  run.stderrText = p.stderrText();
  return run;
}

// --- Content and what a run left

namespace {
// Each argument is quoted, so paths with spaces survive the shell. stderr is merged into the
// output, which puts a tool's error text into the exceptions thrown by the callers.
test::ShellOutcome tool(const std::string& name, const std::vector<std::string>& args) {
  std::string command = test::shellQuote(binary(name));
  for (const auto& a : args) command += " " + test::shellQuote(a);
  return test::runShell(command + " 2>&1");
}
}  // namespace

DemoContent makeDemoContent(const fs::path& dir, const std::string& label) {
  auto made = test::runShell("python3 " + test::shellQuote(std::string(VORN_SOURCE_DIR) + "/examples/demo-content/make_assets.py") +
                             " " + test::shellQuote((dir / "assets").string()) + " --scale 0.01 2>&1");
  if (made.status != 0) throw std::runtime_error("make_assets.py: " + made.out);
  // Has to come after the script has made the assets folder and before vornpack reads it, or the
  // module would be left out of the content.
  fs::copy_file(fs::path(VORN_MODULE_DIR) / "VornMobileClasses.swf", dir / "assets/VornMobileClasses.swf",
                fs::copy_options::overwrite_existing);
  auto key = tool("vornzone-tool", {"keygen", "--out", (dir / "keys/content").string(), "--force"});
  if (key.status != 0) throw std::runtime_error("vornzone-tool keygen: " + key.out);
  auto pack = tool("vornpack", {"--assets", (dir / "assets").string(), "--out", (dir / "content").string(), "--label",
                                label, "--sign-key", (dir / "keys/content.key").string()});
  if (pack.status != 0) throw std::runtime_error("vornpack: " + pack.out);
  // Takes the first 64 characters of the keygen output as the public key, so the tool must print
  // nothing ahead of it, on stderr either.
  return {dir / "content", key.out.substr(0, 64)};
}

// A root without a store reads as an empty object, not as an error. The dump is parsed from its
// first brace, skipping any text before it; with no brace at all, substr throws.
nlohmann::json storeOf(const fs::path& storage) {
  if (!fs::exists(storage / ".store")) return nlohmann::json::object();
  auto r = tool("vornzone-tool", {"store", "dump", "--storage", storage.string()});
  if (r.status != 0) throw std::runtime_error("vornzone-tool store dump: " + r.out);
  return nlohmann::json::parse(r.out.substr(r.out.find('{')));
}

// Checks in one direction: each record must match the map and the disk, but map entries without a
// record are no problem, since an interrupted run leaves some. To test completeness, compare
// recorded with that of a whole run.
RecordCheck checkRecords(const nlohmann::json& store, const fs::path& storage, const fs::path& mapFile) {
  RecordCheck out;
  const auto map = nlohmann::json::parse(test::readFile(mapFile));
  if (!store.contains("downloaded") || !store["downloaded"].is_object()) return out;
  for (const auto& [name, record] : store["downloaded"].items()) {
    // Added before the checks, so recorded also holds the names that end up in wrong.
    out.recorded.push_back(name);
    if (!map.contains(name)) {
      out.wrong.push_back(name + " is recorded but not in the map");
      continue;
    }
    const auto& entry = map[name];
    const std::string stored = entry.value("name", "");
    if (!record.is_object() || record.value("name", "") != stored) {
      out.wrong.push_back(name + " is recorded as " + record.dump() + ", the map stores it as " + stored);
      continue;
    }
    const fs::path file = storage / stored;
    if (!fs::is_regular_file(file)) {
      out.wrong.push_back(name + " is recorded but " + file.string() + " is missing");
      continue;
    }
    // Size and digest are both compared over the whole file, so a file cut short or filled with
    // other bytes is caught even though its name is right.
    const std::string bytes = test::readFile(file);
    const auto digest = resources::MapChecksums::hex(resources::MapChecksums::of(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    if (bytes.size() != entry.value("size", std::uint64_t{0}) || digest != entry.value("sha256", ""))
      out.wrong.push_back(name + " is recorded but " + stored + " holds " + std::to_string(bytes.size()) +
                          " other bytes than the map's");
  }
  // Sorted so that the lists of two runs can be compared directly.
  std::sort(out.recorded.begin(), out.recorded.end());
  return out;
}

// Chooses files by extension, unlike findSecrets, and reports a secret once per file however often
// it occurs there. The count in scanned lets a caller tell a search without hits from one that had
// no files to read; it may be null.
std::vector<std::string> secretsFound(const fs::path& dir, const std::vector<std::string>& secrets, int* scanned) {
  std::vector<std::string> found;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() ||
        (ext != ".log" && ext != ".jsonl" && ext != ".stdout" && ext != ".stderr" && ext != ".png"))
      continue;
    ++files;
    const std::string bytes = test::readFile(entry.path());
    for (const auto& secret : secrets)
      if (bytes.find(secret) != std::string::npos) found.push_back(secret + " in " + entry.path().string());
  }
  if (scanned) *scanned = files;
  return found;
}

}  // namespace vorn::e2e
