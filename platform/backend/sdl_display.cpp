// The SDL2 window, run on a thread of its own that does every SDL call: the program hands it a
// copy of each frame and goes on at once, and the thread presents the latest frame it has, at
// most once per refresh (frames that come faster are skipped, the last one always shows).
// Input travels the other way through the runtime's thread-safe input queue.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backend/displays.h"
#include "platform/backend/screen_picture.h"

namespace krv {
namespace {

UINT VirtualKeyFor(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<UINT>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<UINT>('0' + (key - SDLK_0));
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_DOWN:
      return VK_DOWN;
    default:
      return 0;
  }
}

class SdlWindow {
 public:
  SdlWindow(int scale, std::string title) : m_scale(scale), m_title(std::move(title)) {}

  ~SdlWindow() {
    if (!m_thread.joinable()) return;
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    SDL_Event event{};
    event.type = m_wakeEvent;
    SDL_PushEvent(&event);
    m_thread.join();
  }

  // Starts the thread and waits until it has its window or has given up (why, then).
  ErrorOr<void> Open() {
    m_thread = std::thread([this] { Run(); });
    std::unique_lock lock(m_mutex);
    m_started.wait(lock, [&] { return m_ready || m_failed; });
    if (m_failed) {
      Error error(m_error);
      lock.unlock();
      m_thread.join();
      return error;
    }
    return {};
  }

  // On the program's thread: hands over a copy of the frame and returns.
  void Submit(const Surface& screen) {
    bool wake = false;
    {
      std::lock_guard lock(m_mutex);
      m_frame.assign(screen.pixels().begin(), screen.pixels().end());
      wake = !m_framePending;
      m_framePending = true;
    }
    if (wake) {
      SDL_Event event{};
      event.type = m_wakeEvent;
      SDL_PushEvent(&event);
    }
  }

  int frameIntervalMs() const { return m_frameIntervalMs; }

