// The SDL2 window. Frames go to a streaming texture and are presented without vsync, so a
// program that draws thousands of frames is never held to the refresh rate; the runtime calls
// present at most once per refresh and once more when the program waits, so the last frame
// always shows.
#include <SDL.h>

#include <algorithm>

#include "platform/backend/displays.h"
#include "platform/core/message_queue.h"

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
  ~SdlWindow() {
    if (m_texture) SDL_DestroyTexture(m_texture);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    if (m_started) {
      SDL_EnableScreenSaver();
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }

  bool Open(int scale, const std::string& title, std::string& error) {
    m_scale = scale;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error);
    m_started = true;
    m_wakeEvent = SDL_RegisterEvents(1);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                ui::kScreenWidth * scale, ui::kScreenHeight * scale, 0);
    if (!m_window) return Fail(error);
    m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    if (!m_renderer) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_renderer) return Fail(error);
    m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB888,
                                  SDL_TEXTUREACCESS_STREAMING, ui::kScreenWidth,
                                  ui::kScreenHeight);
    if (!m_texture) return Fail(error);
    SDL_DisableScreenSaver();
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(m_window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
      m_frameIntervalMs = std::max(1000 / mode.refresh_rate, 1);
    }
    return true;
  }

  void Present(const Surface& screen) {
    SDL_UpdateTexture(m_texture, nullptr, screen.pixels().data(),
                      screen.width() * static_cast<int>(sizeof(Pixel)));
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    SDL_RenderPresent(m_renderer);
  }

  void PollInput() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event);
  }

  void WaitInput(int timeoutMs) { SDL_WaitEventTimeout(nullptr, timeoutMs < 0 ? -1 : timeoutMs); }

  void Wake() {
    SDL_Event event{};
    event.type = m_wakeEvent;
    SDL_PushEvent(&event);
  }

  int frameIntervalMs() const { return m_frameIntervalMs; }

 private:
  bool Fail(std::string& error) {
    error = SDL_GetError();
    return false;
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
      case SDL_KEYUP:
        if (UINT vk = VirtualKeyFor(event.key.keysym.sym)) {
          ui::QueueInput({event.type == SDL_KEYDOWN ? ui::InputKind::kKeyDown
                                                    : ui::InputKind::kKeyUp,
                          POINT{}, vk});
        }
        break;
      case SDL_QUIT:
        // Closing the window ends the program the normal way.
        PostQuitMessage(0);
        break;
      default:
        break;
    }
  }

  int m_scale = 2;
  bool m_started = false;
  Uint32 m_wakeEvent = 0;
  int m_frameIntervalMs = 16;
  SDL_Window* m_window = nullptr;
  SDL_Renderer* m_renderer = nullptr;
  SDL_Texture* m_texture = nullptr;
};

}  // namespace

std::unique_ptr<ui::Display> MakeSdlDisplay(int scale, const std::string& title,
                                            std::string& error) {
  auto window = std::make_shared<SdlWindow>();
  if (!window->Open(scale, title, error)) return nullptr;
  return std::make_unique<ui::Display>(ui::Display{
      .name = "sdl",
      .present = [window](const Surface& screen) { window->Present(screen); },
      .pollInput = [window] { window->PollInput(); },
      .waitInput = [window](int timeoutMs) { window->WaitInput(timeoutMs); },
      .wake = [window] { window->Wake(); },
      .frameIntervalMs = window->frameIntervalMs(),
  });
}

}  // namespace krv
