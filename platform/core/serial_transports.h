// The two kinds of port that CreateFile can open.
#pragma once

#include <filesystem>
#include <memory>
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

}  // namespace krv
