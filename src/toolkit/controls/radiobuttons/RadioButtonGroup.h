#pragma once
// A group of mutually exclusive buttons. It is abstract: a subclass supplies
// the buttons by overriding createButton(i), which must return button i
// placed where it belongs. The group builds all of them as soon as the
// object is complete, which is why groups are made with create(): a
// constructor cannot reach a subclass's override.
//
// The choice is an index, none at first; currentId reads none as
// 4294967295 (the index is unsigned). Every change of the choice marks each
// button selected or not and dispatches "change" (not bubbling); writing the
// current choice again does neither. No button is marked until the first
// choice, so all show their normal look until then.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/display/Sprite.h"
#include "platform/events/ListenerGroup.h"
#include "toolkit/controls/radiobuttons/RadioButton.h"

namespace vorn::toolkit {

class RadioButtonGroup : public platform::Sprite {
 public:
  // Makes a G from args and builds its buttons. For a class that does not
  // override createButton it throws std::logic_error("Method
  // RadioButtonGroup.createButton must be overriden").
  template <class G = RadioButtonGroup, class... A>
  static std::shared_ptr<G> create(A&&... args) {
    auto group = std::make_shared<G>(std::forward<A>(args)...);
    static_cast<RadioButtonGroup&>(*group).build();
    return group;
  }

  // Use create(); this only stores the count.
  explicit RadioButtonGroup(std::uint32_t count);
  ~RadioButtonGroup() override;

  std::uint32_t count() const { return count_; }
  std::uint32_t currentId() const { return static_cast<std::uint32_t>(current_); }
  // A value past the last index leaves every button unselected.
  void setCurrentId(std::uint32_t id);
  // Chooses a button at random, each with the same chance.
  void selectRandom();
  // The uniform [0, 1) source of selectRandom(); empty: the system's.
  void setRandomSource(std::function<double()> source) { random_ = std::move(source); }

  const std::vector<std::shared_ptr<RadioButton>>& buttons() const { return buttons_; }
  // Holds the buttons; null after dispose().
  const std::shared_ptr<platform::Sprite>& itemsContainer() const { return items_; }

  // Takes the buttons apart and drops the items container; a second call
  // does nothing.
  virtual void dispose();

 protected:
  virtual std::shared_ptr<RadioButton> createButton(std::uint32_t index);
  // Adds the items container and builds the buttons in index order.
  // Subclasses that extend it call it first.
  virtual void build();

 private:
  std::int32_t current_ = -1;
  std::uint32_t count_;
  bool built_ = false;
  std::vector<std::shared_ptr<RadioButton>> buttons_;
  platform::ListenerGroup buttonListeners_;
  std::shared_ptr<platform::Sprite> items_;
  std::function<double()> random_;
};

}  // namespace vorn::toolkit
