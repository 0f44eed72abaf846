// krvctl scan: the attached adapters (port, model, the tty behind the name, whether it answers
// now) and, with probing, every serial device present that is not attached, asked "QU" with a
// short time-out (one another program holds is left alone). A table when the output is a
// terminal, one line a device otherwise: PORT MODEL TTY STATE, "-" where there is nothing.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

namespace krv::krvctl {

struct ScanOptions {
  bool probe = false;
  int timeoutMs = 200;
  // The devices to probe; empty: the serial devices present (/dev/serial/by-id and the USB,
  // ACM and built-in ttys).
  std::vector<std::filesystem::path> devices;
  bool table = false;
};

// The exit code. A signal caught by Interrupts ends it at once with 1, nothing printed.
int Scan(const ScanOptions& options, std::ostream& out, std::ostream& err);

// The serial devices present, each once (links followed): /dev/serial/by-id/*, /dev/ttyUSB*,
// /dev/ttyACM*, /dev/ttyS* and /dev/ttyAMA*.
std::vector<std::filesystem::path> SerialDevicesPresent();

}  // namespace krv::krvctl
