/*
 * Opens an SDL window for a stage, copies finished frames into it and feeds keyboard, text and
 * pointer events back to the stage. When a loop is current at construction, pumpEvents runs on
 * each ENTER_FRAME notice and empties SDL's event queue. Sizes flow from the window into the
 * stage, and an exposed window is redrawn from the last frame. The cursors, the window and SDL's
 * video system are released together in the destructor.
 */
#include "platform/desktop/SdlWindow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <climits>
#include <stdexcept>

#include "platform/desktop/SdlKeys.h"
#include "platform/log/DebugConsole.h"
#include "platform/loop/Loop.h"

namespace vorn::platform::desktop {

// handShown records which cursor was set last, so pumpEvents calls SDL_SetCursor just when the
// choice changes.
struct SdlWindow::Impl {
  SDL_Window* window = nullptr;
  SDL_Cursor* arrow = nullptr;
  SDL_Cursor* hand = nullptr;
  bool handShown = false;
};

SdlWindow::SdlWindow(std::shared_ptr<Stage> stage, Options options)
    : Presenter(std::move(stage)), impl_(std::make_unique<Impl>()) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(std::string("cannot start the video system: ") + SDL_GetError());
  Uint32 flags = SDL_WINDOW_SHOWN | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
  impl_->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   this->stage().stageWidth(), this->stage().stageHeight(), flags);
  // The destructor does not run when a constructor throws, so the video system is shut down by
  // hand here. The error text is copied first, because later SDL calls may replace it.
  if (!impl_->window) {
    std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("cannot open a window: " + why);
  }
  impl_->arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  impl_->hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  SDL_StartTextInput();
  if (Loop* loop = Loop::currentOrNull())
    pump_ = loop->frames().listen(Event::ENTER_FRAME, [this](Event&) { pumpEvents(); }, false, INT_MAX);
}

SdlWindow::~SdlWindow() {
  // The listener captured this, so it goes before the window it would use.
  pump_.reset();
  if (impl_->hand) SDL_FreeCursor(impl_->hand);
  if (impl_->arrow) SDL_FreeCursor(impl_->arrow);
  SDL_DestroyWindow(impl_->window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::uint32_t SdlWindow::windowId() const { return SDL_GetWindowID(impl_->window); }

SdlWindow::NativeWindow SdlWindow::nativeWindow() const {
  NativeWindow n;
  SDL_GetWindowPosition(impl_->window, &n.x, &n.y);
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo fails unless the version is filled in beforehand. On systems other than
  // X11, x11Window keeps its default.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(impl_->window, &info) && info.subsystem == SDL_SYSWM_X11)
    n.x11Window = static_cast<std::uint64_t>(info.info.x11.window);
  return n;
}

void SdlWindow::present(const Frame& frame) {
  // The surface is fetched anew for each frame, since SDL invalidates it when the window is
  // resized.
  SDL_Surface* surface = SDL_GetWindowSurface(impl_->window);
  if (!surface) {
    DebugConsole::write(std::string("SdlWindow: no window surface: ") + SDL_GetError());
    return;
  }
  // Frame and window sizes may differ around a resize. Just the overlap is copied, without
  // scaling: a 1920x1080 frame on a 1280x720 surface shows its top left 1280x720 pixels.
  int w = std::min(frame.width(), surface->w), h = std::min(frame.height(), surface->h);
  if (w > 0 && h > 0) {
    SDL_LockSurface(surface);
    // The stage is opaque, so premultiplied and straight colour agree.
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, frame.data(), frame.strideBytes(), surface->format->format,
                      surface->pixels, surface->pitch);
    SDL_UnlockSurface(surface);
  }
  SDL_UpdateWindowSurface(impl_->window);
}

void SdlWindow::pumpEvents() {
  Uint32 id = windowId();
  SDL_Event e;
  bool pointerMoved = false;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        // SDL also queues SDL_QUIT when its last window is asked to close, so one click can reach
        // onClose_ twice.
        if (onClose_)
          onClose_();
        else if (Loop* loop = Loop::currentOrNull())
          loop->stop();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != id) break;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          stage().setSize(e.window.data1, e.window.data2);
        } else if (e.window.event == SDL_WINDOWEVENT_MOVED) {
          if (onMove_) onMove_();
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED && frame().width() > 0) {
          present(frame());
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          if (onClose_)
            onClose_();
          else if (Loop* loop = Loop::currentOrNull())
            loop->stop();
        }
        break;
      case SDL_KEYDOWN:
        // SDL reports window 0 when no window has the keyboard focus; such keys are accepted too.
        if (e.key.windowID != id && e.key.windowID != 0) break;
        // A code of 0 means the key has no mapping, and it is dropped.
        if (std::uint32_t code = keyCodeForSdl(e.key.keysym.sym)) keyDown(code, charCodeForSdl(e.key.keysym.sym));
        break;
      case SDL_KEYUP:
        if (e.key.windowID != id && e.key.windowID != 0) break;
        if (std::uint32_t code = keyCodeForSdl(e.key.keysym.sym)) keyUp(code, charCodeForSdl(e.key.keysym.sym));
        break;
      case SDL_TEXTINPUT:
        if (e.text.windowID != id && e.text.windowID != 0) break;
        textInput(e.text.text);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.windowID != id || e.button.button != SDL_BUTTON_LEFT) break;
        pointerDown(e.button.x, e.button.y);
        pointerMoved = true;
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.windowID != id || e.button.button != SDL_BUTTON_LEFT) break;
        pointerUp(e.button.x, e.button.y);
        pointerMoved = true;
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.windowID != id) break;
        pointerMove(e.motion.x, e.motion.y);
        pointerMoved = true;
        break;
      default:
        break;
    }
  }
  // The cursor is chosen once after the queue is empty, so a burst of moves costs one lookup.
  // Presses and releases count as well, since a click may change what lies under the pointer.
  if (pointerMoved) {
    bool hand = stage().wantsHandCursor();
    if (hand != impl_->handShown) {
      SDL_SetCursor(hand ? impl_->hand : impl_->arrow);
      impl_->handShown = hand;
    }
  }
}

}  // namespace vorn::platform::desktop
