#pragma once
// Subcommands of vornzone-tool register themselves: one file per subcommand
// in commands/, each with a static ToolCommandRegistrar.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace vorn::tool {

struct ToolCommand {
  std::string name;     // "store", "tar-list", ...
  std::string summary;  // one line for the overview
  std::string help;     // full text for "vornzone-tool NAME --help"
  // Arguments after the subcommand name (read with cli::OptionParser);
  // returns the exit status. cli::UsageError and std::invalid_argument are
  // usage errors, other exceptions failures.
  std::function<int(const std::vector<std::string>& args)> run;
};

struct ToolCommandRegistrar {
  explicit ToolCommandRegistrar(ToolCommand command);
};

const std::vector<ToolCommand>& toolCommands();

}  // namespace vorn::tool
