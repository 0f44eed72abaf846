/*
 * Gates a DCB before it reaches a port: settings that pass are reduced to a LineSettings, and the
 * rest of the DCB's flags travel in the DCB itself. Speeds are checked against one table, which
 * the tty's speed lookup must cover too. The flag-word functions copy the DCB's bit-fields in and
 * out as one DWORD, relying on a layout checked at build time.
 */
#include "platform/core/serial_line.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace krv {
namespace {

// A rate added here needs an entry in the tty's kSpeeds as well; without one, SpeedOf returns B0
// for a rate that passed the check.
constexpr std::array<DWORD, 30> kStandardRates = {
    50,     75,     110,    134,     150,     200,     300,     600,     1200,    1800,
    2400,   4800,   9600,   19200,   38400,   57600,   115200,  230400,  460800,  500000,
    576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

// The flag word sits after DCBlength and BaudRate.
constexpr std::size_t kFlagWordOffset = 8;
// Fails the build if the bit-fields before wReserved stop filling exactly one DWORD.
static_assert(offsetof(DCB, wReserved) == kFlagWordOffset + sizeof(DWORD));

}  // namespace

bool IsStandardBaudRate(DWORD rate) {
  return std::find(kStandardRates.begin(), kStandardRates.end(), rate) != kStandardRates.end();
}

std::optional<LineSettings> CheckedLineSettings(const DCB& dcb) {
  bool ok = IsStandardBaudRate(dcb.BaudRate) && dcb.ByteSize >= 5 && dcb.ByteSize <= 8 &&
            dcb.Parity <= SPACEPARITY && dcb.StopBits <= TWOSTOPBITS;
  // One and a half stop bits exist only with 5-bit bytes, and two do not go with them.
  if (dcb.StopBits == ONE5STOPBITS && dcb.ByteSize != 5) ok = false;
  if (dcb.StopBits == TWOSTOPBITS && dcb.ByteSize == 5) ok = false;
  // The comparison also refuses values above the handshake constant.
  if (dcb.fDtrControl >= DTR_CONTROL_HANDSHAKE) ok = false;
  if (dcb.fRtsControl == RTS_CONTROL_TOGGLE) ok = false;
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  LineSettings line;
  line.baudRate = dcb.BaudRate;
  line.byteSize = dcb.ByteSize;
  line.parity = dcb.Parity;
  line.stopBits = dcb.StopBits;
  line.ctsFlow = dcb.fOutxCtsFlow != 0;
  line.dsrFlow = dcb.fOutxDsrFlow != 0;
  return line;
}

DCB DefaultDcb() {
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = 9600;
  dcb.fBinary = 1;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  return dcb;
}

}  // namespace krv

DWORD GetDcbFlagWord(const DCB& dcb) {
  DWORD flags = 0;
  // Bit-fields have no address, so the word is reached by byte offset; memcpy keeps that free of
  // aliasing trouble.
  std::memcpy(&flags, reinterpret_cast<const unsigned char*>(&dcb) + krv::kFlagWordOffset,
              sizeof flags);
  return flags;
}

void SetDcbFlagWord(DCB& dcb, DWORD flags) {
  std::memcpy(reinterpret_cast<unsigned char*>(&dcb) + krv::kFlagWordOffset, &flags,
              sizeof flags);
}
