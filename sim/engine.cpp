/*
 * Plays the adapter's side of the serial protocol on simulated time. Received bytes first let time
 * catch up, then pass through the framer, and a complete frame is turned into one answer followed
 * by the notices it caused. A run goes from idle through armed and filling to complete, driven by
 * commands and by a time-ordered queue of input changes that AdvanceTo works through together with
 * the end of a fill. Trigger edges are found by comparing input levels with the baseline in
 * m_levels, so the steps here that change a level either check the trigger or retake that
 * baseline.
 */
#include "sim/engine.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace krv::sim {
namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::size_t kMaxPendingChanges = 4096;
constexpr std::size_t kIdentificationLength = 40;

std::vector<std::uint8_t> Accept() { return {0x00, 0x00}; }
std::vector<std::uint8_t> Refuse(Refusal why) { return {0x00, static_cast<std::uint8_t>(why)}; }

// Takes the argument of a three-character command: "TS3" gives 3, while "TS" and "TSx" give
// nullopt, which the handlers answer with kBadArgument.
std::optional<int> Digit(std::string_view text) {
  if (text.size() != 3 || !std::isdigit(static_cast<unsigned char>(text[2]))) return std::nullopt;
  return text[2] - '0';
}

// A space fails too, so a text line holding one keeps the name "?" in its Output.
bool Printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

// Lengths 4 and 5 both give 16384, which is kMaxSamples; a larger entry would run past the sample
// memories.
int SampleCount(int memoryLength) {
  static constexpr int kCounts[] = {1024, 2048, 4096, 8192, 16384, 16384};
  return memoryLength >= 0 && memoryLength <= 5 ? kCounts[memoryLength] : 0;
}

// Whole nanoseconds keep 1.02 us exact. Mantissa 5, decade 2 and unit 1 give 5100 * 100 * 1000 =
// 510,000,000 ns, or 510 ms.
std::int64_t PeriodNanos(const AdapterState& state) {
  std::int64_t nanos = state.periodMantissa == 5 ? 5100 : state.periodMantissa == 2 ? 2040 : 1020;
  for (int i = 0; i < state.periodDecade; ++i) nanos *= 10;
  return state.periodUnit == 1 ? nanos * 1000 : nanos;
}

Engine::Engine(Model model, std::uint64_t seed)
    : m_model(model),
      m_rng(seed),
      m_signals{Signal::Sine(1000.0, 1.0, 1.225), Signal::Dac(0)},
      m_portASignal(Signal::Dac(1)) {
  m_signals[0].noise = 0.004;
  m_memory[0].assign(kMaxSamples, 0);
  m_memory[1].assign(kMaxSamples, 0);
  m_levels = CurrentLevels();
}

// The clock, the GPIO loops and the changes scheduled from outside survive. Reset calls this in
// the middle of Receive, so bytes after an "RS" in the same batch meet an empty framer and default
// settings.
void Engine::PowerOn() {
  m_framer.Reset();
  m_state = AdapterState{};
  std::fill(m_memory[0].begin(), m_memory[0].end(), 0);
  std::fill(m_memory[1].begin(), m_memory[1].end(), 0);
  DropAutomaticChanges();
  m_levels = CurrentLevels();
}

