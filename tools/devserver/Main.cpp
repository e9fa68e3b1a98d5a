// vornzone-devserver --content DIR [--bind 127.0.0.1] [--port N] [--request-log FILE] [--fault MODE]...
#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "DevServer.h"
#include "RequestFaults.h"
#include "cli/CommandLine.h"
#include "platform/values/Url.h"

namespace vorn::devserver {

namespace {
// The vector is built on the first call, so a RouteRegistrar defined as a static object in another
// source file can register before main, whatever order the files are initialised in.
std::vector<RouteGroup>& registry() {
  static std::vector<RouteGroup> groups;
  return groups;
}
}  // namespace

RouteRegistrar::RouteRegistrar(RouteGroup group) { registry().push_back(std::move(group)); }
const std::vector<RouteGroup>& routeGroups() { return registry(); }

namespace {
// Built on first use for the same reason as the route registry. checkFaults keeps a pointer to a
// mode in here, which holds only while nothing more registers.
std::vector<FaultModes>& faultRegistry() {
  static std::vector<FaultModes> all;
  return all;
}
}  // namespace

FaultModesRegistrar::FaultModesRegistrar(FaultModes modes) { faultRegistry().push_back(std::move(modes)); }
const std::vector<FaultModes>& faultModes() { return faultRegistry(); }

namespace {
// Searches for the type inside the header, so "application/x-www-form-urlencoded; charset=UTF-8"
// passes too. A request without the header gives an empty string and so false.
bool isFormType(const httplib::Request& req) {
  return req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") != std::string::npos;
}
// Requests are served one per worker thread from start to log line, so the
// fields a route read for its request wait here for the log.
thread_local FormFields readFields;
// Tells a body that was read and gave no fields from one no route has read: in the first case
// formFields returns the empty list and does not look at req.body.
thread_local bool haveReadFields = false;
}  // namespace

// Fields kept by readFormBody come first, because a body taken through a content reader is not in
// req.body. They are there only until takeReadFormFields clears them.
FormFields formFields(const httplib::Request& req) {
  if (haveReadFields) return readFields;
  if (req.body.empty() || !isFormType(req)) return {};
  return platform::formDecode(req.body);
}

FormFields readFormBody(const httplib::Request& req, const httplib::ContentReader& reader, bool* tooLarge,
                        std::size_t maxBytes) {
  std::string body;
  bool over = false;
  // The body comes in pieces, and the size is checked before a piece is added, so body never grows
  // past maxBytes. With a limit of 10 and 8 bytes held, a piece of 2 still fits, while a piece of
  // 3 makes 11 and stops the reading.
  reader([&](const char* data, std::size_t n) {
    if (body.size() + n > maxBytes) {
      over = true;
      return false;
    }
    body.append(data, n);
    return true;
  });
  if (tooLarge) *tooLarge = over;
  FormFields fields;
  if (!over && !body.empty() && isFormType(req)) fields = platform::formDecode(body);
  // Kept even when the list is empty or the body was too large, so that the log sees this
  // request's outcome and not fields left from before.
  readFields = fields;
  haveReadFields = true;
  return fields;
}

// A moved-from vector has no promised content, hence the clear. The flag must go down as well, or
// the next request on this worker thread would be given these fields.
FormFields takeReadFormFields() {
  FormFields f = std::move(readFields);
  readFields.clear();
  haveReadFields = false;
  return f;
}

}  // namespace vorn::devserver

using namespace vorn::devserver;

