/*
 * Puts a simulator behind the serial device interface, so that a program in the same process talks
 * to it while a test sets its inputs and looks at what arrived. The program's calls reach Device
 * directly; the test's go through InProcessAdapter, mostly by way of Device::With. Both sides take
 * the one mutex and share the simulator and the records of what was sent. There is no thread here:
 * simulated time moves when a call brings it up to the current clock.
 */
#include "sim/inprocess_adapter.h"

#include <mutex>
#include <stdexcept>

#include "platform/core/clock.h"

namespace krv::sim {

class InProcessAdapter::Device final : public SerialDevice {
 public:
  explicit Device(const InProcessOptions& options)
      : m_sim(options.model, options.pacing, options.seed) {
    // This runs inside calls on m_sim, which are made with m_mutex held, so it appends without
    // locking; taking the mutex here would deadlock. Notices answer no command and are left out.
    m_sim.SetObserver([this](const Output& output) {
      if (!output.IsNotice()) m_commands.emplace_back(output.command.begin(), output.command.end());
    });
  }

  std::size_t Read(std::span<std::uint8_t> out) override {
    std::lock_guard lock(m_mutex);
    if (m_detached) return 0;
    return m_sim.Read(out, Now());
  }

  std::size_t Write(std::span<const std::uint8_t> in) override {
    std::lock_guard lock(m_mutex);
    Millis now = Now();
    // Time is brought up first, so that a hang-up due by now refuses this write.
    m_sim.AdvanceTo(now);
    if (m_detached || m_sim.HungUp()) return 0;
    // The raw bytes are recorded even when the line settings keep them from the simulator; the
    // write still reports them all as taken, since a sender cannot tell that nobody understood.
    m_received.insert(m_received.end(), in.begin(), in.end());
    // On a line at the wrong speed or framing the adapter hears only noise.
    if (m_understood) m_sim.Receive(in, now);
    return in.size();
  }

  std::optional<Millis> NextArrival() const override {
    std::lock_guard lock(m_mutex);
    if (m_detached) return std::nullopt;
    return m_sim.NextArrival();
  }

  std::size_t Available() const override {
    std::lock_guard lock(m_mutex);
    if (m_detached) return 0;
    return m_sim.Available(Now());
  }

  void Configure(const LineSettings& line) override {
    std::lock_guard lock(m_mutex);
    m_line = line;
    m_understood = AdapterUnderstands(line);
  }

  void SetRts(bool on) override {
    std::lock_guard lock(m_mutex);
    m_rts = on;
  }

  void SetDtr(bool on) override {
    std::lock_guard lock(m_mutex);
    m_dtr = on;
  }

  ModemLines Lines() const override {
    std::lock_guard lock(m_mutex);
    m_sim.AdvanceTo(Now());
    bool up = !m_detached && !m_sim.HungUp();
    return {up, up, up};
  }

  bool HungUp() const override {
    std::lock_guard lock(m_mutex);
    m_sim.AdvanceTo(Now());
    // The program sees the hang-up only once it has read what had already arrived;
    // InProcessAdapter::HungUp() reports it at once.
    return m_sim.HungUp() && m_sim.Available(Now()) == 0;
  }

  void Closed() override {
    std::lock_guard lock(m_mutex);
    m_sim.AdvanceTo(Now());
    // Closing the handle after a hang-up is what plugs the adapter in again. Otherwise only the
    // pending output is dropped, so that the next open does not read it.
    if (m_sim.HungUp()) {
      m_sim.Replug();
    } else {
      m_sim.DropPending();
    }
  }

  static Millis Now() { return CurrentClock().Now(); }

  // Runs `f` on the simulator under the device's lock, time brought up to now first.
  template <typename F>
  auto With(F&& f) const {
    std::lock_guard lock(m_mutex);
    m_sim.AdvanceTo(Now());
    return f(m_sim);
  }

