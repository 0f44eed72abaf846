// The adapter link's sample-block path: converting a whole 16384-sample block from an
// in-process device that answers at once (time per sample), and the same block through a
// pseudo-terminal at full speed, against a plain read loop of the same bytes in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/link/adapter_link.h"
#include "platform/core/serial_device.h"
#include "tests/support/temp_root.h"

namespace {

constexpr int kSamples = 16384;
constexpr std::size_t kBlockSize = 2 * kSamples + 3;  // 32771

std::string SampleBlock() {
  std::string block = {'\x20', '\x80', '\x03'};
  for (int k = 0; k < kSamples; ++k) {
    // The largest value is 16383 * 3 = 49149, which fits in 16 bits, so the codes rise without
    // wrapping. Each goes out high byte first: k = 100 gives 300, sent as 0x01 0x2C.
    const auto code = static_cast<std::uint16_t>(k * 3);
    block += static_cast<char>(code >> 8);
    block += static_cast<char>(code & 0xFF);
  }
  return block;
}

// Answers every request with the block at once.
class InstantAdapter final : public krv::SerialDevice {
 public:
  // Hands out the block in pieces as large as the caller's buffer allows and returns 0 once it is
  // used up, until Write rewinds it.
  std::size_t Read(std::span<std::uint8_t> out) override {
    const std::size_t n = std::min(out.size(), Available());
    std::copy_n(m_block.begin() + static_cast<std::ptrdiff_t>(m_offset), n, out.begin());
    m_offset += n;
    return n;
  }
  std::size_t Write(std::span<const std::uint8_t> in) override {
    // The request's content is not looked at: any write starts the answer again from its first
    // byte, dropping whatever was still unread.
    m_offset = 0;
    m_answering = true;
    return in.size();
  }
  std::optional<krv::Millis> NextArrival() const override { return std::nullopt; }
  // Nothing is available before the first request; after it, the whole unread rest is.
  std::size_t Available() const override { return m_answering ? m_block.size() - m_offset : 0; }