 private:
  void Run() {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    auto fail = [&] {
      std::lock_guard lock(m_mutex);
      m_error = SDL_GetError();
      m_failed = true;
      m_started.notify_all();
    };
    // SIGINT and SIGTERM are the program's (end_on_signal.h), in a window as without one.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail();
    m_wakeEvent = SDL_RegisterEvents(1);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // A tap is a tap even when it is what gives the window the focus: without this SDL drops
    // a click handled within 10 ms of the focus arriving, which a busy machine makes common.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    window = SDL_CreateWindow(m_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              ui::kScreenWidth * m_scale, ui::kScreenHeight * m_scale, 0);
    // No vsync: the thread decides when to present.
    if (window) renderer = SDL_CreateRenderer(window, -1, 0);
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer) {
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  ui::kScreenWidth, ui::kScreenHeight);
    }
    if (!texture) {
      fail();
    } else {
      SDL_DisableScreenSaver();
      SDL_DisplayMode mode{};
      int display = SDL_GetWindowDisplayIndex(window);
      if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
        m_frameIntervalMs = std::max(1000 / mode.refresh_rate, 1);
      }
      {
        std::lock_guard lock(m_mutex);
        m_ready = true;
      }
      m_started.notify_all();
      Loop(renderer, texture);
      SDL_EnableScreenSaver();
    }
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    // The window is the program's only use of SDL: all of it goes (its D-Bus connection too).
    SDL_Quit();
  }

  void Loop(SDL_Renderer* renderer, SDL_Texture* texture) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextPresent = Clock::now();
    for (;;) {
      int timeout = -1;
      {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        if (m_framePending) {
          auto wait =
              std::chrono::duration_cast<std::chrono::milliseconds>(nextPresent - Clock::now());
          timeout = static_cast<int>(std::max<std::int64_t>(wait.count(), 0));
        }
      }
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, timeout)) {
        Handle(event);
        while (SDL_PollEvent(&event)) Handle(event);
      }
      if (Clock::now() < nextPresent) continue;
      {
        std::lock_guard lock(m_mutex);
        if (m_framePending) {
          m_framePending = false;
          m_shown.swap(m_frame);
        } else if (!m_exposed || m_shown.empty()) {
          continue;  // an uncovered window shows the last frame again
        }
      }
      m_exposed = false;
      SDL_UpdateTexture(texture, nullptr, m_shown.data(),
                        ui::kScreenWidth * static_cast<int>(sizeof(Pixel)));
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
      nextPresent = Clock::now() + std::chrono::milliseconds(m_frameIntervalMs);
    }
  }

  POINT ScreenPoint(int x, int y) const { return {x / m_scale, y / m_scale}; }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) {
          ui::QueueInput({event.type == SDL_MOUSEBUTTONDOWN ? ui::InputKind::kStylusDown
                                                            : ui::InputKind::kStylusUp,
                          ScreenPoint(event.button.x, event.button.y), 0});
        }
        break;
      case SDL_MOUSEMOTION:
        if (event.motion.state & SDL_BUTTON_LMASK) {
          ui::QueueInput(
              {ui::InputKind::kStylusMove, ScreenPoint(event.motion.x, event.motion.y), 0});
        }
        break;
      case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_F12 || event.key.keysym.sym == SDLK_PRINTSCREEN) {
          if (!event.key.repeat) SavePicture((event.key.keysym.mod & KMOD_SHIFT) ? m_scale : 1);
          break;
        }
        [[fallthrough]];
      case SDL_KEYUP:
        if (UINT vk = VirtualKeyFor(event.key.keysym.sym)) {
          ui::QueueInput(
              {event.type == SDL_KEYDOWN ? ui::InputKind::kKeyDown : ui::InputKind::kKeyUp, POINT{},
               vk});
        }
        break;
      case SDL_QUIT:
        ui::QueueInput({ui::InputKind::kClose, POINT{}, 0});
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) m_exposed = true;
        break;
      default:
        break;
    }
  }

  // The screenshot key: the newest frame, the one about to show if it has not yet.
  void SavePicture(int scale) {
    Surface screen(ui::kScreenWidth, ui::kScreenHeight);
    bool shown = false;
    {
      std::lock_guard lock(m_mutex);
      const std::vector<Pixel>& frame = m_framePending ? m_frame : m_shown;
      if (frame.size() == screen.pixels().size()) {
        std::copy(frame.begin(), frame.end(), screen.pixels().begin());
        shown = true;
      }
    }
    ErrorOr<std::filesystem::path> saved =
        shown ? SaveScreenPicture(screen, scale, PicturesFolder(), m_title)
              : Error("nothing is shown yet");
    if (saved) {
      std::fprintf(stderr, "%s: screen saved as %s (%dx%d)\n", m_title.c_str(), saved->c_str(),
                   screen.width() * scale, screen.height() * scale);
    } else {
      std::fprintf(stderr, "%s: cannot save the screen: %s\n", m_title.c_str(),
                   saved.error().message().c_str());
    }
    std::fflush(stderr);
  }

  const int m_scale;
  const std::string m_title;
  std::thread m_thread;
  std::mutex m_mutex;  // guards everything below
  std::condition_variable m_started;
  bool m_ready = false;
  bool m_failed = false;
  bool m_stopping = false;
  std::string m_error;
  std::vector<Pixel> m_frame;
  bool m_framePending = false;
  Uint32 m_wakeEvent = 0;
  bool m_exposed = false;    // the display thread's own
  std::vector<Pixel> m_shown;  // the display thread's own: the frame on the screen
  int m_frameIntervalMs = 16;
};

}  // namespace

ErrorOr<std::unique_ptr<ui::Display>> MakeSdlDisplay(int scale, const std::string& title) {
  auto window = std::make_shared<SdlWindow>(scale, title);
  TRY(window->Open());
  return std::make_unique<ui::Display>(ui::Display{
      .name = "sdl",
      .present = [window](const Surface& screen) { window->Submit(screen); },
      .pollInput = {},
      .waitInput = {},
      .wake = {},
      .frameIntervalMs = window->frameIntervalMs(),
  });
}

}  // namespace krv
