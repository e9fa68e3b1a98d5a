#pragma once
// Something with named visual states: the list of names it accepts and the
// one it is in (none: the normal look). A control hands its list to a
// statable skin as the same shared object, so both accept the same names
// even when the control's list grows later.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::toolkit {

using StateList = std::shared_ptr<std::vector<std::string>>;
using StateName = std::optional<std::string>;

class IStatable {
 public:
  virtual ~IStatable() = default;
  virtual StateList states() const = 0;
  virtual void setStates(StateList states) = 0;
  virtual const StateName& state() const = 0;
  virtual void setState(const StateName& state) = 0;
};

}  // namespace vorn::toolkit
