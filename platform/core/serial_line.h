// What a DCB asks of the line, checked once for every kind of port, so a tty and an
// in-process device accept and refuse exactly the same settings.
#pragma once

#include <optional>

#include "platform/core/serial.h"
#include "platform/core/serial_device.h"

namespace krv {

// The line settings `dcb` asks for, or nullopt (last error ERROR_INVALID_PARAMETER) when no
// line can take them: a speed outside the standard rates, a byte size outside 5 to 8, an
// unknown parity, stop bits that do not go with the byte size, or a DTR or RTS control that
// Linux has no equivalent for (DTR handshake, RTS toggle).
std::optional<LineSettings> CheckedLineSettings(const DCB& dcb);

// The standard rates a line can run at, for the tty's speed codes.
bool IsStandardBaudRate(DWORD rate);

// The DCB a port reports before anything was set on it: 9600 baud, 8N1, binary, DTR and RTS
// raised, the standard XON and XOFF characters.
DCB DefaultDcb();

}  // namespace krv
