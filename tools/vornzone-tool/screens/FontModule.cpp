/*
 * Derives the default font module path from the running executable's location, or gives a bare
 * file name when that cannot be read.
 */
#include "screens/FontModule.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "cli/CommandLine.h"

namespace vorn::tool {

std::string defaultFontModule() {
  char buf[PATH_MAX];
  // readlink adds no terminator, so one byte is held back for it.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "opensans.swf";
  buf[n] = '\0';
  const std::filesystem::path bin = std::filesystem::path(buf).parent_path();
  const std::filesystem::path built = bin.parent_path() / "lib" / "opensans.swf";
  const std::filesystem::path installed = (bin / cli::kAppDirFromBin / "opensans.swf").lexically_normal();
  std::error_code ec;
  // With neither file present, the build path is returned.
  return (!std::filesystem::exists(built, ec) && std::filesystem::exists(installed, ec) ? installed : built).string();
}

}  // namespace vorn::tool
