// The adapter's answers as the link reads them, through the in-process transport. The input
// plays a hostile adapter: it picks the link's next operation and, for every request the link
// writes, the bytes that come back (any length, any content), so the identification, statuses,
// notices, readings, GPIO answers and sample blocks are all parsed from it. The virtual clock
// makes the time-outs of short answers take no time.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/link/adapter_link.h"
#include "app/res/strings.h"
#include "fuzz/fuzz_root.h"
#include "platform/core/clock.h"
#include "platform/core/driver_entry.h"
#include "platform/core/loader.h"
#include "platform/core/msgbox.h"
#include "platform/core/serial_device.h"

namespace {

class HostileAdapter final : public krv::SerialDevice {
 public:
  void Play(FuzzedDataProvider* input) {
    m_input = input;
    m_pending.clear();
  }
  std::size_t Read(std::span<std::uint8_t> out) override {
    std::size_t count = std::min(out.size(), m_pending.size());
    std::copy_n(m_pending.begin(), count, out.begin());
    m_pending.erase(0, count);
    return count;
  }
  std::size_t Write(std::span<const std::uint8_t> in) override {
    if (m_input) m_pending += m_input->ConsumeRandomLengthString(2 * 16384 + 8);
    return in.size();
  }
  std::optional<krv::Millis> NextArrival() const override {
    if (m_pending.empty()) return std::nullopt;
    return krv::CurrentClock().Now();
  }
  std::size_t Available() const override { return m_pending.size(); }

 private:
  FuzzedDataProvider* m_input = nullptr;
  std::string m_pending;
};

std::shared_ptr<HostileAdapter> g_adapter;

void Operate(CAdapterLink& link, FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 13)) {
    case 0: {
      unsigned char first = 0, second = 0;
      link.ReadNotice(&first, &second);
      break;
    }
    case 1: {
      // Exactly as much room as the caller says it has, so a write past it is caught.
      auto capacity = static_cast<unsigned short>(1024 << input.ConsumeIntegralInRange(0, 4));
      std::vector<double> volts(capacity);
      link.ReadSamples(input.ConsumeIntegralInRange(0, 1), volts.data(), capacity);
      break;
    }
    case 2: {
      double first = 0, second = 0;
      link.ReadSingleSample(&first, &second);
      break;
    }
    case 3: link.StartSampling(); break;
    case 4: link.StopSampling(); break;
    case 5: {
      double volts = 0;
      link.ReadPortVoltage(&volts);
      break;
    }
    case 6: {
      unsigned char value = 0;
      link.ReadPortInput(input.ConsumeIntegralInRange(0u, 4u), &value);
      break;
    }
    case 7: link.SetPortMode(input.ConsumeIntegralInRange(0u, 4u), input.ConsumeIntegralInRange(-1, 4)); break;
    case 8: link.SetPortOutput(input.ConsumeIntegralInRange(0u, 4u), input.ConsumeIntegralInRange(0, 1)); break;
    case 9: link.WriteDaValue(input.ConsumeIntegralInRange(0, 2), input.ConsumeIntegral<unsigned int>()); break;
    case 10: link.SetMemoryLength(input.ConsumeIntegralInRange(-1, 6)); break;
    case 11: link.SetTriggerSource(input.ConsumeIntegralInRange(-1, 7)); break;
    case 12: link.SetInputMode(input.ConsumeIntegralInRange(-1, 2)); break;
    default: {
      char answer[64];
      link.SendCommand("QU\r", 3);
      link.ReceiveResponse(answer, input.ConsumeIntegralInRange(0, 64));
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  krv::fuzz::FuzzRoot();
  static krv::VirtualClock clock(1000);
  krv::InstallClock(&clock);
  krv::RegisterAppStrings();
  krv::SetMessageBoxPresenter([](const krv::MessageBoxRequest&) { return IDOK; });
  g_adapter = std::make_shared<HostileAdapter>();
  krv::RegisterSerialDevice(L"COM5:", g_adapter);
  // Connect finds COM5: through the port finder, as on the handheld. Kept for the whole run:
  // the root it lives in is removed at exit.
  static krv::ErrorOr<std::unique_ptr<krv::DriverEntry>> driver = krv::DriverEntry::Register(
      L"VELMOR_DEVICES-KRV-MX10", 5, krv::DriverEntry::Server::kThisProcess);
  if (!driver) __builtin_trap();
  // Loaded once more and never freed: Connect frees the port finder after each call, and
  // libFuzzer would then count coverage in a module no longer mapped.
  if (!LoadLibrary(L"Krvmx10.dll")) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  g_adapter->Play(&input);
  CAdapterLink link;
  int port = 0;
  AdapterModel model = 0;
  if (input.ConsumeBool() ? link.Connect(&port, &model) : link.OpenPort(L"COM5:")) {
    while (input.remaining_bytes() > 0) Operate(link, input);
  }
  link.Disconnect();
  g_adapter->Play(nullptr);
  return 0;
}
