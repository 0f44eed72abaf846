// Speed of the drawing layer's hot paths, against plain memory copies and fills of the same
// number of bytes measured in the same run; the ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/gfx/image.h"

namespace {

// The benchmarks prepare what they draw with before their loops and release it afterwards, so
// setup stays out of the timing. The copy and fill benchmarks work on a Layer of one fixed size,
// and their memcpy and memset partners touch the same kBytes, which is what makes the times
// comparable. main passes a RatioReporter to the library; it gathers times by function name as
// results arrive and divides them when all runs are over, so the names in its pair table must
// match the registered functions.
constexpr int kW = 200;  // the waveform graph's area
constexpr int kH = 124;
constexpr std::size_t kBytes = std::size_t{kW} * kH * sizeof(krv::Pixel);

struct Layer {
  Layer() {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, kW, kH);
    old = SelectObject(dc, bitmap);
    // Source and target start with the same colour, and OR-ing equal pixels changes nothing (80 |
    // 80 = 80), so SRCPAINT meets the same data in every iteration.
    for (krv::Pixel& p : krv::SurfaceOf(bitmap)->pixels()) p = krv::MakePixel(80, 240, 80);
  }
  ~Layer() {
    // The bitmap has to leave the DC before it is deleted, since GDI does not delete a bitmap that
    // is still selected; hence the old object goes back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

void BitBltArea(benchmark::State& state, DWORD rop) {
  Layer source, target;
  for (auto _ : state) {
    BitBlt(target.dc, 0, 0, kW, kH, source.dc, 0, 0, rop);
    // Makes the compiler assume that memory is read here, so the pixel writes of each iteration
    // count as used.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_BitBlt_SRCCOPY(benchmark::State& state) { BitBltArea(state, SRCCOPY); }
void BM_BitBlt_SRCPAINT(benchmark::State& state) { BitBltArea(state, SRCPAINT); }

void BM_memcpy(benchmark::State& state) {
  std::vector<unsigned char> from(kBytes, 1), to(kBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_FillRect(benchmark::State& state) {
  Layer target;
  HBRUSH brush = CreateSolidBrush(RGB(230, 230, 230));
  // A RECT's right and bottom edges are exclusive, so this covers 200 x 124 = 24800 pixels,
  // exactly the kBytes reported below.
  const RECT area{0, 0, kW, kH};
  for (auto _ : state) {
    FillRect(target.dc, &area, brush);
    benchmark::ClobberMemory();
  }
  DeleteObject(brush);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_memset(benchmark::State& state) {
  std::vector<unsigned char> to(kBytes);
  for (auto _ : state) {
    // 0xE6 is 230, the value of each colour channel of the brush in BM_FillRect.
    std::memset(to.data(), 0xE6, kBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_DashedLine200(benchmark::State& state) {
  krv::Surface screen(240, 320);
  // The rectangle spans 220 - 20 = 200 by 186 - 62 = 124 pixels, the same size as kW by kH.
  HDC dc = krv::CreateSurfaceDC(screen, {20, 62}, {20, 62, 220, 186});
  HPEN pen = CreatePen(PS_DASH, 0, RGB(80, 240, 80));
  HGDIOBJ old = SelectObject(dc, pen);
  // In the default opaque background mode the gaps of a dashed pen are painted too, in this
  // colour, so the whole line is drawn and not only its dashes.
  SetBkColor(dc, RGB(0, 0, 0));
  for (auto _ : state) {
    // LineTo leaves the current position at its end point; without this reset the second iteration
    // would draw from (200, 25) to itself.
    MoveToEx(dc, 0, 25, nullptr);
    LineTo(dc, 200, 25);
    benchmark::ClobberMemory();
  }
  SelectObject(dc, old);
  DeleteObject(pen);
  DeleteDC(dc);
}

void ShortText(benchmark::State& state, int height, int weight, const wchar_t* text) {
  krv::Surface screen(240, 320);
  HDC dc = krv::CreateSurfaceDC(screen, {0, 0}, {0, 0, 240, 320});
  // A negative height asks for the character height rather than the cell height, so -10 means
  // characters 10 units high.
  HFONT font = CreateFont(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS,
                          L"ＭＳ　ゴシック");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const RECT clip{10, 200, 110, 240};
  // Counted once here, so the loop does not time wcslen.
  const UINT count = static_cast<UINT>(std::wcslen(text));
  for (auto _ : state) {
    ExtTextOut(dc, 10, 200, ETO_CLIPPED, &clip, text, count, nullptr);
    benchmark::ClobberMemory();
  }
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

void BM_Text_Caption(benchmark::State& state) { ShortText(state, -10, FW_NORMAL, L"CHANNEL 0"); }
void BM_Text_Readout(benchmark::State& state) { ShortText(state, -30, FW_BOLD, L"1.225v"); }

// The graph's area as the web display sends it after a change.
void BM_EncodePng_Graph(benchmark::State& state) {
  Layer source;
  krv::Surface& surface = *krv::SurfaceOf(source.bitmap);
  // Index y * kW + y is the pixel in column y of row y: y = 2 gives 402, row 2, column 2. Every
  // second row up to 122 gets one, 62 in all, so the encoder does not see a single flat colour.
  for (int y = 0; y < kH; y += 2) surface.pixels()[std::size_t(y) * kW + y] = 0;  // a trace
  for (auto _ : state) {
    krv::ErrorOr<std::vector<std::uint8_t>> png = krv::EncodePng(surface, surface.bounds());
    benchmark::DoNotOptimize(png->data());
  }
}

BENCHMARK(BM_memcpy);
BENCHMARK(BM_BitBlt_SRCCOPY);
BENCHMARK(BM_BitBlt_SRCPAINT);
BENCHMARK(BM_memset);
BENCHMARK(BM_FillRect);
BENCHMARK(BM_DashedLine200);
BENCHMARK(BM_Text_Caption);
BENCHMARK(BM_Text_Readout);
BENCHMARK(BM_EncodePng_Graph);

// Run with --benchmark_repetitions=N on a busy machine: the ratios then use the medians.
// Prints each drawing call's time as a multiple of its plain-memory bound.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions, the medians stand for each benchmark.
    for (const Run& r : runs) {
      // Individual repetitions pass this test as well, but the library reports the aggregates
      // after them, so the median is the value that stays in the map.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      // function_name carries no argument or aggregate suffix, so a median lands under the same
      // key as the plain run.
      m_times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_BitBlt_SRCCOPY", "BM_memcpy"},
        {"BM_BitBlt_SRCPAINT", "BM_memcpy"},
        {"BM_FillRect", "BM_memset"},
    };
    std::printf("\n%d x %d area, %zu bytes (aim: ratio at most 1.5)\n", kW, kH, kBytes);
    for (const auto& [call, bound] : pairs) {
      // A --benchmark_filter can leave out either half of a pair. Without this check, operator[]
      // would insert a zero time and the ratio would mean nothing.
      if (!m_times.count(call) || !m_times.count(bound)) continue;
      std::printf("%-20s / %-10s = %.2f\n", call, bound, m_times[call] / m_times[bound]);
    }
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  // Initialize removes the flags it knows from argv, so whatever is left for the next check is a
  // mistake by the caller.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
