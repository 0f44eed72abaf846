// krvctl capture against the simulator paced like the real line (krvsim --wire real: its
// pseudo-terminal server in a thread of this program), against the time the same run needs on
// the wire: the sampling itself plus every byte of the run at 115200 baud 8N1 (10 bits a byte),
// the adapter's answers and the commands before them, since each command waits for its answer.
// Counters: wire_s, measured_s, ratio; adapter_ratio leaves the commands' bytes out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "bench/bench_root.h"
#include "platform/core/device_link.h"
#include "platform/core/driver_entry.h"
#include "sim/pty_server.h"
#include "sim/simulator.h"
#include "sim/wire.h"
#include "tools/krvctl/krvctl.h"

namespace {

using namespace krv::sim;

void BM_CaptureAgainstWireTime(benchmark::State& state) {
  const int samples = static_cast<int>(state.range(0));
  krv::bench::BenchRoot root;
  Simulator sim(Model::kMx10, Pacing::kWire);
  std::size_t adapterBytes = 0, hostBytes = 0;
  sim.SetObserver([&](const Output& output) {
    adapterBytes += output.answer.size();
    hostBytes += output.command.size();
  });
  auto opened = PtyServer::Open();
  if (!opened) {
    state.SkipWithError(opened.error().message().c_str());
    return;
  }
  std::unique_ptr<PtyServer> server = opened.ReleaseValue();
  auto entry = krv::DriverEntry::Register(PnpId(Model::kMx10), 5,
                                          krv::DriverEntry::Server::kThisProcess);
  if (!entry) {
    state.SkipWithError(entry.error().message().c_str());
    return;
  }
  auto link = krv::DeviceLink::Create(5, server->slavePath());
  if (!link) {
    state.SkipWithError(link.error().message().c_str());
    return;
  }
  std::thread serving([&] { (void)server->Serve(sim, {}, {}); });
  const std::string csv = (root.path() / "capture.csv").string();
  const std::vector<std::string> args = {
      "krvctl", "capture", "--samples", std::to_string(samples), "--csv", csv};
  double measured = 0, wire = 0, adapterWire = 0;
  for (auto _ : state) {
    std::ostringstream out, err;
    adapterBytes = hostBytes = 0;
    auto start = std::chrono::steady_clock::now();
    int code = krv::krvctl::Run(args, out, err);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (code != 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
    state.SetIterationTime(seconds);
    measured += seconds;
    const double sampling = samples * 1.02e-6;
    const double bytesPerSecond = static_cast<double>(kWireBytesPerSecond);
    wire += sampling + static_cast<double>(adapterBytes + hostBytes) / bytesPerSecond;
    adapterWire += sampling + static_cast<double>(adapterBytes) / bytesPerSecond;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["wire_s"] = wire / n;
  state.counters["measured_s"] = measured / n;
  state.counters["ratio"] = measured / wire;
  state.counters["adapter_ratio"] = measured / adapterWire;
  server->Stop();
  serving.join();
}
BENCHMARK(BM_CaptureAgainstWireTime)
    ->Arg(1024)
    ->Arg(16384)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
