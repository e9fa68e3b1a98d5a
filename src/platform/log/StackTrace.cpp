/*
 * Captures up to 64 frames of the calling thread and turns each into a demangled name, the raw
 * symbol name or, without a symbol, its address.
 */
#include "platform/log/StackTrace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>

namespace vorn::platform {

std::vector<std::string> callerFrames() {
  void* frames[64];
  const int n = backtrace(frames, 64);
  std::vector<std::string> out;
  // Frame 0 is this function, frame 1 its caller.
  for (int i = 2; i < n; ++i) {
    Dl_info info{};
    if (dladdr(frames[i], &info) && info.dli_sname) {
      int status = 0;
      char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
      out.emplace_back(status == 0 && demangled ? demangled : info.dli_sname);
      // The demangled text is malloc'ed, or null on failure, which free() accepts.
      std::free(demangled);
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%p", frames[i]);
      out.emplace_back(buf);
    }
  }
  return out;
}

}  // namespace vorn::platform
