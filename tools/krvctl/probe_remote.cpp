// The probe of an adapter served over the network: "QU" through the network transport, as the
// link would send it, on a connection of its own that is closed again.
#include <string>

#include "platform/core/device_diagnosis.h"
#include "platform/core/serial.h"
#include "platform/core/serial_transports.h"
#include "platform/core/text.h"
#include "tools/krvctl/probe.h"

namespace krv::krvctl {
namespace {

// The device name the probe opens the address under, in this process only.
constexpr const wchar_t* kProbeDevice = L"PROBE:";

struct ScopedAlias {
  explicit ScopedAlias(const std::string& url) { SetDeviceAlias(kProbeDevice, url); }
  ~ScopedAlias() { SetDeviceAlias(kProbeDevice, {}); }
};

}  // namespace

ProbeResult ProbeRemote(const std::string& url, int timeoutMs) {
  ProbeResult result;
  ScopedAlias alias(url);
  HANDLE port = CreateFile(kProbeDevice, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    result.cause = NetworkOpenFailure(url).value_or("cannot open " + url);
    if (TransfersAborted()) result.outcome = ProbeResult::Outcome::kInterrupted;
    return result;
  }
  const DWORD wait = static_cast<DWORD>(timeoutMs);
  char answer[40] = {};
  DWORD written = 0;
  DWORD received = 0;
  if (!SetUpAdapterLine(port, {.readTimeoutMs = wait, .writeTimeoutMs = wait})) {
    result.cause = url + " refuses " + kAdapterLineText;
  } else if (!WriteFile(port, "QU\r", 3, &written, nullptr) || written != 3) {
    result.outcome = ProbeResult::Outcome::kSilent;
    result.cause = "\"QU\" could not be sent to " + url;
  } else {
    ReadFile(port, answer, sizeof answer, &received, nullptr);
    result.model = ModelNamedIn(std::string_view(answer, received));
    result.outcome = result.model >= 0 ? ProbeResult::Outcome::kAnswered
                                       : ProbeResult::Outcome::kSilent;
    if (received == 0) {
      result.cause = "nothing on " + url + " answers \"QU\" within " + std::to_string(timeoutMs) +
                     " ms at " + kAdapterLineText;
    } else if (result.model < 0) {
      result.cause = "the answer to \"QU\" on " + url + " names no KRV adapter";
    }
  }
  CloseHandle(port);
  // A signal cut the exchange short: the caller says so.
  if (TransfersAborted()) {
    result.outcome = ProbeResult::Outcome::kInterrupted;
    result.cause = "interrupted";
  }
  return result;
}

}  // namespace krv::krvctl
