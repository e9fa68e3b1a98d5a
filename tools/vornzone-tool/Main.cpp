// vornzone-tool: support commands over the launcher's own code.
#include <dlfcn.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ToolCommand.h"

namespace vorn::tool {

namespace {
std::vector<ToolCommand>& registry() {
  static std::vector<ToolCommand> commands;
  return commands;
}
}  // namespace

ToolCommandRegistrar::ToolCommandRegistrar(ToolCommand command) { registry().push_back(std::move(command)); }

const std::vector<ToolCommand>& toolCommands() { return registry(); }

}  // namespace vorn::tool

// GnuTLS is in this process only as a dependency of libcurl's own
// dependencies (librtmp, libldap: protocols the tool never enables; its TLS
// is OpenSSL's), yet it initialises itself from its constructor before main,
// which costs a tool that downloads tens of thousands of files under a
// memory budget the better part of a megabyte (its pages and p11-kit's). The
// constructor first asks this hook, a weak symbol of the library's meant to
// be defined by a program that wants no implicit set-up; the executable's
// definition takes its place (it is exported, see screens/exports.list).
// Were the library ever used here after all, gnutls_global_init() still
// sets it up as usual.
extern "C" int _gnutls_global_init_skip() { return 1; }

namespace {

// The commands that draw live in libvornzone-tool-screens.so, linked against
// the launcher library; loading it maps SDL2, Cairo and the rest, which the
// other commands never need. It lies in the library folder beside the
// executable's folder, installed (VORN_LIB_FROM_BIN) or in the build tree
// (VORN_BUILD_LIB_FROM_BIN); it is opened by path because a bare name would
// be looked up along the run path of whoever calls dlopen, which under a
// sanitizer is the sanitizer's runtime. It registers its commands as it loads
// and stays loaded: the registered commands run its code. Empty when it
// loaded, the reason otherwise.
const std::string& loadScreenCommands() {
  static const std::string failure = [] {
    constexpr const char* kModule = "libvornzone-tool-screens.so";
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string("the executable's own path is unknown: ") + ec.message();
    std::string looked;
    std::filesystem::path previous;
    for (const char* relative : {VORN_LIB_FROM_BIN, VORN_BUILD_LIB_FROM_BIN}) {
      const std::filesystem::path candidate = (exe.parent_path() / relative / kModule).lexically_normal();
      if (candidate == previous) continue;  // installed and built alike (lib/)
      previous = candidate;
      if (!std::filesystem::exists(candidate, ec)) {
        looked += (looked.empty() ? "" : ", ") + candidate.string();
        continue;
      }
      if (dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return std::string();
      const char* why = dlerror();
      return std::string(why ? why : candidate.string() + ": unknown reason");
    }
    return std::string(kModule) + " is not there (looked for " + looked + ")";
  }();
  return failure;
}

const vorn::tool::ToolCommand* findCommand(const std::string& name) {
  for (const auto& c : vorn::tool::toolCommands())
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace

static void printOverview() {
  if (const auto& failure = loadScreenCommands(); !failure.empty())
    std::fprintf(stderr, "vornzone-tool: the screen commands are missing: %s\n", failure.c_str());
  std::printf("usage: vornzone-tool COMMAND [ARGS...]\n       vornzone-tool --help | --version\n\ncommands:\n");
  std::map<std::string, std::string> sorted;
  for (const auto& c : vorn::tool::toolCommands()) sorted[c.name] = c.summary;
  for (const auto& [name, summary] : sorted) std::printf("  %-16s %s\n", name.c_str(), summary.c_str());
  std::printf("\n'vornzone-tool COMMAND --help' describes a command. Options take their value\n"
              "as --name VALUE or --name=VALUE; '--' ends the options.\n");
}

int main(int argc, char** argv) {
  using vorn::cli::reportUsage;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return reportUsage("vornzone-tool", "a COMMAND is needed");
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printOverview();
    return 0;
  }
  if (args[0] == "--version") args[0] = "version";
  const vorn::tool::ToolCommand* command = findCommand(args[0]);
  if (!command && loadScreenCommands().empty()) command = findCommand(args[0]);
  if (command) {
    const auto& c = *command;
    std::vector<std::string> rest(args.begin() + 1, args.end());
    const std::string program = "vornzone-tool " + c.name;
    // Only before "--": after it "--help" is a name like any other.
    for (const auto& a : rest) {
      if (a == "--") break;
      if (a == "--help" || a == "-h") {
        std::printf("%s\n", c.help.c_str());
        return 0;
      }
    }
    try {
      return c.run(rest);
    } catch (const vorn::cli::UsageError& e) {
      return reportUsage(program, e.what());
    } catch (const std::invalid_argument& e) {
      return reportUsage(program, e.what());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
      return 1;
    }
  }
  if (const auto& failure = loadScreenCommands(); !failure.empty())
    std::fprintf(stderr, "vornzone-tool: the screen commands are missing: %s\n", failure.c_str());
  return reportUsage("vornzone-tool", "unknown command " + vorn::cli::shown(args[0]));
}
