#pragma once

namespace vorn::toolkit {

// A control that can be switched off for the pointer.
class IUIInteractable {
 public:
  virtual ~IUIInteractable() = default;
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool value) = 0;
};

}  // namespace vorn::toolkit
