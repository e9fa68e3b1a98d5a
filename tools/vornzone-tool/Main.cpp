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

}  // namespace vorn::tool

static void printOverview() {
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
  for (const auto& c : vorn::tool::toolCommands()) {
    if (c.name != args[0]) continue;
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
  return reportUsage("vornzone-tool", "unknown command " + vorn::cli::shown(args[0]));
}