// Rounds up, so a fill never ends before its last sample period is over: 1024 samples of 1020 ns
// take 1,044,480 ns, which becomes 2 ms.
Millis Engine::FillDuration() const {
  std::int64_t nanos = PeriodNanos(m_state) * SampleCount(m_state.memoryLength);
  return (nanos + 999'999) / 1'000'000;
}

void Engine::Receive(std::span<const std::uint8_t> bytes, Millis now, std::vector<Output>& out) {
  AdvanceTo(now, out);
  for (std::uint8_t byte : bytes) {
    // Uses m_now because AdvanceTo never turns the clock back: a `now` earlier than the time
    // already reached must not date an answer before earlier outputs.
    if (auto frame = m_framer.Push(byte)) Execute(*frame, m_now, out);
  }
}

// Handles one due event per pass, in time order, since each can create or remove others: an input
// change may start a fill that also ends before `now`, and the end of a fill removes automatic
// changes.
void Engine::AdvanceTo(Millis now, std::vector<Output>& out) {
  for (;;) {
    std::optional<Millis> fill;
    if (m_state.run == RunState::kFilling) fill = m_fillEnd;
    auto next = m_changes.begin();
    bool changeDue = next != m_changes.end() && next->first <= now;
    // On a tie the fill wins: with both due at 50 ms the run completes first, and an automatic
    // change still waiting is dropped instead of applied.
    if (fill && *fill <= now && (!changeDue || *fill <= next->first)) {
      m_now = std::max(m_now, *fill);
      CompleteFilling(out);
    } else if (changeDue) {
      m_now = std::max(m_now, next->first);
      // Copied because the erase below invalidates `next`.
      Change change = next->second;
      m_changes.erase(next);
      SetInput(change.input, change.level);
      CheckTrigger(m_now, out);
    } else {
      break;
    }
  }
  m_now = std::max(m_now, now);
}

// An armed run adds nothing by itself; it waits for a change in the queue or for a command.
std::optional<Millis> Engine::NextEvent() const {
  std::optional<Millis> next;
  if (!m_changes.empty()) next = m_changes.begin()->first;
  if (m_state.run == RunState::kFilling) next = next ? std::min(*next, m_fillEnd) : m_fillEnd;
  return next;
}

bool Engine::ScheduleInput(Input input, bool level, Millis at) {
  if (m_changes.size() >= kMaxPendingChanges) return false;
  // A moment already past becomes m_now. Changes for the same moment are applied in the order they
  // were added, which the multimap preserves.
  m_changes.emplace(std::max(at, m_now), Change{input, level, false});
  return true;
}

bool Engine::InputLevel(Input input) const {
  switch (input) {
    case Input::kExternalTrigger:
      return m_ext;
    case Input::kComparator:
      return m_comparator;
    default:
      // Relies on kPortA to kPortD being consecutive in Input: kPortC gives index 2. This is the
      // level outside the pin; PinLevel may report another.
      return m_portExternal[static_cast<int>(input) - static_cast<int>(Input::kPortA)];
  }
}

// Only stores the level. AdvanceTo follows it with CheckTrigger, while Start takes a new baseline
// so that its preset does not count as an edge.
void Engine::SetInput(Input input, bool level) {
  switch (input) {
    case Input::kExternalTrigger:
      m_ext = level;
      break;
    case Input::kComparator:
      m_comparator = level;
      break;
    default:
      m_portExternal[static_cast<int>(input) - static_cast<int>(Input::kPortA)] = level;
      break;
  }
}

// An open drain can only pull low: a latch of 1 releases the line, which then reads `pull`, and a
// latch of 0 reads low either way. Meant for ports in mode 1 or 2.
bool Engine::DrivenLevel(int port, bool pull) const {
  bool latch = m_state.portOutput[port];
  return m_state.portMode[port] == 1 ? latch && pull : latch;
}

bool Engine::PinLevel(int port, Millis now) {
  int mode = m_state.portMode[port];
  bool outside = m_portExternal[port];
  if (mode == 0) {
    if (auto from = m_gpioLoop[port]) {
      // A source port that is itself an input or an A/D pin drives nothing, so the outside level
      // stands. For an open-drain source, the reading port's outside level acts as the pull-up.
      int fromMode = m_state.portMode[*from];
      if (fromMode == 1 || fromMode == 2) return DrivenLevel(*from, outside);
    }
    return outside;
  }
  // Gpio lets only port A into this mode. The pin reads high above half of full scale, and the
  // reading draws from m_rng, which is why the method is not const.
  if (mode == 3) {
    return Evaluate(m_portASignal, ReadingSeconds(now), m_state.dac, m_rng) > kDacFullScale / 2;
  }
  return DrivenLevel(port, outside);
}

double Engine::ReadingSeconds(Millis now) {
  // Maps a draw from -1..1 to 0..1 ms: a draw of 0 at `now` = 20 gives 0.0205 s.
  return Seconds(now) + (m_rng.Symmetric() + 1.0) * 0.5e-3;
}

Engine::Levels Engine::CurrentLevels() { return {m_ext, m_comparator, PinLevel(1, m_now)}; }

void Engine::CheckTrigger(Millis at, std::vector<Output>& out) {
  Levels now = CurrentLevels();
  Levels was = m_levels;
  // Recorded even when nothing fires. With source 2, a rise must be remembered, or the fall after
  // it would go unseen.
  m_levels = now;
  if (m_state.run != RunState::kArmed) return;
  bool fire = false;
  // Odd sources are rising edges and even ones falling, in pairs per input. Start derives its
  // automatic edge from the same numbering, so the two must change together.
  switch (m_state.triggerSource) {
    case 1:
      fire = !was.ext && now.ext;
      break;
    case 2:
      fire = was.ext && !now.ext;
      break;
    case 3:
      fire = !was.comparator && now.comparator;
      break;
    case 4:
      fire = was.comparator && !now.comparator;
      break;
    case 5:
      fire = !was.portB && now.portB;
      break;
    case 6:
      fire = was.portB && !now.portB;
      break;
    default:
      break;
  }
  if (fire) StartFilling(at, out);
}

void Engine::StartFilling(Millis at, std::vector<Output>& out) {
  m_state.run = RunState::kFilling;
  m_fillStart = at;
  // Count and end are fixed here. Setting refuses changes until the run is over, so they stay in
  // step with the period CompleteFilling reads.
  m_fillCount = SampleCount(m_state.memoryLength);
  m_fillEnd = at + FillDuration();
  out.push_back({at, "notice", {}, {kNoticeFilling.begin(), kNoticeFilling.end()}});
}

// Computes the whole block at once when the fill ends, sample k at start + k * period. Until then
// the memory keeps its former contents, so a run stopped by Halt leaves them untouched; places
// from m_fillCount on are not written.
void Engine::CompleteFilling(std::vector<Output>& out) {
  double start = Seconds(m_fillStart);
  double period = static_cast<double>(PeriodNanos(m_state)) * 1e-9;
  for (int k = 0; k < m_fillCount; ++k) {
    double t = start + k * period;
    for (int channel = 0; channel < 2; ++channel) {
      m_memory[channel][k] = AdCode(Evaluate(m_signals[channel], t, m_state.dac, m_rng));
    }
  }
  m_state.run = RunState::kComplete;
  DropAutomaticChanges();
  out.push_back({m_fillEnd, "notice", {}, {kNoticeComplete.begin(), kNoticeComplete.end()}});
}

// An automatic edge belongs to the run that armed it. Left in the queue after a halt, it could
// trigger the next run too early.
void Engine::DropAutomaticChanges() {
  std::erase_if(m_changes, [](const auto& entry) { return entry.second.automatic; });
}

void Engine::Execute(const CommandFramer::Frame& frame, Millis now, std::vector<Output>& out) {
  Output output{now, "?", frame.bytes, {}};
  // Collected apart because handlers raise notices before their answer is returned, yet the answer
  // has to go out first.
  std::vector<Output> notices;
  if (frame.overlong) {
    output.answer = Refuse(Refusal::kUnknownCommand);
  } else {
    output.answer = Answer(output.name, frame.bytes, now, notices);
  }
  out.push_back(std::move(output));
  for (Output& notice : notices) out.push_back(std::move(notice));
}

// Each command's handler, by its two-letter mnemonic; `analogue` marks the commands of the A/D
// converter, which a model without one refuses before looking further.
struct Engine::Command {
  std::string_view mnemonic;
  std::vector<std::uint8_t> (Engine::*handle)(const Request&);
  bool analogue = false;
};

// CB carries no flag because only its CB2 form needs the A/D inputs; Answer checks that one by
// name. DB is reached only by lines that fail the binary frame test there.
const Engine::Command Engine::kCommands[] = {
    {"RS", &Engine::Reset},
    {"QU", &Engine::Identify},
    {"RM", &Engine::SetRemoteMode},
    {"TG", &Engine::Arm, true},
    {"TE", &Engine::Arm, true},
    {"HL", &Engine::Halt, true},
    {"BB", &Engine::ReadBlock, true},
    {"AD", &Engine::ChangeSetting, true},
    {"SC", &Engine::ChangeSetting, true},
    {"SK", &Engine::ChangeSetting, true},
    {"SU", &Engine::ChangeSetting, true},
    {"ML", &Engine::ChangeSetting, true},
    {"TS", &Engine::ChangeSetting, true},
    {"CB", &Engine::ReadConverter},
    {"QP", &Engine::ReadPin},
    {"PA", &Engine::SetPort},
    {"PB", &Engine::SetPort},
    {"PC", &Engine::SetPort},
    {"PD", &Engine::SetPort},
    {"GA", &Engine::SetPort},
    {"GB", &Engine::SetPort},
    {"GC", &Engine::SetPort},
    {"GD", &Engine::SetPort},
    {"DB", &Engine::RefuseShortDa},
};

std::vector<std::uint8_t> Engine::Answer(std::string& name, std::span<const std::uint8_t> line,
                                         Millis now, std::vector<Output>& notices) {
  // Tested before the text commands because the two code bytes may hold any value and cannot be
  // treated as text.
  if (line.size() == CommandFramer::kDaLength && line[0] == 'D' && line[1] == 'B' &&
      line[3] == ' ') {
    name = std::string("DB") + static_cast<char>(line[2]);
    return WriteDa(line);
  }
  // Leaves out the closing CR. The line must hold at least one byte, or the length would wrap
  // around.
  std::string_view text(reinterpret_cast<const char*>(line.data()), line.size() - 1);
  if (!text.empty() && Printable(text)) name = text;
  if (text.size() < 2 || text.size() > 3) return Refuse(Refusal::kUnknownCommand);
  std::string_view mnemonic = text.substr(0, 2);
  const Command* command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                        [&](const Command& c) { return c.mnemonic == mnemonic; });
  if (command == std::end(kCommands)) return Refuse(Refusal::kUnknownCommand);
  // Comes before the argument check, so "TS9" on a model without A/D inputs is refused with
  // kNotOnModel, not kBadArgument.
  if (command->analogue || text == "CB2") {
    if (!HasAnalogInput(m_model)) return Refuse(Refusal::kNotOnModel);
  }
  return (this->*command->handle)(Request{text, now, notices});
}

