// A capture through ser2net on loopback against the time the same run needs on the adapter's
// wire: the simulator paced like the real line (its pseudo-terminal server in a thread of this
// program), the real ser2net serving that pseudo-terminal over RFC 2217 on 127.0.0.1, and the
// link connected once to rfc2217://127.0.0.1:PORT. Each run is what krvctl capture sends after
// connecting: memory length, trigger, TG, the notices, the block, HL. The wire time is the
// sampling plus every byte of the run, both ways, at 115200 baud 8N1.
// Counters: wire_s, measured_s, ratio (take the median of the repetitions).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/link/adapter_link.h"
#include "platform/core/cause.h"
#include "platform/core/msgbox.h"
#include "platform/core/serial.h"
#include "sim/pty_server.h"
#include "sim/simulator.h"
#include "sim/wire.h"
#include "tests/support/loopback.h"
#include "tests/support/temp_root.h"

extern char** environ;

namespace {

using namespace krv::sim;

// ser2net serving `tty` with a telnet(rfc2217) accepter on 127.0.0.1:`port`, until destroyed;
// configured as dist/ser2net/krv.yaml is, without the wait for more bytes after each.
class Ser2net {
 public:
  Ser2net(const std::filesystem::path& folder, const std::string& tty, int port) {
    const std::string config = (folder / "krv.yaml").string();
    std::ofstream(config) << "connection: &krv\n  accepter: telnet(rfc2217),tcp,127.0.0.1,"
                          << port << "\n  connector: serialdev," << tty
                          << ",115200n81,rtscts,local\n  options:\n    chardelay: false\n";
    const char* argv[] = {"/usr/sbin/ser2net", "-n", "-u", "-c", config.c_str(), nullptr};
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      m_pid = -1;
    }
  }
  ~Ser2net() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  bool started() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

void BM_CaptureThroughSer2netAgainstWireTime(benchmark::State& state) {
  const int samples = static_cast<int>(state.range(0));
  const int memoryLength = static_cast<int>(state.range(1));
  krv::test::TempRoot root;
  krv::SetCauseReporter([](const std::string&) {});
  krv::SetMessageBoxPresenter([](const krv::MessageBoxRequest&) { return IDOK; });
  Simulator sim(Model::kMx10, Pacing::kWire);
  std::size_t bytes = 0;
  sim.SetObserver([&](const Output& output) { bytes += output.answer.size() + output.command.size(); });
  auto opened = PtyServer::Open();
  if (!opened) {
    state.SkipWithError(opened.error().message().c_str());
    return;
  }
  std::unique_ptr<PtyServer> server = opened.ReleaseValue();
  std::thread serving([&] { (void)server->Serve(sim, {}, {}); });
  const int port = krv::test::FreePort();
  {
    Ser2net ser2net(root.path(), server->slavePath(), port);
    CAdapterLink link;
    const std::string url = "rfc2217://127.0.0.1:" + std::to_string(port);
    krv::SetDeviceAlias(L"NET:", url);
    AdapterModel model = 0;
    if (!ser2net.started() || !krv::test::Accepts(port, 10000) || !link.ConnectDevice(L"NET:", &model)) {
      state.SkipWithError(("cannot connect to " + url).c_str());
    } else if (!link.SetMemoryLength(memoryLength) || !link.SetTriggerSource(0)) {
      state.SkipWithError("the settings were refused");
    }
    std::vector<double> volts(static_cast<std::size_t>(samples));
    double measured = 0, wire = 0;
    for (auto _ : state) {
      bytes = 0;
      const auto start = std::chrono::steady_clock::now();
      bool ok = link.StartSampling();
      for (bool complete = false; ok && !complete;) {
        unsigned char first = 0, second = 0;
        if (link.ReadNotice(&first, &second)) complete = first == 0x02 && second == 0x03;
        ok = !link.LineClosed();
      }
      ok = ok && link.ReadSamples(0, volts.data(), static_cast<unsigned short>(samples)) &&
           link.StopSampling();
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!ok) {
        state.SkipWithError("the capture failed");
        break;
      }
      state.SetIterationTime(seconds);
      measured += seconds;
      wire += samples * 1.02e-6 + static_cast<double>(bytes) / static_cast<double>(kWireBytesPerSecond);
    }
    link.Disconnect();
    krv::SetDeviceAlias(L"NET:", {});
    const double n = static_cast<double>(state.iterations());
    state.counters["wire_s"] = wire / n;
    state.counters["measured_s"] = measured / n;
    state.counters["ratio"] = measured / wire;
  }
  server->Stop();
  serving.join();
  krv::SetMessageBoxPresenter({});
  krv::SetCauseReporter({});
}
BENCHMARK(BM_CaptureThroughSer2netAgainstWireTime)
    ->Args({1024, 0})
    ->Args({16384, 4})
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
