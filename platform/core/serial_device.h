// In-process serial devices: a test (or the in-process adapter simulator) registers one under
// a device name such as L"COM5:", and CreateFile on that name opens it instead of a tty.
// Devices live on the current clock (see clock.h): ReadFile and WriteFile ask a device what it
// can do now, and when that is not enough they sleep on the clock until the device's next
// event or the caller's time-out, so a virtual clock makes every wait instant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/core/clock.h"

namespace krv {

// The line as the program configured it with SetCommState.
struct LineSettings {
  std::uint32_t baudRate = 0;
  std::uint8_t byteSize = 0;
  std::uint8_t parity = 0;    // 0 none, 1 odd, 2 even
  std::uint8_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
  bool ctsFlow = false;       // output waits for CTS
  bool dsrFlow = false;       // output waits for DSR
};

// Modem lines as the program sees them: true = asserted by the other side.
struct ModemLines {
  bool cts = true;
  bool dsr = true;
  bool rlsd = true;
};

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Hands over up to out.size() bytes that have arrived by CurrentClock().Now().
  virtual std::size_t Read(std::span<std::uint8_t> out) = 0;
  // Takes up to in.size() bytes now and returns how many it took.
  virtual std::size_t Write(std::span<const std::uint8_t> in) = 0;
  // When Read may next have bytes for the program; nullopt when nothing is on its way.
  virtual std::optional<Millis> NextArrival() const = 0;
  // When Write may next take bytes after taking fewer than offered; nullopt = not before
  // the caller's time-out.
  virtual std::optional<Millis> NextWritable() const { return std::nullopt; }

  // Bytes that Read would hand over now (the input queue count).
  virtual std::size_t Available() const = 0;

  virtual void Configure(const LineSettings&) {}
  virtual void SetRts(bool) {}
  virtual void SetDtr(bool) {}
  virtual ModemLines Lines() const { return {}; }
  // The other side closed the line and Read has nothing left: transfers fail until the
  // program closes its handle.
  virtual bool HungUp() const { return false; }
  // The program closed its handle; the device may be opened again afterwards.
  virtual void Closed() {}
};

// Registers `device` under `name` (compared without regard to case, like device names on the
// handheld). A later registration under the same name replaces the earlier one.
void RegisterSerialDevice(const std::wstring& name, std::shared_ptr<SerialDevice> device);
void UnregisterSerialDevice(const std::wstring& name);

}  // namespace krv
