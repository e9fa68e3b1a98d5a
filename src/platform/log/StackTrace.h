#pragma once
// The calling thread's stack as function names, innermost first. Walking the
// stack is the platform's business; the launcher's log only formats it.

#include <string>
#include <vector>

namespace vorn::platform {

// Names of the callers of the function that calls this (its own frame and
// this function's are left out). Frames without a symbol read as their
// address. Empty when the platform cannot walk the stack.
std::vector<std::string> callerFrames();

}  // namespace vorn::platform
