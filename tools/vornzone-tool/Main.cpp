// vornzone-tool: support commands over the launcher's own code.
#include <cstdio>
#include <exception>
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

std::string ToolArgs::take(const std::string& name, const std::string& fallback) {
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == name) {
      if (i + 1 >= rest.size()) throw std::invalid_argument(name + " needs a value");
      std::string v = rest[i + 1];
      rest.erase(rest.begin() + i, rest.begin() + i + 2);
      return v;
    }
    if (rest[i].rfind(name + "=", 0) == 0) {
      std::string v = rest[i].substr(name.size() + 1);
      rest.erase(rest.begin() + i);
      return v;
    }
  }
  return fallback;
}

bool ToolArgs::takeFlag(const std::string& name) {
  for (size_t i = 0; i < rest.size(); ++i)
    if (rest[i] == name) {
      rest.erase(rest.begin() + i);
      return true;
    }
  return false;
}

bool ToolArgs::has(const std::string& name) const {
  for (const auto& a : rest)
    if (a == name || a.rfind(name + "=", 0) == 0) return true;
  return false;
}

}  // namespace vorn::tool

static void printOverview() {
  std::printf("usage: vornzone-tool COMMAND [ARGS...]\n\ncommands:\n");
  std::map<std::string, std::string> sorted;
  for (const auto& c : vorn::tool::toolCommands()) sorted[c.name] = c.summary;
  for (const auto& [name, summary] : sorted) std::printf("  %-14s %s\n", name.c_str(), summary.c_str());
  std::printf("\n'vornzone-tool COMMAND --help' describes a command.\n");
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printOverview();
    return args.empty() ? 1 : 0;
  }
  for (const auto& c : vorn::tool::toolCommands()) {
    if (c.name != args[0]) continue;
    std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const auto& a : rest)
      if (a == "--help" || a == "-h") {
        std::printf("%s\n", c.help.c_str());
        return 0;
      }
    try {
      return c.run(rest);
    } catch (const std::invalid_argument& e) {
      std::fprintf(stderr, "vornzone-tool %s: %s\n(see vornzone-tool %s --help)\n", c.name.c_str(), e.what(),
                   c.name.c_str());
      return 64;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vornzone-tool %s: %s\n", c.name.c_str(), e.what());
      return 1;
    }
  }
  std::fprintf(stderr, "vornzone-tool: unknown command '%s'\n", args[0].c_str());
  printOverview();
  return 64;
}
