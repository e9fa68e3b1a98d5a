#pragma once
// vornzone-devserver: a stand-in game server for development and tests. It is
// not part of the launcher. Route groups (static files, bundles, sign-in...)
// live in routes/, one file each, and register themselves here.

#include <httplib.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vorn::devserver {

struct DevServerConfig {
  std::string contentDir;
  std::string bind = "127.0.0.1";
  int port = 0;  // 0: any free port
  std::string requestLog;
  std::vector<std::string> faults;  // --fault values, for routes that honour them
  // --fault values of the form MODE@KIND (RequestFaults.h), apart from the
  // rest; "@bundle" is taken off and the value left with the rest.
  std::vector<std::string> requestFaults;
  // Values of the options that route groups declare (RouteOption), by name.
  std::map<std::string, std::string> routeOptions;
  // The option's value, or fallback when it was not given.
  std::string option(const std::string& name, const std::string& fallback = {}) const {
    auto it = routeOptions.find(name);
    return it == routeOptions.end() ? fallback : it->second;
  }
};

// A fault mode a route group honours, given as "--fault NAME" or, when it
// takes a value, "--fault NAME:VALUE". Every --fault value must name a mode
// of some group, so a typo stops the server at start-up instead of serving
// without the fault.
struct FaultMode {
  std::string name;   // "drip"
  std::string value;  // what the value is, for the help ("BYTES_PER_SECOND"); empty: takes none
  std::string help;   // one line for --help
};

// An option with a value that a route group reads ("--accounts FILE"),
// declared beside the route so the server's own parsing stays as it is.
struct RouteOption {
  std::string name;   // "--accounts"
  std::string value;  // "FILE", for the usage text
  std::string help;
};
struct RouteOptionRegistrar {
  explicit RouteOptionRegistrar(RouteOption option);
};
const std::vector<RouteOption>& routeOptions();
bool isRouteOption(const std::string& name);

// Names of form fields and query parameters whose values the request log
// masks (credentials); routes register theirs.
struct MaskedFieldRegistrar {
  explicit MaskedFieldRegistrar(std::vector<std::string> names);
};
// The value as the request log writes it.
std::string maskedForLog(const std::string& name, const std::string& value);
// A query with the masked parameters' values replaced.
std::string maskedQueryForLog(const std::string& query);

struct RouteGroup {
  std::string name;
  int order = 100;  // lower installs first; static files go last as the fallback
  std::function<void(httplib::Server&, const DevServerConfig&)> install;
};

struct RouteRegistrar {
  explicit RouteRegistrar(RouteGroup group);
};

const std::vector<RouteGroup>& routeGroups();

// The fault modes of a route group, registered beside its RouteRegistrar.
struct FaultModes {
  std::vector<FaultMode> modes;
  // Checks every --fault value of these modes (others are passed over)
  // before anything listens; throws std::invalid_argument with a sentence
  // for the user. The group's install may then take the values as good.
  std::function<void(const std::vector<std::string>& faults)> check;
};

struct FaultModesRegistrar {
  explicit FaultModesRegistrar(FaultModes modes);
};

const std::vector<FaultModes>& faultModes();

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
