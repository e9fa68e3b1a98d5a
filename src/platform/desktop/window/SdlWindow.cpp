/*
 * Shows the stage in an SDL window and feeds the window's events back into the stage. The
 * constructor settles one scale, and everything crosses it afterwards: frames are stretched from
 * stage to window pixels, while pointer positions and new window sizes are divided by it on the
 * way back. Events are drained through pumpEvents on the loop's enter-frame notice, and frames
 * reach the screen through present, called by the base class after rendering or from here when the
 * window is exposed. The video subsystem is started before any window exists and released after
 * the window is destroyed.
 */
#include "platform/desktop/window/SdlWindow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "platform/desktop/window/SdlKeys.h"
#include "platform/log/DebugConsole.h"
#include "platform/loop/Loop.h"

namespace vorn::platform::desktop {

struct SdlWindow::Impl {
  SDL_Window* window = nullptr;
  SDL_Cursor* arrow = nullptr;
  SDL_Cursor* hand = nullptr;
  // Which cursor is set now, so that SDL is called only when it has to change.
  bool handShown = false;
  double scale = 1;
  // The frame in the window's pixel format, stretched from when scaled.
  SDL_Surface* staging = nullptr;
};

namespace {

// Of the usable area a scaled window takes this much, leaving room for the
// window manager's frame and title bar, which SDL cannot measure before the
// window is shown.
constexpr double kFitShare = 0.95;

struct Placement {
  int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
  int width, height;
  double scale = 1;
};

// Chooses the window's size, position and scale from the first display's usable area. If that area
// cannot be read, or the stage fits in it, the window keeps the stage's size at scale 1 and SDL
// leaves the position to the system.
Placement placeOnScreen(int stageWidth, int stageHeight) {
  Placement p{SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, stageWidth, stageHeight, 1};
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return p;
  if (stageWidth <= usable.w && stageHeight <= usable.h) return p;
  // The tighter side decides, which keeps the proportions. For 1920 x 1080 in a usable 1366 x 768
  // the shares are about 0.676 and 0.6756; the second wins and gives a 1297 x 730 window at offset
  // 34, 19.
  p.scale = std::min(kFitShare * usable.w / stageWidth, kFitShare * usable.h / stageHeight);
  p.width = std::max(1, static_cast<int>(std::lround(stageWidth * p.scale)));
  p.height = std::max(1, static_cast<int>(std::lround(stageHeight * p.scale)));
  p.x = usable.x + (usable.w - p.width) / 2;
  p.y = usable.y + (usable.h - p.height) / 2;
  return p;
}

}  // namespace

SdlWindow::SdlWindow(std::shared_ptr<Stage> stage, Options options)
    : Presenter(std::move(stage)), impl_(std::make_unique<Impl>()) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(std::string("cannot start the video system: ") + SDL_GetError());
  Uint32 flags = SDL_WINDOW_SHOWN | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
  const Placement at = placeOnScreen(this->stage().stageWidth(), this->stage().stageHeight());
  impl_->scale = at.scale;
  impl_->window = SDL_CreateWindow(options.title.c_str(), at.x, at.y, at.width, at.height, flags);
  if (impl_->window && at.scale < 1)
    DebugConsole::write("SdlWindow: the " + std::to_string(this->stage().stageWidth()) + " x " +
                        std::to_string(this->stage().stageHeight()) + " screen is shown at " +
                        std::to_string(static_cast<int>(std::lround(at.scale * 100))) + " % to fit this display");
  if (!impl_->window) {
    // The reason is copied before the subsystem is shut down, as later SDL calls may replace it.
    // The destructor does not run when a constructor throws, so the shutdown has to happen here.
    std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("cannot open a window: " + why);
  }
  impl_->arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  impl_->hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  SDL_StartTextInput();
  // The highest priority lets input reach the stage before the frame's other listeners run.
  // Without a current loop, the owner has to call pumpEvents itself.
  if (Loop* loop = Loop::currentOrNull())
    pump_ = loop->frames().listen(Event::ENTER_FRAME, [this](Event&) { pumpEvents(); }, false, INT_MAX);
}

