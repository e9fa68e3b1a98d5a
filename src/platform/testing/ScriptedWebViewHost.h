#pragma once
// A web view host for tests on the manual loop: every view it opens is a
// ScriptedWebView that records what the launcher asked of it (loads, places,
// history steps, scripts, closing) and that the test drives as the page and
// its user would: navigations with their redirects, page completions,
// failures, steps back through the history, an engine that dies.
//
// The test is the engine: a driving call reports to the view at once (the
// test calls it from the loop thread, never from inside a call of the view).
// The host installs itself while it lives and puts back the one before.

#include <memory>
#include <string>
#include <vector>

#include "platform/web/WebViewHost.h"

namespace vorn::platform::testing {

class ScriptedWebView {
 public:
  struct Placement {
    Rectangle viewPort;
    bool visible = false;
    bool operator==(const Placement&) const = default;
  };

  // What the launcher asked for.
  const std::vector<std::string>& loads() const { return loads_; }
  const std::vector<Placement>& placements() const { return placements_; }
  // The last placement (an invisible empty one before any).
  Placement placement() const { return placements_.empty() ? Placement{} : placements_.back(); }
  int backRequests() const { return backRequests_; }
  const std::vector<std::string>& scripts() const { return scripts_; }
  bool closed() const { return sink_ == nullptr; }

  // The page's side. Each reports to the view unless it is closed.
  // A navigation to location through the given redirects, shown and
  // completed: "locationChanging" for the address and each redirect,
  // "locationChange" for the last one, "complete".
  void navigate(const std::string& location, const std::vector<std::string>& redirects = {});
  // The same without the completion (the page is still loading).
  void startNavigation(const std::string& location, const std::vector<std::string>& redirects = {});
  // The page of the current location has finished loading.
  void complete();
  // A navigation inside the page: "locationChange" alone.
  void changeInPage(const std::string& location);
  // The navigation asked for failed: the location stays.
  void failLoad(const std::string& location, const std::string& text);
  // The engine steps back to the previous history entry (the answer to a
  // back request): "locationChanging", "locationChange", "complete".
  void goBack();
  // The engine is gone; nothing is reported after it.
  void die(const std::string& text);

  // The history as the engine keeps it; the last entry is the location.
  const std::vector<std::string>& history() const { return history_; }
  std::string location() const { return history_.empty() ? std::string() : history_.back(); }
  bool canGoBack() const { return history_.size() > 1; }

 private:
  friend class ScriptedWebViewHost;
  class Engine;
  void commit(const std::string& location);
  // Where reports go: nowhere once the view is closed or the engine died.
  WebViewEngineSink* live() const { return dead_ ? nullptr : sink_; }

  WebViewEngineSink* sink_ = nullptr;
  std::vector<std::string> loads_;
  std::vector<Placement> placements_;
  std::vector<std::string> scripts_;
  std::vector<std::string> history_;
  int backRequests_ = 0;
  bool dead_ = false;
};

class ScriptedWebViewHost final : public WebViewHost {
 public:
  ScriptedWebViewHost();
  ~ScriptedWebViewHost() override;
  ScriptedWebViewHost(const ScriptedWebViewHost&) = delete;
  ScriptedWebViewHost& operator=(const ScriptedWebViewHost&) = delete;

  std::unique_ptr<WebViewEngine> open(WebViewEngineSink& sink) override;

  // Every view opened so far, in order, closed ones too.
  const std::vector<std::shared_ptr<ScriptedWebView>>& views() const { return views_; }
  // The view opened last; throws std::logic_error when none was.
  ScriptedWebView& last() const;
  std::size_t openViews() const;

 private:
  WebViewHost* previous_ = nullptr;
  std::vector<std::shared_ptr<ScriptedWebView>> views_;
};

}  // namespace vorn::platform::testing
