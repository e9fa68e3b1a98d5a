/*
 * Drives one WebKit view in its own top-level window: launcher commands come in through handle(),
 * and GTK and WebKit signals go back over the channel as protocol events. The signal callbacks are
 * static and get the object from their data pointer. They share loading_, loadFailed_ and
 * committed_, which tell a finished load from a failed one and a load from an address change
 * inside the page. Addresses are tested both when the launcher asks for a load and when WebKit
 * asks for a navigation decision, so links followed in a page meet the same rules.
 */
#include "BrowserWindow.h"

#include <gdk/gdkx.h>

#include <cstdio>

namespace vorn::webview {

namespace {

using Kind = Protocol::HelperEvent::Kind;

// Takes what stands before the first colon, in lower case, so "HTTP:x" gives "http". Text without
// a colon gives an empty string, which matches no allowed scheme.
std::string schemeOf(const std::string& uri) {
  auto colon = uri.find(':');
  if (colon == std::string::npos) return {};
  std::string s = uri.substr(0, colon);
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

}  // namespace

// The web schemes match in any letter case, but about:blank must be written exactly so; other
// about: pages are refused.
bool BrowserWindow::allowedScheme(const std::string& uri) {
  std::string s = schemeOf(uri);
  return s == "http" || s == "https" || uri == "about:blank";
}

bool BrowserWindow::loopbackHost(const std::string& uri) {
  // This page has no host, so the tests below would turn it away.
  if (uri == "about:blank") return true;
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  // The host belongs to the parsed address and may be null, so it is copied before the unref.
  std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  g_uri_unref(parsed);
  if (g_ascii_strcasecmp(host.c_str(), "localhost") == 0) return true;
  // Only a literal IP address parses here and no name is looked up. Any name but localhost
  // therefore counts as outside, even one that would resolve to the loopback.
  GInetAddress* address = g_inet_address_new_from_string(host.c_str());
  if (!address) return false;
  bool loopback = g_inet_address_get_is_loopback(address);
  g_object_unref(address);
  return loopback;
}

BrowserWindow::BrowserWindow(BrowserOptions options, Channel& channel) : options_(options), channel_(channel) {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  if (options_.loopbackOnly) {
    // Whatever the page asks of another host goes to a proxy on the loopback
    // where nothing listens, so it fails at once and never leaves the
    // machine; loopback addresses are reached directly.
    const char* direct[] = {"localhost", "127.0.0.0/8", "::1", nullptr};
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new("http://127.0.0.1:9", direct);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  context_ = webkit_web_context_new_with_website_data_manager(data);
  // The context holds its own reference to the data manager.
  g_object_unref(data);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_spell_checking_enabled(context_, FALSE);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // No GPU on a virtual X server, and none needed for a form.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // The context can be given to a view only while it is being created, so it is passed as a
  // construction property together with the settings.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings, nullptr));
  g_object_unref(settings);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), "VornZone web view");
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(window_), 320, 240);
  // The container takes over the view, so destroying the window later destroys the view too.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // Realizing creates the underlying GDK window without showing it. place() needs that window to
  // set the transient parent before the first show.
  gtk_widget_realize(window_);

  // The handlers keep a bare pointer to this object, so it must outlive the window and view they
  // are connected to.
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(onUriChanged), this);
  // Pages get no new windows and no permissions.
  g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  g_signal_connect(view_, "permission-request",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                     webkit_permission_request_deny(request);
                     return TRUE;
                   }),
                   nullptr);
  // Connected to the window, not the view: a top-level window gets a key press before its focused
  // child, so device keys can be taken before the page sees them.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(onKeyPress), this);
  // Closing the window (a window manager's close) is the page going away;
  // the launcher hears it as the helper ending.
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     gtk_main_quit();
                     // TRUE stops GTK from destroying the window itself, so window_ is still valid
                     // when the destructor runs.
                     return TRUE;
                   }),
                   nullptr);
  // Only the view is shown here. The window stays hidden until a Place command with visible set.
  gtk_widget_show(GTK_WIDGET(view_));
}

BrowserWindow::~BrowserWindow() {
  if (window_) gtk_widget_destroy(window_);
  if (context_) g_object_unref(context_);
}

// WebKit gives null until a first address is set; callers get an empty string instead.
std::string BrowserWindow::uri() const {
  const char* u = webkit_web_view_get_uri(view_);
  return u ? u : "";
}

