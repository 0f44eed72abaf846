// The adapter: one protocol engine for all three models. It takes the bytes the host sends,
// keeps the adapter's settings, runs block acquisitions on simulated time and produces every
// answer and notice with the moment it is sent. It knows nothing of wires or pacing (see
// simulator.h) and never blocks: time only passes when a caller says so.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/clock.h"
#include "sim/framer.h"
#include "sim/model.h"
#include "sim/signal.h"

namespace krv::sim {

// A refused command is answered 0x00 followed by one of these.
enum class Refusal : std::uint8_t {
  kUnknownCommand = 0x01,   // no such command, or a garbled line
  kBadArgument = 0x02,      // known command, argument out of range or malformed
  kNotOnModel = 0x03,       // the model lacks the function (A/D on KRV-AO10, D/A on KRV-AI10)
  kBusy = 0x04,             // an acquisition is armed or filling
  kPortMode = 0x05,         // the port's mode does not allow it
  kNoTriggerSource = 0x06,  // "TE" while the trigger source is 0
};

enum class RunState { kIdle, kArmed, kFilling, kComplete };

// Inputs that the outside world drives.
enum class Input {
  kExternalTrigger,  // the external trigger pin
  kComparator,       // true while CP+ > CP-
  kPortA,            // the level outside each GPIO pin (pulled up: high by default)
  kPortB,
  kPortC,
  kPortD,
};

// Notices of a run: armed and waiting, filling started, memory complete.
inline constexpr std::array<std::uint8_t, 2> kNoticeArmed = {0x02, 0x01};
inline constexpr std::array<std::uint8_t, 2> kNoticeFilling = {0x02, 0x02};
inline constexpr std::array<std::uint8_t, 2> kNoticeComplete = {0x02, 0x03};

inline constexpr int kMaxSamples = 16384;

// One thing the adapter sends: the answer to one command (possibly empty, as for "RS") or a
// notice of a run.
struct Output {
  Millis at = 0;
  // The command's letters and digit as the fault targets name it ("QU", "TS3", "DB1", "BB0");
  // "?" for a line that is no command; "notice" for a notice.
  std::string name;
  std::vector<std::uint8_t> command;  // as received, CR included; empty for a notice
  std::vector<std::uint8_t> answer;
  bool IsNotice() const { return command.empty(); }
};

// The adapter's own state: what "RS" resets.
struct AdapterState {
  int remoteMode = 0;
  int inputMode = 0;       // 0 single-ended, 1 pseudo-differential
  int periodMantissa = 1;  // the digit sent: 1, 2 or 5 (1.02, 2.04, 5.1)
  int periodDecade = 0;    // 0..2
  int periodUnit = 0;      // 0 us, 1 ms
  int memoryLength = 0;    // 0..5
  int triggerSource = 0;   // 0..6
  RunState run = RunState::kIdle;
  std::array<std::uint16_t, 2> dac = {0, 0};
  std::array<int, 4> portMode = {0, 0, 0, 0};  // 0 input, 1 open drain, 2 push-pull, 3 A/D
  std::array<bool, 4> portOutput = {false, false, false, false};
};

// 1024, 2048, 4096, 8192, 16384, 16384 for memory length 0..5.
int SampleCount(int memoryLength);
// The sampling period in nanoseconds for the given settings.
std::int64_t PeriodNanos(const AdapterState& state);

class Engine {
 public:
  explicit Engine(Model model, std::uint64_t seed = 1);

  Model model() const { return m_model; }
  const AdapterState& state() const { return m_state; }

  // Bytes from the host that arrived at `now`. Answers and notices go to `out` in order.
  void Receive(std::span<const std::uint8_t> bytes, Millis now, std::vector<Output>& out);
  // Lets time run up to `now`: inputs change, triggers fire, memories fill.
  void AdvanceTo(Millis now, std::vector<Output>& out);
  // The next moment something happens by itself; nullopt when nothing will.
  std::optional<Millis> NextEvent() const;
  // Power-on: the state of a fresh adapter, the memories cleared, half a command forgotten.
  void PowerOn();