std::vector<std::uint8_t> Engine::Reset(const Request& r) {
  if (r.text.size() != 2) return Refuse(Refusal::kBadArgument);
  PowerOn();
  return {};
}

std::vector<std::uint8_t> Engine::Identify(const Request& r) {
  if (r.text.size() != 2) return Refuse(Refusal::kBadArgument);
  std::string id = "VELMOR DEVICES " + std::string(ModelName(m_model)) + " V1.02";
  // The unused tail stays zero. The fixed text takes 21 of the 40 bytes, so a model name may have
  // at most 19 characters before the copy would overrun.
  std::vector<std::uint8_t> answer(kIdentificationLength, 0);
  std::copy(id.begin(), id.end(), answer.begin());
  return answer;
}

std::vector<std::uint8_t> Engine::SetRemoteMode(const Request& r) {
  auto digit = Digit(r.text);
  if (!digit || *digit > 1) return Refuse(Refusal::kBadArgument);
  m_state.remoteMode = *digit;
  return Accept();
}

std::vector<std::uint8_t> Engine::Arm(const Request& r) {
  if (r.text.size() != 2) return Refuse(Refusal::kBadArgument);
  return Start(r.text == "TE", r.now, r.notices);
}

std::vector<std::uint8_t> Engine::Halt(const Request& r) {
  if (r.text.size() != 2) return Refuse(Refusal::kBadArgument);
  // Accepted in every state and without a notice. m_fillEnd can stay as it is, since it is read
  // only while the run is kFilling.
  m_state.run = RunState::kIdle;
  DropAutomaticChanges();
  return Accept();
}

