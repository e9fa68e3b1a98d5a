// vornzone-webview: the launcher's embedded web view on the desktop. The
// launcher starts one per view and drives it over a socket (--channel-fd)
// with the line protocol of platform/desktop/WebViewProtocol.h; the helper
// ends when told to, when the launcher closes its end, or on SIGTERM.
//
//   vornzone-webview --channel-fd FD [--headless [--xvfb PATH]] [--allow-scripts] [--any-network]
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BrowserWindow.h"
#include "Channel.h"
#include "XvfbServer.h"

#if defined(__SANITIZE_ADDRESS__)
// GTK and WebKit keep allocations until the process ends; under the
// sanitizer builds that must not turn every helper's exit into a failure.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

using namespace vorn::webview;

namespace {

void usage(FILE* out) {
  std::fprintf(out,
               "usage: vornzone-webview --channel-fd FD [--headless [--xvfb PATH]] [--allow-scripts] [--any-network]\n"
               "\n"
               "The launcher's web view (WebKitGTK). Started by vornzone, one process per view,\n"
               "and driven over the socket FD with one JSON object per line.\n"
               "\n"
               "  --channel-fd FD   the socket to the launcher\n"
               "  --headless        run on an X server of its own (Xvfb)\n"
               "  --xvfb PATH       the Xvfb to run (default /usr/bin/Xvfb)\n"
               "  --allow-scripts   run the scripts the launcher sends (tests)\n"
               "  --any-network     let pages reach hosts beyond the loopback\n");
}

// Set before GTK starts: the window must be an X11 one (it is placed by
// screen position), and nothing around GTK should look for a session bus,
// an accessibility bus, settings daemons or a GPU. A value the user set
// stays.
void prepareEnvironment() {
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 0);
  setenv("GTK_A11Y", "none", 0);
  setenv("GSETTINGS_BACKEND", "memory", 0);
  setenv("GIO_USE_VFS", "local", 0);
  setenv("GTK_USE_PORTAL", "0", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
}

}  // namespace

int main(int argc, char** argv) {
  int fd = -1;
  bool headless = false;
  std::string xvfb;
  BrowserOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else if (a == "--channel-fd" && i + 1 < argc) {
      char* end = nullptr;
      long v = std::strtol(argv[++i], &end, 10);
      if (!end || *end || v < 0 || v > 65535) {
        std::fprintf(stderr, "vornzone-webview: bad --channel-fd\n");
        return 64;
      }
      fd = static_cast<int>(v);
    } else if (a == "--headless") {
      headless = true;
    } else if (a == "--xvfb" && i + 1 < argc) {
      xvfb = argv[++i];
    } else if (a == "--allow-scripts") {
      options.allowScripts = true;
    } else if (a == "--any-network") {
      options.loopbackOnly = false;
    } else {
      std::fprintf(stderr, "vornzone-webview: unknown argument '%s'\n", a.c_str());
      usage(stderr);
      return 64;
    }
  }
  if (fd < 0) {
    usage(stderr);
    return 64;
  }
  // The launcher going away takes its views with it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  signal(SIGPIPE, SIG_IGN);

  // The channel comes first so that a failure to start can still be told;
  // its lines are read only once the main loop runs, when the window exists.
  std::unique_ptr<BrowserWindow> window;
  Channel channel(
      fd,
      [&window](const Protocol::Command& command) {
        if (window) window->handle(command);
      },
      [] {
        if (gtk_main_level() > 0) gtk_main_quit();
      });
  auto fatal = [&channel](const std::string& text) {
    std::fprintf(stderr, "vornzone-webview: %s\n", text.c_str());
    Protocol::HelperEvent e;
    e.kind = Protocol::HelperEvent::Kind::Fatal;
    e.text = text;
    channel.send(e);
    return 1;
  };

  XvfbServer server;
  if (headless) {
    if (xvfb.empty()) xvfb = XvfbServer::find();
    if (xvfb.empty()) return fatal("no Xvfb to run headless");
    std::string why;
    if (!server.start(xvfb, 15000, &why)) return fatal(why);
    setenv("DISPLAY", server.display().c_str(), 1);
  }
  prepareEnvironment();
  if (!gtk_init_check(&argc, &argv)) return fatal("cannot open the X display");

  window = std::make_unique<BrowserWindow>(options, channel);
  auto stop = +[](gpointer) -> gboolean {
    if (gtk_main_level() > 0) gtk_main_quit();
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGTERM, stop, nullptr);
  g_unix_signal_add(SIGINT, stop, nullptr);

  Protocol::HelperEvent ready;
  ready.kind = Protocol::HelperEvent::Kind::Ready;
  ready.protocol = Protocol::VERSION;
  channel.send(ready);
  gtk_main();
  window.reset();
  server.stop();
  return 0;
}
