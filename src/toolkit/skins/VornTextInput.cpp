/*
 * Puts the skin on before setting the default size, using one bundle manager for both.
 */
#include "toolkit/skins/VornTextInput.h"

#include "toolkit/skins/TextInputSkin.h"

namespace vorn::toolkit {

VornTextInput::VornTextInput(platform::BundleManager& bundles) : UITextInput(bundles) {
  setSkin(std::make_shared<TextInputSkin>(bundles));
  setWidth(100);
  setHeight(25);
}

}  // namespace vorn::toolkit
