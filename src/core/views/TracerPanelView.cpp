#include "core/views/TracerPanelView.h"

#include <algorithm>

#include "platform/display/MouseEvent.h"
#include "platform/display/Stage.h"

namespace vorn::core {

using namespace vorn::platform;

// Defined beside the panel it builds rather than in Tracer.cpp: the log itself
// then needs nothing of the display tree, so the headless tools link the log
// without the drawing libraries, and only a caller that has a display
// container (and so links the launcher library) reaches this.
void Tracer::init(std::shared_ptr<DisplayObjectContainer> container) {
  if (Tracer::inited() || !container) return;
  initWithPanel(TracerPanelView::create(std::move(container)));
}

std::unique_ptr<TracerPanelView> TracerPanelView::create(std::shared_ptr<DisplayObjectContainer> container) {
  std::unique_ptr<TracerPanelView> v(new TracerPanelView());
  v->container_ = std::move(container);
  Stage* stage = v->container_->stage();
  if (!stage) stage = Stage::instance();
  double sx = v->container_->root()->scaleX();
  if (sx == 0) sx = 1;
  double W = stage ? stage->fullScreenWidth() / sx : 0;
  double H = stage ? stage->fullScreenHeight() / sx : 0;

  v->tf_ = std::make_shared<TextField>();
  // The launcher's one registered family; any other would draw nothing.
  TextFormat format("Open Sans", 12.0, 0xFFFFFFu);
  v->tf_->setDefaultTextFormat(format);
  v->tf_->setMultiline(true);
  v->tf_->setWordWrap(true);
  v->tf_->setTextColor(0xFFFFFF);
  v->tf_->setWidth(W - 50);
  v->tf_->setHeight(H - 50);
  v->tf_->setY(45);

  v->back_ = std::make_shared<Shape>();
  v->back_->graphics().beginFill(0x000000, 0.7);
  v->back_->graphics().drawRect(0, 0, W - 50, H - 50);
  v->back_->graphics().endFill();
  v->back_->setY(45);

  v->btn_ = std::make_shared<Sprite>();
  v->btn_->graphics().beginFill(0xFF0000, 0.5);
  v->btn_->graphics().drawRoundRect(0, 0, 80, 20, 3, 3);
  v->btn_->graphics().endFill();
  v->btn_->buttonMode = true;
  v->btn_->setX(W / 2 - 40);
  v->btn_->setY(2);

  std::weak_ptr<TextField> tf = v->tf_;
  std::weak_ptr<Shape> back = v->back_;
  v->click_ = v->btn_->listen(MouseEvent::CLICK, [tf, back](Event&) {
    auto t = tf.lock();
    auto b = back.lock();
    if (!t || !b) return;
    bool show = !t->visible();
    t->setVisible(show);
    b->setVisible(show);
  });
  return v;
}

void TracerPanelView::append(const std::string& text) {
  tf_->appendText(text);
  lines_ += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  if (lines_ > MAX_LINES) {
    // Drop whole lines from the top.
    std::string all = tf_->text();
    std::size_t cut = 0;
    for (int drop = lines_ - MAX_LINES; drop > 0 && cut != std::string::npos; --drop) {
      cut = all.find('\n', cut);
      if (cut != std::string::npos) ++cut;
    }
    if (cut != std::string::npos) {
      tf_->setText(all.substr(cut));
      lines_ = MAX_LINES;
    }
  }
  tf_->setScrollV(tf_->maxScrollV());
}

void TracerPanelView::toTop() {
  container_->addChild(back_);
  container_->addChild(tf_);
  container_->addChild(btn_);
}

}  // namespace vorn::core
