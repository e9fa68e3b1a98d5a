// vornzone-devserver --content DIR [--bind 127.0.0.1] [--port N] [--request-log FILE] [--fault MODE]...
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "DevServer.h"
#include "platform/values/Url.h"

namespace vorn::devserver {

namespace {
std::vector<RouteGroup>& registry() {
  static std::vector<RouteGroup> groups;
  return groups;
}
}  // namespace

RouteRegistrar::RouteRegistrar(RouteGroup group) { registry().push_back(std::move(group)); }
const std::vector<RouteGroup>& routeGroups() { return registry(); }

namespace {
bool isFormType(const httplib::Request& req) {
  return req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") != std::string::npos;
}
// Requests are served one per worker thread from start to log line, so the
// fields a route read for its request wait here for the log.
thread_local FormFields readFields;
thread_local bool haveReadFields = false;
}  // namespace

FormFields formFields(const httplib::Request& req) {
  if (haveReadFields) return readFields;
  if (req.body.empty() || !isFormType(req)) return {};
  return platform::formDecode(req.body);
}

FormFields readFormBody(const httplib::Request& req, const httplib::ContentReader& reader, bool* tooLarge,
                        std::size_t maxBytes) {
  std::string body;
  bool over = false;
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
  readFields = fields;
  haveReadFields = true;
  return fields;
}

FormFields takeReadFormFields() {
  FormFields f = std::move(readFields);
  readFields.clear();
  haveReadFields = false;
  return f;
}

}  // namespace vorn::devserver

using namespace vorn::devserver;

static void usage(FILE* out) {
  std::fprintf(out,
               "usage: vornzone-devserver --content DIR [--bind ADDR] [--port N] [--request-log FILE] [--fault MODE]...\n"
               "\n"
               "A stand-in game server for development and tests, serving a content folder\n"
               "(made with vornpack) on 127.0.0.1 by default.\n"
               "\n"
               "  --content DIR       folder whose files are served by path (the query is ignored)\n"
               "  --bind ADDR         address to listen on (default 127.0.0.1)\n"
               "  --port N            port (default: any free port)\n"
               "  --request-log FILE  one JSON line per request: method, path, query, form, status\n"
               "  --fault MODE        fault mode for the routes that honour one (repeatable);\n"
               "                      POST /bundle: delay:MS, drip:BYTES_PER_SECOND, cut:N,\n"
               "                      stall:N, reset:N, garbage, status:CODE\n"
               "\n"
               "POST /bundle (form fields \"file\", repeated) streams a ustar archive of the\n"
               "logical names asked for, in request order, from the resource map found in\n"
               "the content folder (DIR/rewriterMobile.js, else the shallowest\n"
               "DIR/*/.../rewriterMobile.js); names it does not list are left out.\n"
               "\n"
               "Prints 'listening on http://HOST:PORT' once ready.\n");
  if (!routeOptions().empty()) std::fprintf(out, "\nOptions of the route groups:\n");
  for (const auto& o : routeOptions())
    std::fprintf(out, "  %s %s\n      %s\n", o.name.c_str(), o.value.c_str(), o.help.c_str());
}

int main(int argc, char** argv) {
  DevServerConfig cfg;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vornzone-devserver: %s needs a value\n", name);
        std::exit(64);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else if (a == "--content") {
      cfg.contentDir = value("--content");
    } else if (a == "--bind") {
      cfg.bind = value("--bind");
    } else if (a == "--port") {
      cfg.port = std::atoi(value("--port").c_str());
    } else if (a == "--request-log") {
      cfg.requestLog = value("--request-log");
    } else if (a == "--fault") {
      cfg.faults.push_back(value("--fault"));
    } else if (isRouteOption(a)) {
      cfg.routeOptions[a] = value(a.c_str());
    } else {
      std::fprintf(stderr, "vornzone-devserver: unknown argument '%s'\n", a.c_str());
      usage(stderr);
      return 64;
    }
  }
  if (cfg.contentDir.empty()) {
    usage(stderr);
    return 64;
  }

  // cpp-httplib writes without MSG_NOSIGNAL: a client that hangs up in the
  // middle of a streamed body must not end the server.
  std::signal(SIGPIPE, SIG_IGN);
  httplib::Server server;
  std::mutex logMutex;
  std::ofstream log;
  if (!cfg.requestLog.empty()) {
    log.open(cfg.requestLog, std::ios::app);
    if (!log) {
      std::fprintf(stderr, "vornzone-devserver: cannot open %s\n", cfg.requestLog.c_str());
      return 1;
    }
  }
  server.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
    FormFields fields = formFields(req);
    takeReadFormFields();
    if (!log.is_open()) return;
    nlohmann::json form = nlohmann::json::object();
    for (auto& [k, v] : fields) form[k].push_back(maskedForLog(k, v));
    auto q = req.target.find('?');
    nlohmann::json line = {{"method", req.method},
                           {"path", req.path},
                           {"query", q == std::string::npos ? "" : maskedQueryForLog(req.target.substr(q + 1))},
                           {"form", form},
                           {"status", res.status}};
    std::lock_guard<std::mutex> lock(logMutex);
    log << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    log.flush();
  });

  auto groups = routeGroups();
  std::stable_sort(groups.begin(), groups.end(), [](const RouteGroup& a, const RouteGroup& b) { return a.order < b.order; });
  for (auto& g : groups) g.install(server, cfg);

  int port = cfg.port;
  if (port == 0) {
    port = server.bind_to_any_port(cfg.bind);
    if (port < 0) {
      std::fprintf(stderr, "vornzone-devserver: cannot bind %s\n", cfg.bind.c_str());
      return 1;
    }
  } else if (!server.bind_to_port(cfg.bind, port)) {
    std::fprintf(stderr, "vornzone-devserver: cannot bind %s:%d\n", cfg.bind.c_str(), port);
    return 1;
  }
  std::printf("listening on http://%s:%d\n", cfg.bind.c_str(), port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