 private:
  const std::string m_block = SampleBlock();
  std::size_t m_offset = 0;
  bool m_answering = false;
};

void BM_ReadSamplesInProcess(benchmark::State& state) {
  krv::test::TempRoot root;
  // The device must be registered under its name before OpenPort asks for it, and it is
  // unregistered only after the port is closed.
  krv::RegisterSerialDevice(L"COM9:", std::make_shared<InstantAdapter>());
  CAdapterLink link;
  if (!link.OpenPort(L"COM9:")) state.SkipWithError("cannot open the in-process device");
  link.m_memoryLength = 4;
  std::vector<double> volts(kSamples);
  for (auto _ : state) {
    if (!link.ReadSamples(0, volts.data(), kSamples)) state.SkipWithError("ReadSamples failed");
    benchmark::DoNotOptimize(volts.data());
    benchmark::ClobberMemory();
  }
  link.ClosePort();
  krv::UnregisterSerialDevice(L"COM9:");
  // The rate is samples per second over all iterations, and kInvert turns it into seconds per
  // sample: a block taking 163.84 us would show as 10 ns.
  state.counters["per_sample"] = benchmark::Counter(
      kSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadSamplesInProcess);

// A pseudo-terminal whose master plays the adapter on its own thread: every four-byte
// request is answered with the block, as fast as the pair carries it.
class PtyAdapter {
 public:
  explicit PtyAdapter(const std::filesystem::path& root) {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(m_master);
    // The slave side cannot be opened until the master has been granted and unlocked.
    unlockpt(m_master);
    char name[128] = {};
    ptsname_r(m_master, name, sizeof name);
    m_slavePath = name;
    std::filesystem::create_directories(root / "dev");
    // Gives the slave, whose real name changes from run to run, the fixed name COM8: that the
    // benchmarks open.
    std::filesystem::create_symlink(m_slavePath, root / "dev" / "COM8:");
    // Started last, because Serve uses m_master from its first step.
    m_thread = std::thread([this] { Serve(); });
  }
  ~PtyAdapter() {
    m_stop = true;
    // The thread must have ended before the master is closed, as it polls and writes that
    // descriptor. While idle it notices m_stop within one poll timeout, about 20 ms.
    m_thread.join();
    ::close(m_master);
  }
  const std::string& slave_path() const { return m_slavePath; }

 private:
  void Serve() {
    const std::string block = SampleBlock();
    std::size_t requestBytes = 0;
    while (!m_stop) {
      pollfd p{m_master, POLLIN, 0};
      // poll also returns for a hang-up, as when no slave is open; only POLLIN means that there
      // are request bytes to read.
      if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
      char request[64];
      const ssize_t n = ::read(m_master, request, sizeof request);
      if (n <= 0) continue;
      requestBytes += static_cast<std::size_t>(n);
      // Only the number of bytes counts, so a request may arrive split. Reads of 3 and 1 bytes
      // give one answer; 6 bytes give one answer and leave 2 for the next request.
      for (; requestBytes >= 4; requestBytes -= 4) {
        std::size_t sent = 0;
        while (sent < block.size() && !m_stop) {
          // The block is larger than a pseudo-terminal's buffer, so a write may take only part of
          // it; sent keeps the place.
          const ssize_t w = ::write(m_master, block.data() + sent, block.size() - sent);
          if (w > 0) sent += static_cast<std::size_t>(w);
        }
      }
    }
  }

  int m_master = -1;
  std::string m_slavePath;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The plain way: a raw slave, one write of the request, read() and poll() until the block is in.
class PlainReader {
 public:
  explicit PlainReader(const std::string& path) {
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    tcgetattr(m_fd, &t);
    // Raw mode is essential for binary data. Otherwise the terminal would act on bytes such as
    // 0x03, its usual interrupt character, and would echo the answer to the master, which would
    // count it as new requests.
    cfmakeraw(&t);
    tcsetattr(m_fd, TCSANOW, &t);
  }
  ~PlainReader() { ::close(m_fd); }
  // Sends one request and gathers exactly kBlockSize bytes, never asking for more than is missing.
  // The one-second limit applies to each wait for data, not to the whole block.
  bool ReadBlock(char* buffer) {
    if (::write(m_fd, "BB0\r", 4) != 4) return false;
    std::size_t got = 0;
    while (got < kBlockSize) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) return false;
      const ssize_t n = ::read(m_fd, buffer + got, kBlockSize - got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int m_fd = -1;
};

using Seconds = std::chrono::duration<double>;

void BM_PtyBlock(benchmark::State& state) {
  const bool viaLink = state.range(0) == 1;
  krv::test::TempRoot root;
  // Declared after root and before the readers, so the slave is closed first, then the adapter
  // stops, and the folder holding its link goes last.
  PtyAdapter adapter(root.path());
  CAdapterLink link;
  std::unique_ptr<PlainReader> plain;
  if (viaLink) {
    if (!link.OpenPort(L"COM8:")) state.SkipWithError("cannot open the pseudo-terminal");
    link.m_memoryLength = 4;
  } else {
    plain = std::make_unique<PlainReader>(adapter.slave_path());
  }
  std::vector<double> volts(kSamples);
  std::vector<char> bytes(kBlockSize);
  for (auto _ : state) {
    const bool ok = viaLink ? link.ReadSamples(0, volts.data(), kSamples) != FALSE
                            : plain->ReadBlock(bytes.data());
    if (!ok) state.SkipWithError("the block did not arrive");
  }
  link.ClosePort();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBlockSize));
}
// Much of the work happens in the adapter's thread or is spent waiting, which this thread's CPU
// time would miss; hence real time.
BENCHMARK(BM_PtyBlock)->ArgName("link")->Arg(0)->Arg(1)->UseRealTime();

// Both ways in turn within each iteration, so the ratio compares them under the same load.
void BM_PtyBlockRatio(benchmark::State& state) {
  krv::test::TempRoot root;
  PtyAdapter adapter(root.path());
  CAdapterLink link;
  if (!link.OpenPort(L"COM8:")) state.SkipWithError("cannot open the pseudo-terminal");
  link.m_memoryLength = 4;
  // Both readers keep the same slave open. This works because they run in turn and each takes its
  // whole block, leaving no bytes for the other.
  PlainReader plain(adapter.slave_path());
  std::vector<double> volts(kSamples);
  std::vector<char> bytes(kBlockSize);
  Seconds viaLink{0}, viaPlain{0};
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!link.ReadSamples(0, volts.data(), kSamples)) state.SkipWithError("link read failed");
    auto t1 = std::chrono::steady_clock::now();
    if (!plain.ReadBlock(bytes.data())) state.SkipWithError("plain read failed");
    auto t2 = std::chrono::steady_clock::now();
    viaLink += t1 - t0;
    viaPlain += t2 - t1;
  }
  link.ClosePort();
  // Total over total, so 3.0 s against 2.5 s gives 1.2. The sum is zero when no iteration ran, and
  // then the counter is left out.
  if (viaPlain.count() > 0) state.counters["link_over_plain"] = viaLink / viaPlain;
}
BENCHMARK(BM_PtyBlockRatio)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
