// The simulated adapter as an in-process serial device: CreateFile(L"COM5:") in the same
// program opens it, and it lives on krv::CurrentClock(), so under a virtual clock every
// exchange, time-out and acquisition is instant and repeatable. Built for tests of the
// application and the libraries:
//
//   krv::test::TempRoot root;                 // the driver entry goes into its registry
//   krv::ScopedVirtualClock clock;
//   krv::sim::InProcessAdapter adapter({.model = krv::sim::Model::kAi10, .port = 3});
//   adapter.SetSignal(0, krv::sim::Signal::Constant(1.0));
//   adapter.AddFault("silent:RM1");
//   ... run the code under test ...
//   EXPECT_EQ(adapter.Commands(), (std::vector<std::string>{"RS\r", "QU\r", "RM1\r"}));
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/driver_entry.h"
#include "platform/core/serial_device.h"
#include "sim/engine.h"
#include "sim/fault.h"
#include "sim/model.h"
#include "sim/signal.h"
#include "sim/simulator.h"

namespace krv::sim {

struct InProcessOptions {
  Model model = Model::kMx10;
  int port = 5;                   // the device is COMn:
  Pacing pacing = Pacing::kWire;  // kWire: a 16384-sample block takes 2.845 s
  std::uint64_t seed = 1;         // for the noise of the signals
  // Also leave the driver's entry in the registry of KRV_ROOT, as krvsim does, so the port
  // finder finds COMn:.
  bool registerDriver = true;
};

class InProcessAdapter {
 public:
  // Throws std::runtime_error when the driver entry cannot be registered.
  explicit InProcessAdapter(const InProcessOptions& options = {});
  // Unregisters the device and removes the driver entry; a handle the program still holds
  // reads nothing more.
  ~InProcessAdapter();
  InProcessAdapter(const InProcessAdapter&) = delete;
  InProcessAdapter& operator=(const InProcessAdapter&) = delete;

  const std::wstring& DeviceName() const { return m_name; }
  // The driver entry's key below HKLM (e.g. L"Drivers\\Active\\1"); empty without one.
  std::wstring DriverKey() const;
  int port() const { return m_port; }
  Model model() const;

  // What the program sent: every byte, and each command as the adapter framed it (CR
  // included, e.g. "RM1\r"; the D/A command with its raw code bytes).
  std::vector<std::uint8_t> Received() const;
  std::vector<std::string> Commands() const;
  void ClearReceived();

  // The outside world, from now on (the current clock's now).
  void SetSignal(int channel, const Signal& signal);
  void SetPortAVoltage(const Signal& signal);
  void SetInput(Input input, bool level);
  void ScheduleInput(Input input, bool level, Millis at);
  // After each arming, the trigger source's input makes its edge `delay` ms later.
  void TriggerAfter(std::optional<Millis> delay);
  void LoopGpio(int port, std::optional<int> from);

  void AddFault(const Fault& fault);
  // Parses a fault as written ("short:QU") and adds it; the error says why it cannot.
  ErrorOr<void> AddFault(std::string_view text);
  void ClearFaults();
  // The line closes now; it comes back, to a freshly powered adapter, when the program
  // closes its handle and opens the port again.
  void HangUp();

  AdapterState State() const;
  std::vector<std::uint16_t> Memory(int channel) const;
  // The line as the program last configured it (nullopt: never).
  std::optional<LineSettings> Line() const;
  bool Rts() const;
  bool Dtr() const;
  bool HungUp() const;

 private:
  class Device;
  std::shared_ptr<Device> m_device;
  std::unique_ptr<DriverEntry> m_driver;
  std::wstring m_name;
  int m_port;
};

}  // namespace krv::sim
