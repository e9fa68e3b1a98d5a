// vornzone-tool bench: measurements of the launcher's own code on this
// machine. Each action is one row of the table below.
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "../ToolCommand.h"
#include "platform/fs/FileSystem.h"
#include "platform/store/LocalStore.h"

namespace {

using vorn::platform::FileSystem;
using vorn::platform::LocalStore;

// One row serves both help(), which prints usage, and run(), which matches name and passes on the
// arguments after it.
struct BenchAction {
  const char* name;
  const char* usage;  // the lines of the help for this action
  int (*run)(const std::vector<std::string>& args);
};

// The whole text must be consumed, so "12x" fails with 2 of 3 characters used. Empty text passes
// that test with 0 of 0, and is caught because v is still -1.
long positive(const std::string& text, const char* option) {
  std::size_t used = 0;
  long v = -1;
  try {
    v = std::stol(text, &used);
  } catch (const std::exception&) {
  }
  if (used != text.size() || v <= 0) throw std::invalid_argument(std::string(option) + " needs a positive number");
  return v;
}

// The launcher's update pattern: one registry record per written file, the
// store flushed after each.
int benchStore(const std::vector<std::string>& args) {
  // The default count is text so that it takes the same path through positive() as a count given
  // by the user.
  std::string storage, countText = "5000";
  vorn::cli::OptionParser().value("--storage", storage).value("--count", countText).parse(args);
  long count = positive(countText, "--count");
  if (storage.empty()) throw std::invalid_argument("--storage DIR is needed (the benchmark writes its store there)");
  FileSystem::setStorageRoot(storage);
  auto store = LocalStore::open("vornzone");
  auto registry = store->object("downloaded");
  // The clock starts once the store is open, so the figure covers the writes and flushes but not
  // the opening. A steady clock is not moved by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < count; ++i) {
    std::string key = "f" + std::to_string(i);
    registry->set(key, {{"name", "lib/" + key + ".bin"}});
    store->flush();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("flushes: %ld\n", count);
  std::printf("seconds: %.3f\n", seconds);
  // 5000 flushes in 2.5 seconds print 2000; a measured time of zero prints 0 instead of dividing
  // by it.
  std::printf("flushes per second: %.0f\n", seconds > 0 ? static_cast<double>(count) / seconds : 0.0);
  std::printf("bytes written: %llu\n", static_cast<unsigned long long>(store->bytesWritten()));
  return 0;
}

const BenchAction kActions[] = {
    {"store",
     "vornzone-tool bench store --storage DIR [--count N]\n"
     "    adds the records \"f0\" ... \"f<N-1>\" as {\"name\": \"lib/f<i>.bin\"} to the entry\n"
     "    \"downloaded\" of the store \"vornzone\" in DIR, flushing after each\n"
     "    (N defaults to 5000), then prints flushes per second and bytes written.",
     benchStore},
};

// Runs during static initialisation, as an argument of the registrar below; kActions stands
// earlier in the same file and is ready by then.
std::string help() {
  std::string h = "usage: vornzone-tool bench ACTION [OPTIONS]\n\nactions:\n";
  for (const auto& a : kActions) h += std::string("  ") + a.usage + "\n";
  h += "\nFigures are of this machine and this build; compare runs of one build.";
  return h;
}

// rfind with position 0 tests the start of the text alone, so an option placed before the action
// is refused here.
int run(const std::vector<std::string>& argv) {
  // The action comes first; its options follow it.
  if (argv.empty() || argv.front().rfind("-", 0) == 0) throw std::invalid_argument("an ACTION is needed (store)");
  const std::string& action = argv.front();
  const std::vector<std::string> rest(argv.begin() + 1, argv.end());
  for (const auto& a : kActions)
    if (action == a.name) return a.run(rest);
  throw std::invalid_argument("unknown action " + vorn::cli::shown(action) + " (store)");
}

// Constructing this object before main enters the command in the registry.
vorn::tool::ToolCommandRegistrar reg({"bench", "measures parts of the launcher on this machine", help(), run});

}  // namespace
