#pragma once
// The page: a WebKitGTK view in an undecorated window that the launcher
// places (over its own window, or anywhere on the helper's own X server),
// with its navigation notices turned into protocol events.
//
// What the page may do is kept small: an ephemeral session (nothing stored
// on disk), no new windows, no downloads, every permission request denied,
// no WebGL, WebAudio, media or developer tools, only http, https and
// about:blank navigations, and, unless told otherwise, no host but the
// loopback: navigations elsewhere are refused and every other request is
// sent to a proxy on the loopback that does not exist.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

#include "Channel.h"

namespace vorn::webview {

struct BrowserOptions {
  bool loopbackOnly = true;
  bool allowScripts = false;
};

class BrowserWindow {
 public:
  BrowserWindow(BrowserOptions options, Channel& channel);
  ~BrowserWindow();
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;

  void handle(const Protocol::Command& command);

  // Whether a page address may be visited at all.
  static bool allowedScheme(const std::string& uri);
  static bool loopbackHost(const std::string& uri);

 private:
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static void onUriChanged(GObject* view, GParamSpec*, gpointer self);
  static gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);

  void place(const Protocol::Command& command);
  void sendLocation(Protocol::HelperEvent::Kind kind, const std::string& uri);
  void sendFailure(const std::string& uri, const std::string& message);
  std::string uri() const;

  BrowserOptions options_;
  Channel& channel_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::uint64_t parent_ = 0;
  bool loading_ = false;
  bool loadFailed_ = false;
  std::string committed_;
};

}  // namespace vorn::webview