std::vector<std::uint8_t> Engine::ReadBlock(const Request& r) {
  auto channel = Digit(r.text);
  if (!channel || *channel > 1) return Refuse(Refusal::kBadArgument);
  if (m_state.run == RunState::kArmed || m_state.run == RunState::kFilling) {
    return Refuse(Refusal::kBusy);
  }
  int count = SampleCount(m_state.memoryLength);
  // The length counts the three header bytes and is sent high byte first: 1024 samples give 2051,
  // sent as 0x08 0x03. The largest block, 32771 bytes, still fits the 16-bit field.
  std::size_t length = 2 * static_cast<std::size_t>(count) + 3;
  std::vector<std::uint8_t> answer;
  answer.reserve(length);
  answer.push_back(static_cast<std::uint8_t>(0x20 + *channel));
  answer.push_back(static_cast<std::uint8_t>(length >> 8));
  answer.push_back(static_cast<std::uint8_t>(length & 0xFF));
  for (int k = 0; k < count; ++k) {
    std::uint16_t code = m_memory[*channel][k];
    answer.push_back(static_cast<std::uint8_t>(code >> 8));
    answer.push_back(static_cast<std::uint8_t>(code & 0xFF));
  }
  return answer;
}

std::vector<std::uint8_t> Engine::ChangeSetting(const Request& r) {
  auto digit = Digit(r.text);
  if (!digit) return Refuse(Refusal::kBadArgument);
  return Setting(r.text.substr(0, 2), *digit);
}

