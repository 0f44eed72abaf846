// The A/D page's costs:
// - one AddSample on the page's real graph area (198 x 124), against memcpy of the bytes one
//   frame moves in its five block copies (shift, trace, composite, OR, screen), in the same run;
// - a whole 16384-sample run of the page (start, the simulated adapter answering at once on the
//   virtual clock, the block read, its playback with a drain after every sample, the stop),
//   headless and in the SDL window (run under xvfb-run for the latter);
// - the same run served to one browser viewer on the loopback address (bytes sent, the
//   process's processor time against the headless run's: counter process_cpu_s);
// - the whole program's peak memory around such a run: KRVMX10 itself, started, its A/D page
//   opened and a 16384-sample run played back (counters peak_rss_MiB and run_growth_MiB).
//
// The ratios and the seconds per run are printed after the table.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/ad/ad_resource.h"
#include "app/ad/sampling_dlg.h"
#include "app/ad/wave_graph.h"
#include "app/res/app_resources.h"
#include "app/res/resource.h"
#include "app/shell/krvmx10.h"
#include "app/shell/pages.h"
#include "platform/backend/displays.h"
#include "platform/backend/test_driver.h"
#include "platform/backend/web_server.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/runtime.h"
#include "sim/inprocess_adapter.h"
#include "tests/support/temp_root.h"
#include "tests/web/web_client.h"

namespace {

constexpr int kGraphW = 198;  // the client area of the page's control 1033 on the full screen
constexpr int kGraphH = 124;
constexpr std::size_t kArea = std::size_t{kGraphW} * kGraphH * sizeof(krv::Pixel);
constexpr int kFrameCopies = 5;
constexpr int kMemoryLength16384 = 4;

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void Drain() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// The runtime with the shell on a display; every frame a drain offers is shown.
struct Runtime {
  explicit Runtime(std::unique_ptr<krv::ui::Display> shown)
      : display(std::move(shown)), ui(display.get()) {
    krv::ui::StartShell();
  }
  std::unique_ptr<krv::ui::Display> display;
  krv::ui::ScopedUi ui;
};

// KRVMX10 itself, run headless in step with the benchmark: started, the A/D page opened, the
// memory length set to 16384 on its settings page, one run played back. First, so that the
// process's peak is the program's.
void BM_ProgramPeakMemory16384(benchmark::State& state) {
  krv::test::TempRoot root;
  krv::ScopedVirtualClock clock(1000);
  krv::sim::InProcessAdapter adapter({.pacing = krv::sim::Pacing::kInstant});
  adapter.SetSignal(0, krv::sim::Signal::Sine(2000, 1.0, 1.225));
  double before = 0;
  for (auto _ : state) {
    krv::ProgramDriver program(krv::WinMainEntry());
    program.RunUntilIdle();
    if (!program.Tap(IDC_AD) || !program.Tap(IDC_AD_SETTINGS) ||
        !program.PickListItem(IDC_ADSET_MEMORY, kMemoryLength16384) || !program.PressOk()) {
      state.SkipWithError("the A/D page could not be set up");
      return;
    }
    program.RunUntilIdle();
    auto* frame = static_cast<CFrameWnd*>(AfxGetApp()->m_pMainWnd);
    auto* doc = static_cast<CKRVMX10Doc*>(frame->GetActiveDocument());
    before = PeakRssMiB();
    if (!program.Tap(IDC_AD_START_STOP) ||
        !program.RunUntil([doc] { return doc->m_sampling == 0; })) {
      state.SkipWithError("the run did not end");
      return;
    }
  }
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  state.counters["run_growth_MiB"] = PeakRssMiB() - before;
}
BENCHMARK(BM_ProgramPeakMemory16384)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AddSample(benchmark::State& state) {
  Runtime runtime(krv::MakeHeadlessDisplay());
  HWND page = CreateWindowEx(0, WC_STATIC, L"", WS_POPUP | WS_VISIBLE, 0, krv::ui::kNavBarHeight,
                             240, 268, nullptr, nullptr, nullptr, nullptr);
  CStatic area;
  area.SubclassWindow(CreateWindowEx(0, WC_STATIC, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 19, 62,
                                     kGraphW + 2, kGraphH + 2, page, nullptr, nullptr, nullptr));
  {
    CWaveGraph graph(&area, 0, 0, kGraphW, kGraphH);
    graph.StartTrace(&area, 1.225);
    int i = 0;
    for (auto _ : state) {
      graph.AddSample(&area, 1.225 + std::sin(++i * 0.05));
      benchmark::ClobberMemory();
    }
  }
  area.DestroyWindow();
  DestroyWindow(page);
}
BENCHMARK(BM_AddSample)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<std::vector<unsigned char>> layers(kFrameCopies + 1,
                                                 std::vector<unsigned char>(kArea, 1));
  for (auto _ : state) {
    for (int k = 0; k < kFrameCopies; ++k)
      std::memcpy(layers[k + 1].data(), layers[k].data(), kArea);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameCopies * kArea));
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