  // The outside world. Signals and levels are not adapter state: "RS" keeps them.
  void SetSignal(int channel, const Signal& signal) { m_signals[channel] = signal; }
  const Signal& signal(int channel) const { return m_signals[channel]; }
  void SetPortAVoltage(const Signal& signal) { m_portASignal = signal; }
  const Signal& portAVoltage() const { return m_portASignal; }
  // The input takes `level` at `at`; false when too many changes are already waiting.
  bool ScheduleInput(Input input, bool level, Millis at);
  bool InputLevel(Input input) const;
  // Wires GPIO `port`'s pin to `from`'s output (nullopt undoes it); an input port then reads
  // the other port's driven level.
  void LoopGpio(int port, std::optional<int> from) { m_gpioLoop[port] = from; }
  // Every time a run is armed, the input of its trigger source makes the matching edge
  // `delay` ms later (nullopt: only scheduled inputs trigger).
  void SetAutoTrigger(std::optional<Millis> delay) { m_autoTrigger = delay; }

  // The sample memory of one channel (all 16384 places).
  std::span<const std::uint16_t> memory(int channel) const { return m_memory[channel]; }
  // The level QP reads on `port` at `now`.
  bool PinLevel(int port, Millis now);
  // How long filling the memory takes with the current settings.
  Millis FillDuration() const;

 private:
  struct Change {
    Input input;
    bool level;
    bool automatic;  // made by the auto trigger; dropped when its run ends
  };
  struct Levels {
    bool ext, comparator, portB;
    bool operator==(const Levels&) const = default;
  };

  // A command line as its handler sees it: the text without its CR, when it came, and where
  // notices it causes go.
  struct Request {
    std::string_view text;
    Millis now;
    std::vector<Output>& notices;
  };
  struct Command;
  static const Command kCommands[];

  void Execute(const CommandFramer::Frame& frame, Millis now, std::vector<Output>& out);
  std::vector<std::uint8_t> Answer(std::string& name, std::span<const std::uint8_t> line,
                                   Millis now, std::vector<Output>& notices);
  std::vector<std::uint8_t> Reset(const Request& r);
  std::vector<std::uint8_t> Identify(const Request& r);
  std::vector<std::uint8_t> SetRemoteMode(const Request& r);
  std::vector<std::uint8_t> Arm(const Request& r);
  std::vector<std::uint8_t> Halt(const Request& r);
  std::vector<std::uint8_t> ReadBlock(const Request& r);
  std::vector<std::uint8_t> ChangeSetting(const Request& r);
  std::vector<std::uint8_t> ReadConverter(const Request& r);
  std::vector<std::uint8_t> ReadPin(const Request& r);
  std::vector<std::uint8_t> SetPort(const Request& r);
  std::vector<std::uint8_t> RefuseShortDa(const Request& r);
  std::vector<std::uint8_t> Setting(std::string_view mnemonic, int digit);
  std::vector<std::uint8_t> Start(bool external, Millis now, std::vector<Output>& notices);
  std::vector<std::uint8_t> Gpio(char letter, std::string_view text);
  std::vector<std::uint8_t> WriteDa(std::span<const std::uint8_t> frame);

  void SetInput(Input input, bool level);
  Levels CurrentLevels();
  void CheckTrigger(Millis at, std::vector<Output>& out);
  bool DrivenLevel(int port, bool pull) const;
  void StartFilling(Millis at, std::vector<Output>& out);
  void CompleteFilling(std::vector<Output>& out);
  void DropAutomaticChanges();
  double Seconds(Millis at) const { return static_cast<double>(at) / 1000.0; }
  // A single reading converts somewhere within the millisecond `now`; on whole milliseconds
  // alone, a signal whose frequency divides 1 kHz would always read the same point.
  double ReadingSeconds(Millis now);

  Model m_model;
  Rng m_rng;
  AdapterState m_state;
  CommandFramer m_framer;
  Millis m_now = 0;

  std::array<Signal, 2> m_signals;
  Signal m_portASignal;
  bool m_ext = false;
  bool m_comparator = false;
  std::array<bool, 4> m_portExternal = {true, true, true, true};
  std::array<std::optional<int>, 4> m_gpioLoop;
  std::optional<Millis> m_autoTrigger;
  std::multimap<Millis, Change> m_changes;
  Levels m_levels{};

  Millis m_fillStart = 0;
  Millis m_fillEnd = 0;
  int m_fillCount = 0;
  std::array<std::vector<std::uint16_t>, 2> m_memory;
};

}  // namespace krv::sim
