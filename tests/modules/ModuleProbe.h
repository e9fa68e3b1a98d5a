#pragma once
// The interface the test modules' classes implement, so a test can tell
// which build of a module a created object came from.
#include <string>

#include "platform/modules/ClassSpace.h"

namespace vorn::test {

class ModuleProbe : public platform::Object {
 public:
  virtual std::string variant() const = 0;
};

}  // namespace vorn::test