  mutable std::mutex m_mutex;
  // Mutable because const queries such as Lines() also advance the simulation.
  mutable Simulator m_sim;
  std::vector<std::uint8_t> m_received;
  std::vector<std::string> m_commands;
  std::optional<LineSettings> m_line;
  bool m_understood = true;  // until the program configures it, the line is the adapter's own
  bool m_rts = false;
  bool m_dtr = false;
  bool m_detached = false;
};

InProcessAdapter::InProcessAdapter(const InProcessOptions& options)
    : m_device(std::make_shared<Device>(options)),
      m_name(L"COM" + std::to_wstring(options.port) + L":"),
      m_port(options.port) {
  // The entry comes before the device name: if this throws, the destructor does not run, and a
  // name registered earlier would stay behind.
  if (options.registerDriver) {
    auto entry =
        DriverEntry::Register(PnpId(options.model), options.port, DriverEntry::Server::kThisProcess);
    if (!entry) throw std::runtime_error("in-process adapter: " + entry.error().message());
    m_driver = entry.ReleaseValue();
  }
  RegisterSerialDevice(m_name, m_device);
}

std::wstring InProcessAdapter::DriverKey() const { return m_driver ? m_driver->key() : L""; }

InProcessAdapter::~InProcessAdapter() {
  // The name goes first, so that it leads no new open here. A handle still open may share
  // ownership of the Device, which therefore lives on, marked as detached.
  UnregisterSerialDevice(m_name);
  std::lock_guard lock(m_device->m_mutex);
  m_device->m_detached = true;
}

Model InProcessAdapter::model() const {
  return m_device->With([](Simulator& sim) { return sim.engine().model(); });
}

std::vector<std::uint8_t> InProcessAdapter::Received() const {
  std::lock_guard lock(m_device->m_mutex);
  return m_device->m_received;
}

std::vector<std::string> InProcessAdapter::Commands() const {
  std::lock_guard lock(m_device->m_mutex);
  return m_device->m_commands;
}

void InProcessAdapter::ClearReceived() {
  std::lock_guard lock(m_device->m_mutex);
  m_device->m_received.clear();
  m_device->m_commands.clear();
}

void InProcessAdapter::SetSignal(int channel, const Signal& signal) {
  m_device->With([&](Simulator& sim) { sim.engine().SetSignal(channel, signal); });
}

void InProcessAdapter::SetPortAVoltage(const Signal& signal) {
  m_device->With([&](Simulator& sim) { sim.engine().SetPortAVoltage(signal); });
}

void InProcessAdapter::SetInput(Input input, bool level) {
  m_device->With([&](Simulator& sim) {
    // With() has already advanced the time, so the level is scheduled for now and the simulator
    // advanced once more, for it to count before the call returns.
    Millis now = Device::Now();
    sim.engine().ScheduleInput(input, level, now);
    sim.AdvanceTo(now);
  });
}

void InProcessAdapter::ScheduleInput(Input input, bool level, Millis at) {
  m_device->With([&](Simulator& sim) { sim.engine().ScheduleInput(input, level, at); });
}

void InProcessAdapter::TriggerAfter(std::optional<Millis> delay) {
  m_device->With([&](Simulator& sim) { sim.engine().SetAutoTrigger(delay); });
}

void InProcessAdapter::LoopGpio(int port, std::optional<int> from) {
  m_device->With([&](Simulator& sim) { sim.engine().LoopGpio(port, from); });
}

void InProcessAdapter::AddFault(const Fault& fault) {
  m_device->With([&](Simulator& sim) { sim.AddFault(fault); });
}

ErrorOr<void> InProcessAdapter::AddFault(std::string_view text) {
  // A text that does not parse returns its error here, and no fault is added.
  AddFault(TRY(Fault::Parse(text)));
  return {};
}

void InProcessAdapter::ClearFaults() {
  m_device->With([](Simulator& sim) { sim.ClearFaults(); });
}

void InProcessAdapter::HangUp() {
  m_device->With([](Simulator& sim) { sim.HangUp(Device::Now()); });
}

AdapterState InProcessAdapter::State() const {
  return m_device->With([](Simulator& sim) { return sim.engine().state(); });
}

std::vector<std::uint16_t> InProcessAdapter::Memory(int channel) const {
  return m_device->With([&](Simulator& sim) {
    auto memory = sim.engine().memory(channel);
    // Copied under the lock, so the caller's samples stay as they are while the simulation goes
    // on.
    return std::vector<std::uint16_t>(memory.begin(), memory.end());
  });
}

std::optional<LineSettings> InProcessAdapter::Line() const {
  std::lock_guard lock(m_device->m_mutex);
  return m_device->m_line;
}

bool InProcessAdapter::Rts() const {
  std::lock_guard lock(m_device->m_mutex);
  return m_device->m_rts;
}

bool InProcessAdapter::Dtr() const {
  std::lock_guard lock(m_device->m_mutex);
  return m_device->m_dtr;
}

bool InProcessAdapter::HungUp() const {
  return m_device->With([](Simulator& sim) { return sim.HungUp(); });
}

}  // namespace krv::sim
