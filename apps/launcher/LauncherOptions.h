#pragma once
// The command line of the vornzone executable.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace vorn::launcher {

using UsageError = cli::UsageError;

struct LauncherOptions {
  // Exit statuses of a run.
  static constexpr int kOk = 0;
  static constexpr int kFailure = 1;
  static constexpr int kTimeout = 3;
  static constexpr int kUsage = 64;

  std::string appDir;  // empty: the default next to the executable
  std::string storageDir;
  std::string cacheDir;
  std::string profile;
  bool headless = false;
  std::string screenshots;
  std::string log;
  bool logTimes = false;
  std::string callLog;
  std::string script;
  std::vector<std::string> exitWhen;
  std::optional<std::int64_t> timeoutMs;
  bool help = false;
  bool version = false;

  // Throws UsageError with a one-line reason. "--name=value" and
  // "--name value" are both accepted; with --help or --version nothing else
  // is read.
  static LauncherOptions parse(const std::vector<std::string>& args);
  static std::string usage();
};

}  // namespace vorn::launcher
