// The simulator's speed: a 1024- and a 16384-sample block with the real wire pacing against the
// time the bytes need at 115200 baud 8N1, and how many commands a second the engine answers
// in-process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/serial.h"
#include "sim/inprocess_adapter.h"
#include "sim/pty_server.h"
#include "sim/simulator.h"

namespace {

using namespace krv::sim;


// Reads count bytes and throws them away. It gives up on an error, at the end of the stream or
// after 5 seconds of silence. The limit holds for each wait, not for the whole read, so a long
// block has time to arrive.
bool ReadExactly(int fd, std::size_t count) {
  std::vector<std::uint8_t> buffer(count);
  std::size_t got = 0;
  while (got < count) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    ssize_t n = read(fd, buffer.data() + got, count - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void BM_RealWireBlockReadOut(benchmark::State& state) {
  // 1024 samples make 2051 bytes, about 0.18 s on the wire; 16384 make 32771 bytes, about 2.84 s.
  const std::size_t block = 2 * static_cast<std::size_t>(state.range(0)) + 3;
  // 2N + 3 bytes x 10 bits / 115200 baud.
  const double wireSeconds = static_cast<double>(block) * 10.0 / 115200.0;
  // Both commands are four bytes long, which the write below relies on.
  const std::string length = state.range(0) == 1024 ? "ML0\r" : "ML4\r";
  Simulator sim(Model::kMx10, Pacing::kWire);
  auto opened = PtyServer::Open();
  if (!opened) {
    state.SkipWithError(opened.error().message().c_str());
    return;
  }
  std::unique_ptr<PtyServer> server = opened.ReleaseValue();
  std::thread serving([&] { (void)server->Serve(sim, {}, {}); });
  int fd = open(server->slavePath().c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  // A pseudo-terminal does not slow its bytes down to this speed; the pace comes from
  // Pacing::kWire in the simulator.
  cfsetspeed(&t, B115200);
  tcsetattr(fd, TCSANOW, &t);
  // The two-byte answer has to be read here, or it would be counted as the first bytes of the
  // first block.
  if (write(fd, length.data(), 4) != 4 || !ReadExactly(fd, 2)) state.SkipWithError("no answer");
  double total = 0;
  for (auto _ : state) {
    // The clock runs from before the request until the last byte is in, so the measured time also
    // holds the sending of the command and any delay before the answer, which wireSeconds leaves
    // out.
    auto start = std::chrono::steady_clock::now();
    if (write(fd, "BB0\r", 4) != 4 || !ReadExactly(fd, block)) {
      state.SkipWithError("the block did not arrive");
      break;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  double mean = total / static_cast<double>(state.iterations());
  state.counters["wire_s"] = wireSeconds;
  state.counters["measured_s"] = mean;
  state.counters["ratio"] = mean / wireSeconds;
  close(fd);
  // The thread uses server and sim by reference, so it must be told to stop and joined before they
  // are destroyed.
  server->Stop();
  serving.join();
}
BENCHMARK(BM_RealWireBlockReadOut)
    ->Arg(1024)
    ->Arg(16384)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A mix of the commands a session sends, with their answers read back.
const std::string kMix = std::string("RM1\rAD0\rSC2\rSK1\rSU0\rML0\rTS0\rCB2\rQP1\rGC2\rPC1\r") +
                         std::string("DB0 \x08\x00\r", 7) + "GA3\rCB3\rGA0\rHL\r";
// Has to match kMix by hand: eleven commands before DB0, DB0 itself and four after it. The items
// per second are worked out from it.
constexpr int kMixCommands = 16;

void BM_EngineCommands(benchmark::State& state) {
  Simulator sim(Model::kMx10, Pacing::kInstant);
  // Copied by the string's length, so the zero byte inside the DB0 command goes along.
  std::vector<std::uint8_t> bytes(kMix.begin(), kMix.end());
  std::vector<std::uint8_t> answers(256);
  krv::Millis now = 0;
  for (auto _ : state) {
    // Time moves on by a millisecond each pass, and the answers are read at that same moment, as
    // instant pacing allows.
    sim.Receive(bytes, ++now);
    benchmark::DoNotOptimize(sim.Read(answers, now));
  }
  state.SetItemsProcessed(state.iterations() * kMixCommands);
}
BENCHMARK(BM_EngineCommands);

// The same through CreateFile, WriteFile and ReadFile on the in-process device.
void BM_InProcessDeviceCommands(benchmark::State& state) {
  krv::ScopedVirtualClock clock;
  InProcessAdapter adapter({.pacing = Pacing::kInstant, .registerDriver = false});
  HANDLE h = CreateFile(adapter.DeviceName().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  // No interval limit and no time per byte: a read ends when its five bytes are in or after 1000
  // ms in all.
  COMMTIMEOUTS t{0, 0, 1000, 0, 1000};
  SetCommTimeouts(h, &t);
  char answer[8];
  for (auto _ : state) {
    DWORD n = 0;
    WriteFile(h, "CB2\r", 4, &n, nullptr);
    ReadFile(h, answer, 5, &n, nullptr);
    benchmark::DoNotOptimize(n);
    adapter.ClearReceived();
  }
  state.SetItemsProcessed(state.iterations());
  CloseHandle(h);
}
BENCHMARK(BM_InProcessDeviceCommands);

}  // namespace

BENCHMARK_MAIN();
