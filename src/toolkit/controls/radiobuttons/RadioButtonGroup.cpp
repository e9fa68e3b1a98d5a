/*
 * Keeps one choice among the buttons it builds. A press reaches a button's select event, whose
 * listener calls setCurrentId; that updates every button and then dispatches the change. Random
 * selection goes through the same call, so it follows the same rules.
 */
#include "toolkit/controls/radiobuttons/RadioButtonGroup.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "platform/log/DebugConsole.h"

namespace vorn::toolkit {

namespace {

double systemRandom() {
  // Seeded once, on first use, and shared by all groups.
  static std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

// "ComboBox" for vorn::toolkit::ComboBox: the name the log line shows.
std::string shortClassName(const std::type_info& type) {
  int status = 0;
  char* full = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && full ? full : type.name();
  std::free(full);
  auto colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace

RadioButtonGroup::RadioButtonGroup(std::uint32_t count)
    : count_(count), items_(std::make_shared<platform::Sprite>()) {}

RadioButtonGroup::~RadioButtonGroup() = default;

std::shared_ptr<RadioButton> RadioButtonGroup::createButton(std::uint32_t) {
  throw std::logic_error("Method RadioButtonGroup.createButton must be overriden");
}

void RadioButtonGroup::build() {
  if (built_) return;
  built_ = true;
  addChild(items_);
  for (std::uint32_t i = 0; i < count_; ++i) {
    auto button = createButton(i);
    button->draw();
    // The listener captures a plain pointer, as a shared one would let the button's own listener
    // keep it alive; buttons_ holds the owner.
    RadioButton* b = button.get();
    buttonListeners_.listen(*button, RadioButton::SELECT, [this, b](platform::Event&) { setCurrentId(b->id()); });
    items_->addChild(button);
    buttons_.push_back(std::move(button));
  }
}

void RadioButtonGroup::setCurrentId(std::uint32_t id) {
  if (id == currentId()) return;
  // Stored before the buttons are redrawn and the event goes out, so listeners read the new
  // choice. Passing 4294967295 stores -1 again, which clears the choice.
  current_ = static_cast<std::int32_t>(id);
  for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setSelected(i == id);
  dispatchEvent(platform::Event(platform::Event::CHANGE));
}

void RadioButtonGroup::selectRandom() {
  double r = random_ ? random_() : systemRandom();
  // A source that strays from [0, 1) must still name a button.
  if (!(r >= 0)) r = 0;
  // With 5 buttons, 0.99 gives floor(4.95) = 4; a source returning exactly 1 gives 5, which the
  // next line brings back to 4.
  auto id = static_cast<std::uint32_t>(std::floor(r * count_));
  if (count_ > 0 && id >= count_) id = count_ - 1;
  setCurrentId(id);
  platform::DebugConsole::write("RadioButtonGroup.selectRandom() [object " + shortClassName(typeid(*this)) + "] " +
                                std::to_string(id));
}

void RadioButtonGroup::dispose() {
  // The items container doubles as the not yet disposed mark.
  if (!items_) return;
  buttonListeners_.reset();
  for (auto& button : buttons_) {
    if (button->parent() == items_.get()) items_->removeChild(button);
    button->dispose();
  }
  if (items_->parent() == this) removeChild(items_);
  items_.reset();
}

}  // namespace vorn::toolkit
