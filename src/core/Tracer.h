#pragma once
// The diagnostic log. add() writes each value as a console line of its own
// and, once a panel exists, appends the values (each followed by a space) and
// a line break to the on-screen panel. addStack() and toTop() do nothing
// until the panel has been initialised. Values are escaped on the way (see
// platform/log/LogText.h): an outside text with a line break or a terminal
// sequence in it stays one inert line in the console and on the panel.

#include <memory>
#include <string>
#include <vector>

#include "core/TraceText.h"

namespace vorn::platform {
class DisplayObjectContainer;
}

namespace vorn::core {

// The on-screen side of the log, built on the display tree.
class TracerPanel {
 public:
  virtual ~TracerPanel() = default;
  virtual void append(const std::string& text) = 0;
  // Puts the backdrop, the text and the button back on top, button topmost.
  virtual void toTop() = 0;
};

class Tracer {
 public:
  template <class... Values>
  static void add(const Values&... values) {
    addTexts(std::vector<std::string>{traceText(values)...});
  }
  static void addTexts(const std::vector<std::string>& texts);

  template <class... Values>
  static void addStack(const Values&... values) {
    if (!inited()) return;
    addStackTexts(std::vector<std::string>{traceText(values)...});
  }
  static void addStackTexts(const std::vector<std::string>& texts);

  static void toTop();
  static bool inited();

  // Makes the panel; only the first call has an effect. The display tree's
  // panel is built by TracerPanelView::create (the display tree's side).
  static void initWithPanel(std::unique_ptr<TracerPanel> panel);
  // Builds the on-screen panel (TracerPanelView) on the container; only the
  // first call of init or initWithPanel has an effect. Part of the launcher
  // library (core/views), not of the headless one: it builds display objects.
  static void init(std::shared_ptr<platform::DisplayObjectContainer> container);

  // The call stack at this point, headed by "Error: " + message; "null" when
  // the platform gives none.
  static std::string stackText(const std::string& message);

  // Tests only: back to the state before any init.
  static void resetForTesting();
};

}  // namespace vorn::core
