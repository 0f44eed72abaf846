// Why a port cannot be used, as one English line that names the cause and, where there is one,
// the fix: what a person needs beside the program's own message box.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/error_or.h"

namespace krv {

// The line the adapter speaks, as the link sets it.
inline constexpr const char* kAdapterLineText = "115200 baud 8N1 with RTS/CTS flow control";

// Why opening the tty `tty` failed with `error` (an errno value): permission (with the
// device's owner, group and the fix), held by another program (which, where /proc tells),
// gone, or not a serial device.
std::string DescribeTtyFailure(const std::filesystem::path& tty, int error);

// Whether the device name `device` (L"COM5:") opens now; if not, why: its KRV_ROOT/dev link is
// missing or leads to a device that is gone (both named), or the tty behind it refuses as above.
ErrorOr<void> CheckDeviceOpens(const std::wstring& device);

// "COM5: (/dev/ttyUSB0)": the name and the tty it leads to, where it leads anywhere.
std::string DescribeDevice(const std::wstring& device);

// Why the port finder found nothing: KRV_ROOT's trouble when it has one, else kNoAdapterText.
std::string DescribeNoAdapter();

// Whether KRV_ROOT can hold the emulated system's state; if not, why (not creatable, not a
// directory, not writable), naming it.
ErrorOr<void> CheckRootUsable();

// What to do when the port finder found no adapter.
inline constexpr const char* kNoAdapterText =
    "no adapter is attached: plug one in and run `krvctl attach TTY`, or start `krvsim`";

}  // namespace krv