SdlWindow::~SdlWindow() {
  // Stops event handling first, because the listener uses the window and cursors released below.
  pump_.reset();
  if (impl_->staging) SDL_FreeSurface(impl_->staging);
  if (impl_->hand) SDL_FreeCursor(impl_->hand);
  if (impl_->arrow) SDL_FreeCursor(impl_->arrow);
  SDL_DestroyWindow(impl_->window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::uint32_t SdlWindow::windowId() const { return SDL_GetWindowID(impl_->window); }
double SdlWindow::scale() const { return impl_->scale; }

SdlWindow::NativeWindow SdlWindow::nativeWindow() const {
  NativeWindow n;
  SDL_GetWindowPosition(impl_->window, &n.x, &n.y);
  SDL_SysWMinfo info;
  // SDL requires the caller to fill in the version before asking; without it the query fails and
  // the X11 id stays 0.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(impl_->window, &info) && info.subsystem == SDL_SYSWM_X11)
    n.x11Window = static_cast<std::uint64_t>(info.info.x11.window);
  return n;
}

void SdlWindow::present(const Frame& frame) {
  // Fetched anew for every frame because a resize invalidates the old surface. It belongs to the
  // window and must not be freed here.
  SDL_Surface* surface = SDL_GetWindowSurface(impl_->window);
  if (!surface) {
    DebugConsole::write(std::string("SdlWindow: no window surface: ") + SDL_GetError());
    return;
  }
  if (impl_->scale < 1 && frame.width() > 0 && frame.height() > 0) {
    presentScaled(frame, surface);
    return;
  }
  // Frame and window can differ in size for a moment around a resize, so only the part they share
  // is copied.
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

// Works in two steps, since SDL's stretching wants both surfaces in one pixel format: the frame is
// converted into the staging surface at full size, then stretched over the whole window.
void SdlWindow::presentScaled(const Frame& frame, SDL_Surface* surface) {
  SDL_Surface*& staging = impl_->staging;
  // The staging surface is kept between frames and made again only when the frame's size or the
  // window's format changes. A failed allocation leaves it null, so the next frame tries again.
  if (!staging || staging->w != frame.width() || staging->h != frame.height() ||
      staging->format->format != surface->format->format) {
    if (staging) SDL_FreeSurface(staging);
    staging = SDL_CreateRGBSurfaceWithFormat(0, frame.width(), frame.height(), 32, surface->format->format);
    if (!staging) {
      DebugConsole::write(std::string("SdlWindow: no room for the scaled frame: ") + SDL_GetError());
      return;
    }
  }
  SDL_LockSurface(staging);
  SDL_ConvertPixels(frame.width(), frame.height(), SDL_PIXELFORMAT_ARGB8888, frame.data(), frame.strideBytes(),
                    staging->format->format, staging->pixels, staging->pitch);
  SDL_UnlockSurface(staging);
  SDL_Rect to{0, 0, surface->w, surface->h};
  // Linear filtering for 32-bit windows (the usual case); others get the
  // nearest pixel, which SDL can stretch into any format.
  if (surface->format->BytesPerPixel != 4 || SDL_SoftStretchLinear(staging, nullptr, surface, &to) != 0)
    SDL_BlitScaled(staging, nullptr, surface, &to);
  SDL_UpdateWindowSurface(impl_->window);
}

void SdlWindow::pumpEvents() {
  Uint32 id = windowId();
  SDL_Event e;
  bool pointerMoved = false;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        if (onClose_)
          onClose_();
        else if (Loop* loop = Loop::currentOrNull())
          loop->stop();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != id) break;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          // Event sizes are window pixels. At scale 0.5 a window 600 wide gives a stage 1200 wide;
          // the scale itself stays as it was chosen at opening.
          stage().setSize(static_cast<int>(std::lround(e.window.data1 / impl_->scale)),
                          static_cast<int>(std::lround(e.window.data2 / impl_->scale)));
        } else if (e.window.event == SDL_WINDOWEVENT_MOVED) {
          if (onMove_) onMove_();
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED && frame().width() > 0) {
          // The uncovered window gets the last frame again without rendering, as the stage need
          // not have changed. Before the first frame there is nothing to show.
          present(frame());
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          if (onClose_)
            onClose_();
          else if (Loop* loop = Loop::currentOrNull())
            loop->stop();
        }
        break;
      case SDL_KEYDOWN:
        // Keyboard events may carry window id 0 when no window has the focus; these are accepted,
        // while those of other windows are dropped.
        if (e.key.windowID != id && e.key.windowID != 0) break;
        // Code 0 means the runtime has no such key, and the event is dropped.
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
        pointerDown(e.button.x / impl_->scale, e.button.y / impl_->scale);
        pointerMoved = true;
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.windowID != id || e.button.button != SDL_BUTTON_LEFT) break;
        pointerUp(e.button.x / impl_->scale, e.button.y / impl_->scale);
        pointerMoved = true;
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.windowID != id) break;
        pointerMove(e.motion.x / impl_->scale, e.motion.y / impl_->scale);
        pointerMoved = true;
        break;
      default:
        break;
    }
  }
  // The cursor is settled once after the queue is empty, so a burst of motion events costs a
  // single check against the final pointer position.
  if (pointerMoved) {
    bool hand = stage().wantsHandCursor();
    if (hand != impl_->handShown) {
      SDL_SetCursor(hand ? impl_->hand : impl_->arrow);
      impl_->handShown = hand;
    }
  }
}

}  // namespace vorn::platform::desktop
