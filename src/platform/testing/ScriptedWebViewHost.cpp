/*
 * Stands in for a browser engine: requests from the view are written into a ScriptedWebView, and
 * the test's calls on that object become reports to the view's sink. The host and the Engine share
 * each ScriptedWebView, so its records remain readable after the view has closed its engine.
 * Reports go through live(), which is asked again between reports because the sink may close the
 * view while handling one.
 */
#include "platform/testing/ScriptedWebViewHost.h"

#include <stdexcept>

namespace vorn::platform::testing {

class ScriptedWebView::Engine final : public WebViewEngine {
 public:
  explicit Engine(std::shared_ptr<ScriptedWebView> view) : view_(std::move(view)) {}
  // Clearing the sink is what marks the view as closed and silences later reports.
  ~Engine() override { view_->sink_ = nullptr; }
  void place(const Rectangle& viewPort, bool visible) override { view_->placements_.push_back({viewPort, visible}); }
  void load(const std::string& url) override { view_->loads_.push_back(url); }
  void historyBack() override { ++view_->backRequests_; }
  void runScript(const std::string& script) override { view_->scripts_.push_back(script); }

 private:
  std::shared_ptr<ScriptedWebView> view_;
};

// For location a with redirects b and c, the sink hears of a change to a, b and c in turn, but
// only c enters the history.
void ScriptedWebView::startNavigation(const std::string& location, const std::vector<std::string>& redirects) {
  if (auto* sink = live()) sink->engineLocationChanging(location);
  std::string shown = location;
  for (const auto& r : redirects) {
    if (!live()) return;
    live()->engineLocationChanging(r);
    shown = r;
  }
  commit(shown);
}

void ScriptedWebView::navigate(const std::string& location, const std::vector<std::string>& redirects) {
  startNavigation(location, redirects);
  complete();
}

void ScriptedWebView::commit(const std::string& location) {
  if (!live()) return;
  // The entry is added before the report, so canGoBack() already counts it: false for the first
  // page, true for the second.
  history_.push_back(location);
  live()->engineLocationChanged(location, canGoBack());
}

void ScriptedWebView::complete() {
  if (auto* sink = live()) sink->enginePageComplete(location(), canGoBack());
}

void ScriptedWebView::changeInPage(const std::string& location) { commit(location); }

void ScriptedWebView::failLoad(const std::string& location, const std::string& text) {
  if (auto* sink = live()) sink->engineLoadFailed(location, text);
}

void ScriptedWebView::goBack() {
  if (!live() || !canGoBack()) return;
  // The history is shortened before anything is reported. From [a, b, c] both reports name b, and
  // canGoBack() is true because a remains.
  history_.pop_back();
  std::string previous = history_.back();
  live()->engineLocationChanging(previous);
  if (!live()) return;
  live()->engineLocationChanged(previous, canGoBack());
  complete();
}

void ScriptedWebView::die(const std::string& text) {
  auto* sink = live();
  if (!sink) return;
  // Set before the last report, so driving calls made while the sink handles it report nothing.
  // closed() stays false until the engine object is destroyed.
  dead_ = true;
  sink->engineFailed(text);
}

ScriptedWebViewHost::ScriptedWebViewHost() : previous_(WebViewHost::currentOrNull()) { WebViewHost::install(this); }

ScriptedWebViewHost::~ScriptedWebViewHost() {
  if (WebViewHost::currentOrNull() == this) WebViewHost::install(previous_);
}

std::unique_ptr<WebViewEngine> ScriptedWebViewHost::open(WebViewEngineSink& sink) {
  auto view = std::make_shared<ScriptedWebView>();
  view->sink_ = &sink;
  views_.push_back(view);
  return std::make_unique<ScriptedWebView::Engine>(view);
}

ScriptedWebView& ScriptedWebViewHost::last() const {
  if (views_.empty()) throw std::logic_error("no web view was opened");
  return *views_.back();
}

std::size_t ScriptedWebViewHost::openViews() const {
  std::size_t n = 0;
  for (const auto& v : views_) n += v->closed() ? 0 : 1;
  return n;
}

}  // namespace vorn::platform::testing
