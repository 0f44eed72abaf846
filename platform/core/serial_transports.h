// The kinds of port that CreateFile can open.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/serial_port.h"

namespace krv {

// Device names compare without regard to case: the upper-case form is the one kept.
std::wstring CanonicalDeviceName(const std::wstring& name);

// The in-process device registered under `name` (canonical), opened; `found` tells whether
// one is registered. nullptr with the last error set when it is registered but busy.
std::shared_ptr<SerialPort> OpenInProcessPort(const std::wstring& name, DWORD access,
                                              bool& found);

// The tty at `path` (a link under KRV_ROOT/dev is followed), opened for this process alone;
// nullptr with the last error set when that fails.
std::shared_ptr<SerialPort> OpenTtyPort(const std::filesystem::path& path, DWORD access);

// The line served at the network address `url` (network_address.h), connected and, for
// rfc2217://, negotiated; nullptr with the last error set when that fails, and why kept for
// NetworkOpenFailure.
std::shared_ptr<SerialPort> OpenNetworkPort(const std::string& url, DWORD access);
// Why the last open of `url` in this process failed; nullopt when it did not (or a later one
// succeeded).
//
// Kept beside the last error on purpose, not an ErrorOr beneath as elsewhere: the open comes
// through CreateFile, whose result carries a code only, and the callers that explain a failure
// in words (device_diagnosis.h, krvctl's probe) come after it has failed. Finding the cause
// again would be a second connection attempt, as long as the first (seconds against a host
// that does not answer), so the first attempt's cause is kept, per address.
std::optional<std::string> NetworkOpenFailure(const std::string& url);

}  // namespace krv
