#pragma once
// Subcommands of vornzone-tool register themselves: one file per subcommand
// in commands/, each with a static ToolCommandRegistrar.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn::tool {

struct ToolCommand {
  std::string name;     // "store", "tar-list", ...
  std::string summary;  // one line for the overview
  std::string help;     // full text for "vornzone-tool NAME --help"
  // Arguments after the subcommand name; returns the exit status.
  std::function<int(const std::vector<std::string>& args)> run;
};

struct ToolCommandRegistrar {
  explicit ToolCommandRegistrar(ToolCommand command);
};

const std::vector<ToolCommand>& toolCommands();

// Small argument helpers shared by the subcommands. Throw
// std::invalid_argument with a message for the user on a bad argument.
struct ToolArgs {
  explicit ToolArgs(const std::vector<std::string>& args) : rest(args) {}
  // Removes "--name VALUE" (or "--name=VALUE") and returns VALUE.
  std::string take(const std::string& name, const std::string& fallback = {});
  bool takeFlag(const std::string& name);
  bool has(const std::string& name) const;
  std::vector<std::string> rest;
};

}  // namespace vorn::tool
