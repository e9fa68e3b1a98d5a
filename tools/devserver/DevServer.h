#pragma once
// vornzone-devserver: a stand-in game server for development and tests. It is
// not part of the launcher. Route groups (static files, bundles, sign-in...)
// live in routes/, one file each, and register themselves here.

#include <httplib.h>

#include <functional>
#include <string>
#include <vector>

namespace vorn::devserver {

struct DevServerConfig {
  std::string contentDir;
  std::string bind = "127.0.0.1";
  int port = 0;  // 0: any free port
  std::string requestLog;
  std::vector<std::string> faults;  // --fault values, for routes that honour them
};

struct RouteGroup {
  std::string name;
  int order = 100;  // lower installs first; static files go last as the fallback
  std::function<void(httplib::Server&, const DevServerConfig&)> install;
};

struct RouteRegistrar {
  explicit RouteRegistrar(RouteGroup group);
};

const std::vector<RouteGroup>& routeGroups();

// Form fields of a request body (application/x-www-form-urlencoded), in order,
// names may repeat.
std::vector<std::pair<std::string, std::string>> formFields(const httplib::Request& req);

}  // namespace vorn::devserver
