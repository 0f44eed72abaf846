// krvctl capture against the simulator paced like the real line (krvsim --wire real: its
// pseudo-terminal server in a thread of this program), against the time the same run needs on
// the wire: the sampling itself plus every byte of the run at 115200 baud 8N1 (10 bits a byte),
// the adapter's answers and the commands before them, since each command waits for its answer.
// Counters: wire_s, measured_s, ratio; adapter_ratio leaves the commands' bytes out.
//
// The same capture as a whole process (fork, exec, loading, the run), measured in turn with the
// run inside this program, so their difference is the program's start; and krvctl --version
// against /bin/true, each run in turn so that a load on the machine falls on both.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/device_link.h"
#include "platform/core/driver_entry.h"
#include "sim/pty_server.h"
#include "sim/simulator.h"
#include "sim/wire.h"
#include "tests/support/temp_root.h"
#include "tools/krvctl/krvctl.h"

extern char** environ;

namespace {

using namespace krv::sim;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A KRV-MX10 paced like the real line on COM5: in a fresh KRV_ROOT, served from a thread.
class PacedAdapter {
 public:
  PacedAdapter() : m_sim(Model::kMx10, Pacing::kWire) {
    m_sim.SetObserver([this](const Output& output) {
      m_adapterBytes += output.answer.size();
      m_hostBytes += output.command.size();
    });
  }
  ~PacedAdapter() {
    if (!m_server) return;
    m_server->Stop();
    m_serving.join();
  }

  // The reason when it cannot be served.
  std::string Start() {
    auto opened = PtyServer::Open();
    if (!opened) return opened.error().message();
    m_server = opened.ReleaseValue();
    auto entry = krv::DriverEntry::Register(PnpId(Model::kMx10), 5,
                                            krv::DriverEntry::Server::kThisProcess);
    if (!entry) return entry.error().message();
    m_entry = entry.ReleaseValue();
    auto link = krv::DeviceLink::Create(5, m_server->slavePath());
    if (!link) return link.error().message();
    m_link = link.ReleaseValue();
    m_serving = std::thread([this] { (void)m_server->Serve(m_sim, {}, {}); });
    return "";
  }

  void Reset() { m_adapterBytes = m_hostBytes = 0; }
  // The run since Reset on the wire: the sampling and every byte; or the adapter's bytes alone.
  double WireSeconds(int samples, bool withCommands) const {
    const double bytes = static_cast<double>(m_adapterBytes + (withCommands ? m_hostBytes : 0));
    return samples * 1.02e-6 + bytes / static_cast<double>(kWireBytesPerSecond);
  }
  const std::filesystem::path& root() const { return m_root.path(); }

 private:
  krv::test::TempRoot m_root;
  Simulator m_sim;
  std::size_t m_adapterBytes = 0, m_hostBytes = 0;
  std::unique_ptr<PtyServer> m_server;
  std::unique_ptr<krv::DriverEntry> m_entry;
  std::unique_ptr<krv::DeviceLink> m_link;
  std::thread m_serving;
};

// Runs `argv` as a process with stdout and stderr on /dev/null: its exit status, -1 when it
// could not be started or ended by a signal.
int RunProcess(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void BM_CaptureAgainstWireTime(benchmark::State& state) {
  const int samples = static_cast<int>(state.range(0));
  PacedAdapter adapter;
  if (std::string why = adapter.Start(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::string csv = (adapter.root() / "capture.csv").string();
  const std::vector<std::string> args = {
      "krvctl", "capture", "--samples", std::to_string(samples), "--csv", csv};
  double measured = 0, wire = 0, adapterWire = 0;
  for (auto _ : state) {
    std::ostringstream out, err;
    adapter.Reset();
    auto start = Clock::now();
    int code = krv::krvctl::Run(args, out, err);
    double seconds = SecondsSince(start);
    if (code != 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
    state.SetIterationTime(seconds);
    measured += seconds;
    wire += adapter.WireSeconds(samples, true);
    adapterWire += adapter.WireSeconds(samples, false);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["wire_s"] = wire / n;
  state.counters["measured_s"] = measured / n;
  state.counters["ratio"] = measured / wire;
  state.counters["adapter_ratio"] = measured / adapterWire;
}
BENCHMARK(BM_CaptureAgainstWireTime)
    ->Arg(1024)
    ->Arg(16384)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Counters: wire_s; process_s and ratio, the whole process against the wire; in_process_s and
// in_process_ratio, the same run inside this program; start_s, the difference.
void BM_CaptureProcessAgainstWireTime(benchmark::State& state) {
  const int samples = static_cast<int>(state.range(0));
  PacedAdapter adapter;
  if (std::string why = adapter.Start(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::string csv = (adapter.root() / "capture.csv").string();
  const std::vector<std::string> args = {
      KRVCTL_PATH, "capture", "--samples", std::to_string(samples), "--csv", csv};
  double process = 0, inProcess = 0, wire = 0;
  for (auto _ : state) {
    adapter.Reset();
    auto start = Clock::now();
    if (RunProcess(args) != 0) {
      state.SkipWithError("krvctl capture failed");
      break;
    }
    const double seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    process += seconds;
    wire += adapter.WireSeconds(samples, true);

    std::ostringstream out, err;
    start = Clock::now();
    if (krv::krvctl::Run(args, out, err) != 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
    inProcess += SecondsSince(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["wire_s"] = wire / n;
  state.counters["process_s"] = process / n;
  state.counters["in_process_s"] = inProcess / n;
  state.counters["start_s"] = (process - inProcess) / n;
  state.counters["ratio"] = process / wire;
  // Both runs move the same bytes.
  state.counters["in_process_ratio"] = inProcess / wire;
}
BENCHMARK(BM_CaptureProcessAgainstWireTime)
    ->Arg(1024)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// Counters: true_s, krvctl_s and ratio.
void BM_VersionAgainstTrue(benchmark::State& state) {
  const std::vector<std::string> version = {KRVCTL_PATH, "--version"};
  const std::vector<std::string> truth = {"/bin/true"};
  double krvctl = 0, reference = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    if (RunProcess(truth) != 0) {
      state.SkipWithError("/bin/true failed");
      break;
    }
    reference += SecondsSince(start);
    start = Clock::now();
    if (RunProcess(version) != 0) {
      state.SkipWithError("krvctl --version failed");
      break;
    }
    const double seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    krvctl += seconds;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["true_s"] = reference / n;
  state.counters["krvctl_s"] = krvctl / n;
  state.counters["ratio"] = krvctl / reference;
}
BENCHMARK(BM_VersionAgainstTrue)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