std::vector<std::uint8_t> Engine::ReadConverter(const Request& r) {
  if (r.text == "CB2") {
    if (m_state.run == RunState::kArmed || m_state.run == RunState::kFilling) {
      return Refuse(Refusal::kBusy);
    }
    // One moment serves both channels, so the pair is sampled simultaneously.
    double t = ReadingSeconds(r.now);
    std::uint16_t c0 = AdCode(Evaluate(m_signals[0], t, m_state.dac, m_rng));
    std::uint16_t c1 = AdCode(Evaluate(m_signals[1], t, m_state.dac, m_rng));
    return {0x12, static_cast<std::uint8_t>(c0 >> 8), static_cast<std::uint8_t>(c0 & 0xFF),
            static_cast<std::uint8_t>(c1 >> 8), static_cast<std::uint8_t>(c1 & 0xFF)};
  }
  if (r.text == "CB3") {
    if (m_state.portMode[0] != 3) return Refuse(Refusal::kPortMode);
    std::uint16_t code =
        PortCode(Evaluate(m_portASignal, ReadingSeconds(r.now), m_state.dac, m_rng));
    return {0x13, static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code & 0xFF)};
  }
  return Refuse(Refusal::kBadArgument);
}

std::vector<std::uint8_t> Engine::ReadPin(const Request& r) {
  auto port = Digit(r.text);
  if (!port || *port > 3) return Refuse(Refusal::kBadArgument);
  return {static_cast<std::uint8_t>(PinLevel(*port, r.now) ? 0x01 : 0x00)};
}

std::vector<std::uint8_t> Engine::SetPort(const Request& r) {
  std::vector<std::uint8_t> answer = Gpio(r.text[0], r.text);
  // A port command can move port B's pin and so fire source 5 or 6, for example "PB1" on a
  // push-pull port whose latch was low.
  CheckTrigger(r.now, r.notices);
  return answer;
}

// A "DB" that is not the seven-byte frame WriteDa takes.
std::vector<std::uint8_t> Engine::RefuseShortDa(const Request&) {
  return Refuse(HasAnalogOutput(m_model) ? Refusal::kBadArgument : Refusal::kNotOnModel);
}