void BrowserWindow::handle(const Protocol::Command& c) {
  using CKind = Protocol::Command::Kind;
  switch (c.kind) {
    case CKind::Load:
      // A refused address never reaches WebKit, so the page on show stays as it is and the
      // launcher gets a LoadFailed event. With loopbackOnly set, an https address on another host
      // passes the first test and fails the second.
      if (!allowedScheme(c.url) || (options_.loopbackOnly && !loopbackHost(c.url))) {
        sendFailure(c.url, "refused: the address is not one this view may visit");
        return;
      }
      webkit_web_view_load_uri(view_, c.url.c_str());
      break;
    case CKind::Place:
      place(c);
      break;
    case CKind::Back:
      if (webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
      break;
    case CKind::Script:
      if (!options_.allowScripts) {
        std::fprintf(stderr, "vornzone-webview: refused a script (not started with --allow-scripts)\n");
        return;
      }
      // No callback is given, so the script's result and errors are dropped. The null world name
      // runs it in the page's own script world.
      webkit_web_view_evaluate_javascript(view_, c.source.c_str(), static_cast<gssize>(c.source.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
      break;
    case CKind::Close:
      // This only ends the main loop; the window is torn down by its owner after gtk_main()
      // returns.
      gtk_main_quit();
      break;
  }
}

// Ties the window to its parent when that has changed, then hides it or moves, sizes and shows it.
// The parent is handled first, so even a command that hides the window records it.
void BrowserWindow::place(const Protocol::Command& c) {
  if (c.parent != parent_) {
    parent_ = c.parent;
    GdkWindow* own = gtk_widget_get_window(window_);
    GdkDisplay* display = gdk_display_get_default();
    if (parent_ && own && GDK_IS_X11_DISPLAY(display)) {
      // Kept above the launcher's window by the window manager.
      GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(parent_));
      if (foreign) {
        gdk_window_set_transient_for(own, foreign);
        // The X hint holds the parent's window id, so this wrapper is not needed afterwards.
        g_object_unref(foreign);
      }
    }
  }
  // Position and size are ignored in a command that hides the window.
  if (!c.visible) {
    gtk_widget_hide(window_);
    return;
  }
  gtk_window_move(GTK_WINDOW(window_), c.x, c.y);
  gtk_window_resize(GTK_WINDOW(window_), c.width, c.height);
  gtk_widget_show(window_);
  // A window manager may choose its own position when a window is mapped, so the move is repeated
  // after the show.
  gtk_window_move(GTK_WINDOW(window_), c.x, c.y);
}

void BrowserWindow::sendLocation(Kind kind, const std::string& uri) {
  Protocol::HelperEvent e;
  e.kind = kind;
  e.url = uri;
  // Read at the moment of sending, so each notice carries the back state that goes with it.
  e.canGoBack = webkit_web_view_can_go_back(view_);
  channel_.send(e);
}

void BrowserWindow::sendFailure(const std::string& uri, const std::string& message) {
  Protocol::HelperEvent e;
  e.kind = Kind::LoadFailed;
  // An overlong address is dropped whole, since a shortened one would name a different page; a
  // shortened message still makes sense.
  e.url = uri.size() > Protocol::MAX_URL ? std::string() : uri;
  e.text = message.substr(0, Protocol::MAX_TEXT);
  channel_.send(e);
}

void BrowserWindow::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<BrowserWindow*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      self->loading_ = true;
      // Cleared for each new load, so an earlier failure does not hold back this load's Complete.
      self->loadFailed_ = false;
      self->sendLocation(Kind::LocationChanging, self->uri());
      break;
    case WEBKIT_LOAD_REDIRECTED:
      self->sendLocation(Kind::LocationChanging, self->uri());
      break;
    case WEBKIT_LOAD_COMMITTED:
      // Remembered so that onUriChanged does not report the same address again.
      self->committed_ = self->uri();
      self->sendLocation(Kind::LocationChange, self->committed_);
      break;
    case WEBKIT_LOAD_FINISHED:
      self->loading_ = false;
      // WebKit signals FINISHED after a failed load as well. Such a load gives LocationChanging
      // and then LoadFailed, but no Complete.
      if (!self->loadFailed_) self->sendLocation(Kind::Complete, self->uri());
      break;
  }
}

gboolean BrowserWindow::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* self = static_cast<BrowserWindow*>(data);
  // Set for the quiet errors below too, so a cancelled load sends neither LoadFailed nor Complete.
  self->loadFailed_ = true;
  // A navigation replaced by another, and one this view refused itself
  // (already reported), are no failures of the page.
  bool quiet = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
               g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  if (!quiet) self->sendFailure(uri ? uri : "", error ? error->message : "the page could not be loaded");
  // No error page: the view keeps what it showed, and its address.
  return TRUE;
}

// Returning TRUE means the decision was made here; FALSE leaves it to WebKit's default, which goes
// ahead.
gboolean BrowserWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer data) {
  auto* self = static_cast<BrowserWindow*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      // No downloads: what the view cannot show is not taken.
      WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
      self->sendFailure(webkit_uri_request_get_uri(request), "refused: not a page");
      // Ignoring the response interrupts the load, and onLoadFailed keeps quiet about that error,
      // so the launcher hears of one failure.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  // Both remaining decision types, navigation and new window, are navigation decisions, so the
  // cast holds once responses have been dealt with.
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !allowedScheme(uri) ||
      (self->options_.loopbackOnly && !loopbackHost(uri))) {
    webkit_policy_decision_ignore(decision);
    // A refused new window sends no event, as the current page simply carries on.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      self->sendFailure(uri, "refused: the address is not one this view may visit");
    return TRUE;
  }
  return FALSE;
}

void BrowserWindow::onUriChanged(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<BrowserWindow*>(data);
  // Loads report their addresses from load-changed; a change outside a load
  // is a navigation inside the page (an anchor, the history API).
  if (self->loading_ || webkit_web_view_is_loading(self->view_)) return;
  std::string now = self->uri();
  // Going from "page" to "page#a" sends one LocationChange; a further notice for "page#a" equals
  // committed_ and sends nothing.
  if (now.empty() || now == self->committed_) return;
  self->committed_ = now;
  self->sendLocation(Kind::LocationChange, now);
}

gboolean BrowserWindow::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<BrowserWindow*>(data);
  const char* key = nullptr;
  switch (event->keyval) {
    case GDK_KEY_Escape:
    case GDK_KEY_Back:
      key = "back";
      break;
    case GDK_KEY_F1:
    case GDK_KEY_Menu:
      key = "menu";
      break;
    case GDK_KEY_F3:
    case GDK_KEY_Search:
      key = "search";
      break;
    default:
      // Other keys go on to the page, so typing into a form works.
      return FALSE;
  }
  // The device keys belong to the launcher, as they do in its own window.
  Protocol::HelperEvent e;
  e.kind = Kind::Key;
  e.key = key;
  self->channel_.send(e);
  return TRUE;
}

}  // namespace vorn::webview