namespace {

constexpr const char* kProgram = "vornzone-devserver";

std::string usage() {
  std::string out =
      "usage: vornzone-devserver --content DIR [--bind ADDR] [--port N] [--request-log FILE]\n"
      "                          [--fault MODE]...\n"
      "       vornzone-devserver --help | --version\n"
      "\n"
      "A stand-in game server for development and tests, serving a content folder\n"
      "(made with vornpack) on 127.0.0.1 by default.\n"
      "\n"
      "  --content DIR       folder whose files are served by path (the query is ignored)\n"
      "  --bind ADDR         address to listen on (default 127.0.0.1)\n"
      "  --port N            port from 1 to 65535, or 0 for any free port (the default);\n"
      "                      a port another program listens on is refused\n"
      "  --request-log FILE  one JSON line per request: method, host, path, query, form, status\n"
      "  --fault MODE        a fault for the routes that honour it (repeatable). MODE is\n"
      "                      NAME, or NAME:VALUE for the modes that take a value:\n";
  for (const auto& g : faultModes())
    for (const auto& f : g.modes) {
      // A mode "drip" whose value is "BYTES_PER_SECOND" is shown as "drip:BYTES_PER_SECOND", 21
      // characters, which still fits the padded column of 22.
      std::string mode = f.value.empty() ? f.name : f.name + ":" + f.value;
      // snprintf stops at 199 characters, newline included, so a mode's help has to stay short
      // enough for one line.
      char line[200];
      std::snprintf(line, sizeof line, "                        %-22s %s\n", mode.c_str(), f.help.c_str());
      out += line;
    }
  out +=
      "                      For POST /bundle, delay and drip combine with the others;\n"
      "                      cut, stall, reset and status exclude each other.\n"
      "                      MODE@KIND puts a fault on the other requests of a kind:\n"
      "                        refuse@KIND            reset the connection before answering\n"
      "                        status:CODE@KIND       answer with that HTTP status\n"
      "                        garbage@KIND           answer 200 with an HTML error page\n"
      "                        cut:N@KIND             the first N bytes, then close\n"
      "                        stall:N@KIND           the first N bytes, then nothing\n"
      "                      KIND is version, map, levels, strings, module, file,\n"
      "                      signin, nick or create (one fault per kind); @bundle\n"
      "                      is the same as no kind.\n"
      "\n"
      "Options take their value as --name VALUE or --name=VALUE.\n"
      "\n"
      "POST /bundle (form fields \"file\", repeated) streams a ustar archive of the\n"
      "logical names asked for, in request order, from the resource map found in\n"
      "the content folder (DIR/rewriterMobile.js, else the shallowest\n"
      "DIR/*/.../rewriterMobile.js); names it does not list are left out.\n"
      "\n"
      "Prints 'listening on http://HOST:PORT' once ready. Exit status: 64 for a bad\n"
      "option (a missing or non-folder --content, a port out of range, an unknown\n"
      "fault), 1 when the port cannot be had or the request log cannot be opened.\n";
  if (!routeOptions().empty()) out += "\nOptions of the route groups:\n";
  for (const auto& o : routeOptions()) out += "  " + o.name + " " + o.value + "\n      " + o.help + "\n";
  return out;
}

// Every --fault value names a mode some route group honours, with a value
// exactly when the mode takes one; then each group checks its own values.
void checkFaults(const std::vector<std::string>& faults) {
  const auto& groups = faultModes();
  for (const auto& text : faults) {
    // Only the first colon splits, so a value may hold colons itself. Without a colon, substr(0,
    // npos) takes the whole text as the name.
    const auto colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const FaultMode* mode = nullptr;
    for (const auto& g : groups)
      for (const auto& f : g.modes)
        if (f.name == name) mode = &f;
    if (!mode) {
      std::string known;
      for (const auto& g : groups)
        for (const auto& f : g.modes) known += (known.empty() ? "" : ", ") + f.name;
      throw vorn::cli::UsageError("unknown fault mode " + vorn::cli::shown(text) + "; the modes are " + known);
    }
    // These two checks look only at whether a colon is there. "NAME:" with nothing after it passes
    // for a mode that takes a value, and the group's own check has to judge the empty value.
    if (mode->value.empty() && colon != std::string::npos)
      throw vorn::cli::UsageError("--fault " + name + " takes no value");
    if (!mode->value.empty() && colon == std::string::npos)
      throw vorn::cli::UsageError("--fault " + name + " needs a value (" + name + ":" + mode->value + ")");
  }
  // Each check gets the whole list, including other groups' modes, and runs once every name is
  // known to exist. A group may leave check empty, and calling an empty std::function would throw.
  for (const auto& g : groups) {
    if (!g.check) continue;
    try {
      g.check(faults);
    } catch (const std::invalid_argument& e) {
      // main catches only UsageError around the option reading, so the sentence is carried over
      // into that type.
      throw vorn::cli::UsageError(e.what());
    }
  }
}

// Fills cfg in a fixed order: parse everything, copy the route groups' values, leave early for
// help or version, then check. Whatever is wrong with the options surfaces here as a UsageError,
// before the log is opened or a port is bound.
void readOptions(const std::vector<std::string>& args, DevServerConfig& cfg, bool& help, bool& version) {
  // Read as text so that wholeNumber can refuse words and numbers out of range with a proper
  // message. The "0" stands when the option is not given and means any free port.
  std::string port = "0";
  vorn::cli::OptionParser parser;
  parser.help(help)
      .flag("--version", version)
      .value("--content", cfg.contentDir)
      .value("--bind", cfg.bind)
      .value("--port", port)
      .value("--request-log", cfg.requestLog)
      .values("--fault", cfg.faults);
  // The options route groups declare, read like the server's own.
  std::map<std::string, std::optional<std::string>> routeValues;
  // The parser keeps references to these entries until parse runs. Elements of a std::map stay
  // where they are while others are added, which a vector would not promise. An option not given
  // stays nullopt and is not copied, so DevServerConfig::option returns its fallback.
  for (const auto& o : routeOptions()) parser.value(o.name, routeValues[o.name]);
  parser.parse(args);
  for (const auto& [name, value] : routeValues)
    if (value) cfg.routeOptions[name] = *value;
  // Must come before the checks, so that --help and --version work without --content.
  if (help || version) return;
  if (cfg.contentDir.empty()) throw vorn::cli::UsageError("--content DIR is needed");
  std::error_code ec;
  // With an error_code these calls return false on failure and do not throw, so a path that cannot
  // be examined also ends in a usage error.
  if (!std::filesystem::exists(cfg.contentDir, ec))
    throw vorn::cli::UsageError("--content " + cfg.contentDir + ": there is no such folder");
  if (!std::filesystem::is_directory(cfg.contentDir, ec))
    throw vorn::cli::UsageError("--content " + cfg.contentDir + " is not a folder");
  if (cfg.bind.empty()) throw vorn::cli::UsageError("--bind needs an address");
  cfg.port = vorn::cli::wholeNumber<int>(port, "--port", 0, 65535);
  std::vector<std::string> own;
  // Sorts the faults by their suffix: "cut:5@map" goes to requestFaults, "drip:500@bundle" becomes
  // "drip:500", and a value without "@" stays as it is. The suffix has 7 characters, so a bare
  // "@bundle" is not cut down to an empty name but goes on whole to checkFaults.
  for (auto& text : cfg.faults) {
    if (RequestFaults::isScoped(text))
      cfg.requestFaults.push_back(text);
    else if (text.size() > 7 && text.ends_with("@bundle"))
      own.push_back(text.substr(0, text.size() - 7));
    else
      own.push_back(text);
  }
  cfg.faults = std::move(own);
  checkFaults(cfg.faults);
  try {
    // Called only for its exceptions; the result is dropped and cfg keeps the texts. A bad value
    // thus stops the server before it listens.
    RequestFaults::parse(cfg.requestFaults);
  } catch (const std::invalid_argument& e) {
    throw vorn::cli::UsageError(e.what());
  }
}

// No SO_REUSEPORT (cpp-httplib's default sets it): with it a second server
// binds the port of a running one and the kernel hands the connections to
// both in turn. SO_REUSEADDR alone lets a restarted server take its port
// back from connections still in TIME_WAIT, and Linux still refuses a port
// that a socket listens on.
void listenOptions(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// error is the errno of the failed bind. The caller clears errno first, so zero means that no
// system call gave a reason, as when the address could not be resolved.
std::string bindFailure(const DevServerConfig& cfg, int port, int error) {
  const std::string where = cfg.bind + ":" + std::to_string(port);
  if (error == EADDRINUSE) return "cannot listen on " + where + ": another program listens on that port";
  if (error == EACCES) return "cannot listen on " + where + ": permission denied (ports below 1024 need privileges)";
  if (error == EADDRNOTAVAIL) return "cannot listen on " + where + ": this machine has no such address";
  if (error) return "cannot listen on " + where + ": " + std::strerror(error);
  return "cannot listen on " + where + ": the address is not one this machine can listen on";
}

}  // namespace

int main(int argc, char** argv) {
  DevServerConfig cfg;
  bool help = false, version = false;
  try {
    readOptions(std::vector<std::string>(argv + 1, argv + argc), cfg, help, version);
  } catch (const vorn::cli::UsageError& e) {
    return vorn::cli::reportUsage(kProgram, e.what());
  }
  if (help) {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  if (version) {
    std::printf("%s %s\n", kProgram, vorn::cli::kVersion);
    return 0;
  }

  // cpp-httplib writes without MSG_NOSIGNAL: a client that hangs up in the
  // middle of a streamed body must not end the server.
  std::signal(SIGPIPE, SIG_IGN);
  httplib::Server server;
  server.set_socket_options(listenOptions);
  // A response goes out as its header and then its body; with Nagle's rule
  // a small body would wait for the client's delayed acknowledgement of the
  // header (40 ms on Linux), which no production server makes a client wait.
  server.set_tcp_nodelay(true);
  std::mutex logMutex;
  std::ofstream log;
  if (!cfg.requestLog.empty()) {
    // Opening a stream need not set errno, so an older value is cleared lest the message name the
    // wrong cause. The file is opened for appending and keeps the lines of earlier runs.
    errno = 0;
    log.open(cfg.requestLog, std::ios::app);
    if (!log) {
      std::fprintf(stderr, "%s: cannot open the request log %s: %s\n", kProgram, cfg.requestLog.c_str(),
                   errno ? std::strerror(errno) : "unknown error");
      return 1;
    }
  }
  server.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
    // The order matters: formFields reads the kept fields and takeReadFormFields then clears them.
    // Both run even without a log file, since the worker's next request must not find them.
    FormFields fields = formFields(req);
    takeReadFormFields();
    if (!log.is_open()) return;
    nlohmann::json form = nlohmann::json::object();
    // push_back turns the null value of a new name into an array, so a field is logged as an array
    // even when it came once: a=1&a=2 gives {"a":["1","2"]}, if a is not masked.
    for (auto& [k, v] : fields) form[k].push_back(maskedForLog(k, v));
    auto q = req.target.find('?');
    nlohmann::json line = {{"method", req.method},
                           {"host", req.get_header_value("Host")},
                           {"path", req.path},
                           {"query", q == std::string::npos ? "" : maskedQueryForLog(req.target.substr(q + 1))},
                           {"form", form},
                           {"status", res.status}};
    // Several workers log at once; the lock keeps each JSON line whole.
    std::lock_guard<std::mutex> lock(logMutex);
    // Requests may carry bytes that are not UTF-8, on which dump would throw by default. The
    // replace handler writes U+FFFD in their place.
    log << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    // Flushed per line, so a test can read the log while the server runs and a server ended by a
    // signal loses no finished line.
    log.flush();
  });

  auto groups = routeGroups();
  // cpp-httplib tries handlers in the order they were added, so a catch-all installed early would
  // hide later routes. The sort is stable: groups of equal order stay as they registered.
  std::stable_sort(groups.begin(), groups.end(), [](const RouteGroup& a, const RouteGroup& b) { return a.order < b.order; });
  for (auto& g : groups) g.install(server, cfg);

  int port = cfg.port;
  // Cleared so that bindFailure does not report an error left by something earlier.
  errno = 0;
  if (port == 0) {
    port = server.bind_to_any_port(cfg.bind);
    if (port < 0) {
      std::fprintf(stderr, "%s: %s\n", kProgram, bindFailure(cfg, 0, errno).c_str());
      return 1;
    }
  } else if (!server.bind_to_port(cfg.bind, port)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, bindFailure(cfg, port, errno).c_str());
    return 1;
  }
  // Printed after the bind, when the real port is known and the socket already queues connections,
  // so a client may connect as soon as it reads this line.
  std::printf("listening on http://%s:%d\n", cfg.bind.c_str(), port);
  // Standard output to a pipe is buffered in blocks; without the flush a program waiting for the
  // line would not get it.
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
