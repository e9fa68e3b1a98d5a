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

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Form fields of a request body (application/x-www-form-urlencoded), in order,
// names may repeat. For a route that read its body itself (see readFormBody),
// the fields it read.
FormFields formFields(const httplib::Request& req);

// Reads a form body through a content reader. cpp-httplib refuses form bodies
// over 8 kB when it parses them itself, and a bundle request of thousands of
// names is larger; routes that take such bodies read them with this. The
// fields are also kept for the request log. Bodies over maxBytes are refused
// (nothing is returned and tooLarge is set).
FormFields readFormBody(const httplib::Request& req, const httplib::ContentReader& reader, bool* tooLarge,
                        std::size_t maxBytes = 64u << 20);
// The request log takes the fields a route read itself, once.
FormFields takeReadFormFields();

}  // namespace vorn::devserver
