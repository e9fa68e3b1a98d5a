#include <cstdio>

#include "../ToolCommand.h"

namespace {
vorn::tool::ToolCommandRegistrar reg({"version", "prints the tool's version",
                                      "usage: vornzone-tool version\n\nPrints the launcher core's version.",
                                      [](const std::vector<std::string>&) {
                                        std::printf("vornzone-tool 0.1.0\n");
                                        return 0;
                                      }});
}
