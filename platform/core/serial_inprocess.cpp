// In-process devices behind the port API. Every wait sleeps on the current clock until the
// device's next event or the caller's deadline, so on a virtual clock no wait takes real time.
#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "platform/core/serial_device.h"
#include "platform/core/serial_line.h"
#include "platform/core/serial_transports.h"

namespace krv {
namespace {

struct DeviceTable {
  std::mutex mutex;
  std::map<std::wstring, std::shared_ptr<SerialDevice>> devices;
  std::set<const SerialDevice*> open;  // one open handle per device, whatever its name
};

// Never destroyed, so a handle still open at exit can close after everything else.
DeviceTable& TheDeviceTable() {
  static DeviceTable* table = new DeviceTable;
  return *table;
}

class DevicePort final : public SerialPort {
 public:
  DevicePort(std::shared_ptr<SerialDevice> device, DWORD access)
      : SerialPort(access), m_device(std::move(device)), m_dcb(DefaultDcb()) {}

  ~DevicePort() override {
    {
      DeviceTable& table = TheDeviceTable();
      std::lock_guard lock(table.mutex);
      table.open.erase(m_device.get());
    }
    m_device->Closed();
  }

  bool GetState(DCB& dcb) override {
    dcb = m_dcb;
    return true;
  }

  bool SetState(const DCB& dcb, const LineSettings& line) override {
    m_dcb = dcb;
    m_dcb.DCBlength = sizeof(DCB);
    m_ctsFlow = line.ctsFlow;
    m_dsrFlow = line.dsrFlow;
    m_device->Configure(line);
    m_device->SetDtr(dcb.fDtrControl == DTR_CONTROL_ENABLE);
    m_device->SetRts(dcb.fRtsControl != RTS_CONTROL_DISABLE);
    return true;
  }

  bool GetStatus(DWORD& errors, COMSTAT& status) override {
    errors = 0;
    status = COMSTAT{};
    const ModemLines lines = m_device->Lines();
    status.fCtsHold = m_ctsFlow && !lines.cts;
    status.fDsrHold = m_dsrFlow && !lines.dsr;
    status.cbInQue = static_cast<DWORD>(m_device->Available());
    return true;
  }

  bool SetModemLine(DWORD function) override {
    switch (function) {
      case SETRTS: m_device->SetRts(true); return true;
      case CLRRTS: m_device->SetRts(false); return true;
      case SETDTR: m_device->SetDtr(true); return true;
      case CLRDTR: m_device->SetDtr(false); return true;
      default: SetLastError(ERROR_INVALID_PARAMETER); return false;
    }
  }

 protected:
  Clock& TransferClock() override { return CurrentClock(); }

  bool ReadNow(std::span<std::uint8_t> out, std::size_t& moved) override {
    moved = std::min(m_device->Read(out), out.size());
    return moved > 0 || !HungUp();
  }

  bool WriteNow(std::span<const std::uint8_t> in, std::size_t& moved) override {
    moved = 0;
    if (HungUp()) return false;
    moved = std::min(m_device->Write(in), in.size());
    return true;
  }

  Wait WaitReadable(std::optional<Millis> deadline) override {
    return SleepUntilEvent(m_device->NextArrival(), deadline);
  }

  Wait WaitWritable(std::optional<Millis> deadline) override {
    return SleepUntilEvent(m_device->NextWritable(), deadline);
  }

 private:
  bool HungUp() {
    if (!m_device->HungUp()) return false;
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return true;
  }

  // A device with nothing on its way and a caller without a deadline would wait forever on a
  // single thread: the transfer ends with what it has instead.
  static Wait SleepUntilEvent(std::optional<Millis> event, std::optional<Millis> deadline) {
    Clock& clock = CurrentClock();
    if (!event && !deadline) return Wait::kNever;
    // An event the device reports as due already, yet did not deliver, is looked at again
    // a millisecond later, so the wait always makes progress.
    if (event) event = std::max(*event, clock.Now() + 1);
    Millis until = event && deadline ? std::min(*event, *deadline) : event ? *event : *deadline;
    clock.SleepUntil(until);
    return Wait::kAgain;
  }

  std::shared_ptr<SerialDevice> m_device;
  DCB m_dcb;
  bool m_ctsFlow = false;
  bool m_dsrFlow = false;
};

}  // namespace

std::wstring CanonicalDeviceName(const std::wstring& name) {
  std::wstring upper = name;
  for (wchar_t& c : upper) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return upper;
}

std::shared_ptr<SerialPort> OpenInProcessPort(const std::wstring& name, DWORD access,
                                              bool& found) {
  DeviceTable& table = TheDeviceTable();
  std::lock_guard lock(table.mutex);
  auto it = table.devices.find(name);
  found = it != table.devices.end();
  if (!found) return nullptr;
  if (!table.open.insert(it->second.get()).second) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return std::make_shared<DevicePort>(it->second, access);
}

void RegisterSerialDevice(const std::wstring& name, std::shared_ptr<SerialDevice> device) {
  DeviceTable& table = TheDeviceTable();
  std::lock_guard lock(table.mutex);
  table.devices[CanonicalDeviceName(name)] = std::move(device);
}

void UnregisterSerialDevice(const std::wstring& name) {
  DeviceTable& table = TheDeviceTable();
  std::lock_guard lock(table.mutex);
  table.devices.erase(CanonicalDeviceName(name));
}

}  // namespace krv
