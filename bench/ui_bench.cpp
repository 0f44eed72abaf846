// The user-interface runtime's costs that the program pays all the time: an empty drain of the
// message queue (done after every plotted sample of an acquisition run), and a full screen frame
// drawn and shown, headless and in the SDL window (run under xvfb-run for the latter). With the
// SDL window the figure is the program's share; the window's thread presents on its own time.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/backend/displays.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/runtime.h"

namespace {

// A dialog of the pages' size, so the drain looks over a realistic number of windows.
HWND OpenPage() {
  krv::DialogTemplate page{.id = 990,
                           .caption = L"page",
                           .style = WS_POPUP | WS_CAPTION | WS_VISIBLE,
                           .rect = {0, 0, 106, 132}};
  for (int i = 0; i < 18; ++i) {
    page.items.push_back({.id = 1000 + i,
                          .className = i % 2 ? WC_STATIC : WC_BUTTON,
                          .text = L"item",
                          .style = WS_VISIBLE | (i % 2 ? SS_LEFT : BS_OWNERDRAW),
                          .rect = {(i % 3) * 35, (i / 3) * 20, 30, 14}});
  }
  krv::RegisterDialogTemplate(page);
  return CreateDialog(nullptr, MAKEINTRESOURCE(990), nullptr, nullptr);
}

void Drain() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// Every frame is shown, so the figure is the cost of one.
std::unique_ptr<krv::ui::Display> EveryFrame(std::unique_ptr<krv::ui::Display> display) {
  display->frameIntervalMs = 0;
  return display;
}

struct Runtime {
  explicit Runtime(std::unique_ptr<krv::ui::Display> shown)
      : display(EveryFrame(std::move(shown))), ui(display.get()) {
    krv::ui::StartShell();
    OpenPage();
    Drain();
  }
  std::unique_ptr<krv::ui::Display> display;
  krv::ui::ScopedUi ui;
};

void BM_EmptyDrain(benchmark::State& state) {
  Runtime runtime(krv::MakeHeadlessDisplay());
  runtime.display->frameIntervalMs = 16;  // nothing drawn: nothing to show
  MSG msg;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  }
}
BENCHMARK(BM_EmptyDrain)->Unit(benchmark::kMicrosecond);

// One full screen fill through a screen context, then the drain that shows it.
void DrawAndShowFrames(benchmark::State& state) {
  HBRUSH brushes[] = {CreateSolidBrush(RGB(0, 0, 0)), CreateSolidBrush(RGB(0, 255, 0))};
  RECT screen{0, 0, krv::ui::kScreenWidth, krv::ui::kScreenHeight};
  int frame = 0;
  for (auto _ : state) {
    HDC dc = GetDC(nullptr);
    FillRect(dc, &screen, brushes[frame++ & 1]);
    ReleaseDC(nullptr, dc);
    Drain();
  }
  for (HBRUSH b : brushes) DeleteObject(b);
}

void BM_FullScreenFrameHeadless(benchmark::State& state) {
  Runtime runtime(krv::MakeHeadlessDisplay());
  DrawAndShowFrames(state);
}
BENCHMARK(BM_FullScreenFrameHeadless)->Unit(benchmark::kMicrosecond);

void BM_FullScreenFrameSdl(benchmark::State& state) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  auto display = krv::MakeSdlDisplay(2, "ui_bench");
  if (!display) {
    state.SkipWithError(display.error().message().c_str());
    return;
  }
  Runtime runtime(display.ReleaseValue());
  DrawAndShowFrames(state);
}
BENCHMARK(BM_FullScreenFrameSdl)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