// One whole run of a modeless A/D page on `display`, its link open on the simulated adapter.
void WholeRun(benchmark::State& state, std::unique_ptr<krv::ui::Display> display) {
  krv::test::TempRoot root;
  krv::ScopedVirtualClock clock(1000);
  krv::RegisterAppResources();
  krv::RegisterMainFormAndPages();
  Runtime runtime(std::move(display));
  krv::sim::InProcessAdapter adapter(
      {.pacing = krv::sim::Pacing::kInstant, .registerDriver = false});
  adapter.SetSignal(0, krv::sim::Signal::Sine(2000, 1.0, 1.225));
  CAdapterLink& link = theApp.m_link;
  link.m_model = ADAPTER_KRV_MX10;
  if (!link.OpenPort(adapter.DeviceName().c_str()) || !link.SetMemoryLength(kMemoryLength16384)) {
    state.SkipWithError("the simulated adapter did not answer");
    return;
  }
  CKRVMX10Doc doc;
  doc.SetModel(ADAPTER_KRV_MX10);
  doc.SetMemoryLength(kMemoryLength16384);
  {
    CSamplingDlg page(&doc, nullptr);
    page.Create(IDD_AD_SAMPLING, nullptr);
    Drain();  // the first paint makes the graph
    const auto press = MAKEWPARAM(static_cast<WORD>(IDC_AD_START_STOP), BN_CLICKED);
    const auto button = reinterpret_cast<LPARAM>(GetDlgItem(page.m_hWnd, IDC_AD_START_STOP));
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
      page.SendMessage(WM_COMMAND, press, button);  // returns when the run has ended
      Drain();
    }
    // Every thread of the process: the program's, and a display's or server's own.
    state.counters["process_cpu_s"] =
        (ProcessCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
    page.DestroyWindow();
  }
  link.ClosePort();
  const std::vector<std::string> commands = adapter.Commands();
  if (commands.size() < 4 || commands[commands.size() - 2] != "BB0\r") {
    state.SkipWithError("the run did not read its block");
  }
}

void BM_WholeRun16384Headless(benchmark::State& state) {
  WholeRun(state, krv::MakeHeadlessDisplay());
}
BENCHMARK(BM_WholeRun16384Headless)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WholeRun16384Sdl(benchmark::State& state) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  auto display = krv::MakeSdlDisplay(2, "ad_bench");
  if (!display) {
    state.SkipWithError(display.error().message().c_str());
    return;
  }
  WholeRun(state, display.ReleaseValue());
}
BENCHMARK(BM_WholeRun16384Sdl)->Unit(benchmark::kMillisecond)->Iterations(3);

// The run served to one viewer on the loopback address that reads every update (and draws
// none, so its own work stays out of the figures): bytes sent against the raw RGB frames the
// program showed and the frames a per-sample display would have shown.
void BM_WholeRun16384Web(benchmark::State& state) {
  auto started = krv::WebServer::Start({.token = "bench-token-0123456789"});
  if (!started) {
    state.SkipWithError(started.error().message().c_str());
    return;
  }
  std::shared_ptr<krv::WebServer> server = started.ReleaseValue();
  krv::test::WebViewer viewer(server->Port(), "/ws?token=bench-token-0123456789",
                              "http://127.0.0.1:" + std::to_string(server->Port()));
  if (!viewer.Connected()) {
    state.SkipWithError("the viewer could not connect");
    return;
  }
  std::thread reader([&viewer] {
    while (viewer.SkipUpdate(std::chrono::seconds(30))) {
    }
  });
  std::unique_ptr<krv::ui::Display> display = krv::MakeHeadlessDisplay();
  krv::MirrorOnWeb(*display, server);
  WholeRun(state, std::move(display));
  const krv::WebServerStats stats = server->Stats();
  server.reset();  // closes the viewer's connection once everything is out
  reader.join();
  constexpr double kRawFrame = 240.0 * 320.0 * 3.0;
  const double runs = static_cast<double>(state.iterations());
  state.counters["frames_shown"] = static_cast<double>(stats.framesSubmitted) / runs;
  state.counters["updates_sent"] = static_cast<double>(stats.updatesSent) / runs;
  state.counters["sent_KiB"] = static_cast<double>(viewer.BytesReceived()) / 1024.0 / runs;
  state.counters["raw_shown_KiB"] =
      static_cast<double>(stats.framesSubmitted) * kRawFrame / 1024.0 / runs;
  state.counters["raw_per_sample_KiB"] = 16384.0 * kRawFrame / 1024.0;
}
BENCHMARK(BM_WholeRun16384Web)->Unit(benchmark::kMillisecond)->Iterations(3);

// Run with --benchmark_repetitions=N on a busy machine: the figures then use the medians.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      m_seconds[r.run_name.function_name] = r.GetAdjustedRealTime() * Scale(r.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto has = [&](const char* name) { return m_seconds.count(name) != 0; };
    if (has("BM_AddSample") && has("BM_MemcpyFrame")) {
      const double ratio = m_seconds["BM_AddSample"] / m_seconds["BM_MemcpyFrame"];
      std::printf("\nAddSample on %d x %d / memcpy of %d x %zu bytes = %.2f (aim: at most 2)\n",
                  kGraphW, kGraphH, kFrameCopies, kArea, ratio);
      std::printf("AddSample / memcpy of one area (%zu bytes) = %.2f\n", kArea,
                  ratio * kFrameCopies);
    }
    if (has("BM_WholeRun16384Headless")) {
      std::printf("whole 16384-sample run, headless: %.3f s (aim: under 1.5 s)\n",
                  m_seconds["BM_WholeRun16384Headless"]);
    }
    if (has("BM_WholeRun16384Sdl")) {
      std::printf("whole 16384-sample run, SDL window: %.3f s", m_seconds["BM_WholeRun16384Sdl"]);
      if (has("BM_WholeRun16384Headless")) {
        std::printf(" (%.2f x headless; aim: at most 2)",
                    m_seconds["BM_WholeRun16384Sdl"] / m_seconds["BM_WholeRun16384Headless"]);
      }
      std::printf("\n");
    }
  }

 private:
  static double Scale(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond:
        return 1e-9;
      case benchmark::kMicrosecond:
        return 1e-6;
      case benchmark::kMillisecond:
        return 1e-3;
      default:
        return 1.0;
    }
  }
  std::map<std::string, double> m_seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
