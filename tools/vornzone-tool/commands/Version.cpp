/*
 * Registers the version command while statics are being initialised; its handler prints a single
 * line to stdout and returns 0.
 */
#include <cstdio>

#include "../ToolCommand.h"

namespace {
vorn::tool::ToolCommandRegistrar reg({"version", "prints the version (the launcher's, of the same build)",
                                      "usage: vornzone-tool version\n       vornzone-tool --version\n\n"
                                      "Prints the version of this build, the one vornzone --version prints.",
                                      [](const std::vector<std::string>& args) {
                                        // The parser runs before the print, so an exception from
                                        // it leaves stdout empty.
                                        vorn::cli::OptionParser().parse(args);
                                        std::printf("vornzone-tool %s\n", vorn::cli::kVersion);
                                        return 0;
                                      }});
}
