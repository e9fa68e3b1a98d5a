#pragma once
// The log's on-screen panel: a white multi-line text over a dark backdrop,
// and a small red button at the top centre that shows and hides both. The
// sizes follow the full screen in the root's units (screen size divided by
// the root's horizontal scale), so the panel covers the screen at any
// interface scale.
//
// The panel keeps the last MAX_LINES lines and shows the newest ones: a log
// that grows for the whole run would otherwise cost more memory and layout
// time with every line and show only its oldest part.

#include <memory>
#include <string>

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "core/Tracer.h"

namespace vorn::core {

class TracerPanelView : public TracerPanel {
 public:
  static constexpr int MAX_LINES = 500;

  static std::unique_ptr<TracerPanelView> create(std::shared_ptr<platform::DisplayObjectContainer> container);

  void append(const std::string& text) override;
  void toTop() override;

  const std::shared_ptr<platform::TextField>& textField() const { return tf_; }
  const std::shared_ptr<platform::Shape>& backdrop() const { return back_; }
  const std::shared_ptr<platform::Sprite>& button() const { return btn_; }

 private:
  TracerPanelView() = default;
  std::shared_ptr<platform::DisplayObjectContainer> container_;
  std::shared_ptr<platform::TextField> tf_;
  std::shared_ptr<platform::Shape> back_;
  std::shared_ptr<platform::Sprite> btn_;
  platform::ListenerHandle click_;
  int lines_ = 0;
};

}  // namespace vorn::core