std::vector<std::uint8_t> Engine::Setting(std::string_view mnemonic, int digit) {
  int* field = nullptr;
  bool valid = false;
  if (mnemonic == "AD") {
    field = &m_state.inputMode;
    valid = digit <= 1;
  } else if (mnemonic == "SC") {
    field = &m_state.periodMantissa;
    valid = digit == 1 || digit == 2 || digit == 5;
  } else if (mnemonic == "SK") {
    field = &m_state.periodDecade;
    valid = digit <= 2;
  } else if (mnemonic == "SU") {
    field = &m_state.periodUnit;
    valid = digit <= 1;
  } else if (mnemonic == "ML") {
    field = &m_state.memoryLength;
    valid = digit <= 5;
  } else {
    // Catches every remaining mnemonic, which is only "TS" with the present table. A new setting
    // needs its own branch, or it would overwrite the trigger source.
    field = &m_state.triggerSource;
    valid = digit <= 6;
  }
  if (!valid) return Refuse(Refusal::kBadArgument);
  // The range is checked first, so during a run "ML9" gets kBadArgument and "ML3" gets kBusy.
  if (m_state.run == RunState::kArmed || m_state.run == RunState::kFilling) {
    return Refuse(Refusal::kBusy);
  }
  *field = digit;
  return Accept();
}

std::vector<std::uint8_t> Engine::Start(bool external, Millis now, std::vector<Output>& notices) {
  if (m_state.run == RunState::kArmed || m_state.run == RunState::kFilling) {
    return Refuse(Refusal::kBusy);
  }
  if (!external) {
    StartFilling(now, notices);
    return {0x02, 0x01};
  }
  int source = m_state.triggerSource;
  if (source == 0) return Refuse(Refusal::kNoTriggerSource);
  if (m_autoTrigger) {
    static constexpr Input kInputs[] = {Input::kExternalTrigger, Input::kComparator, Input::kPortB};
    // Source 4 gives index 1, the comparator, and is even, hence falling: the comparator goes high
    // now and low after the delay.
    Input input = kInputs[(source - 1) / 2];
    bool rising = source % 2 == 1;
    // Take the level the edge starts from now, so the edge itself comes after the delay.
    SetInput(input, !rising);
    m_changes.emplace(now + *m_autoTrigger, Change{input, rising, true});
  }
  // Has to follow the preset above; otherwise the preset itself could look like the awaited edge
  // at the next check.
  m_levels = CurrentLevels();
  m_state.run = RunState::kArmed;
  notices.push_back({now, "notice", {}, {kNoticeArmed.begin(), kNoticeArmed.end()}});
  return {0x01, 0x02};
}

std::vector<std::uint8_t> Engine::Gpio(char letter, std::string_view text) {
  // The command table admits only the letters A to D here, which keeps the index within 0..3.
  int port = text[1] - 'A';
  auto digit = Digit(text);
  if (letter == 'P') {
    if (!digit || *digit > 1) return Refuse(Refusal::kBadArgument);
    int mode = m_state.portMode[port];
    // The latch can be written only while the port is an output. It outlasts mode changes, so a
    // port switched back to output drives its last written level.
    if (mode == 0 || mode == 3) return Refuse(Refusal::kPortMode);
    m_state.portOutput[port] = *digit == 1;
    return Accept();
  }
  int highest = port == 0 ? 3 : 2;
  if (!digit || *digit > highest) return Refuse(Refusal::kBadArgument);
  m_state.portMode[port] = *digit;
  return Accept();
}

std::vector<std::uint8_t> Engine::WriteDa(std::span<const std::uint8_t> frame) {
  if (!HasAnalogOutput(m_model)) return Refuse(Refusal::kNotOnModel);
  int channel = frame[2] - '0';
  // High byte first: 0x01 0x02 gives 258. The range check below runs before anything is stored, so
  // a refused frame leaves the old code in place.
  std::uint16_t code = static_cast<std::uint16_t>(frame[4] << 8 | frame[5]);
  if (frame[6] != kCr || channel < 0 || channel > 1 || code > kDacMaxCode) {
    return Refuse(Refusal::kBadArgument);
  }
  m_state.dac[channel] = code;
  return Accept();
}

}  // namespace krv::sim
