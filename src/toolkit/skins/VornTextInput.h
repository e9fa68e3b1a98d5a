#pragma once
// The ready-made text input: a UITextInput in the standard TextInputSkin,
// 100 x 25 units until told otherwise.

#include "toolkit/control/UITextInput.h"

namespace vorn::toolkit {

class VornTextInput : public UITextInput {
 public:
  explicit VornTextInput(platform::BundleManager& bundles = platform::BundleManager::instance());
};

}  // namespace vorn::toolkit
