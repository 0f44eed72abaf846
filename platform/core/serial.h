// Serial ports, as the handheld's programs open and drive them. "COMn:" names (any case)
// resolve to an in-process device registered under the name (serial_device.h), else to the
// tty that KRV_ROOT/dev/COMn: links to; other names are not found (ERROR_FILE_NOT_FOUND).
// A port is never shared: a second open fails with ERROR_ACCESS_DENIED while the first is
// open, in this process or another. Transfers are synchronous whatever the open flags say;
// a tty runs on real time, an in-process device on the current clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/handles.h"
#include "platform/core/types.h"

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

inline constexpr BYTE NOPARITY = 0;
inline constexpr BYTE ODDPARITY = 1;
inline constexpr BYTE EVENPARITY = 2;
inline constexpr BYTE MARKPARITY = 3;
inline constexpr BYTE SPACEPARITY = 4;
inline constexpr BYTE ONESTOPBIT = 0;
inline constexpr BYTE ONE5STOPBITS = 1;
inline constexpr BYTE TWOSTOPBITS = 2;
inline constexpr DWORD DTR_CONTROL_DISABLE = 0;
inline constexpr DWORD DTR_CONTROL_ENABLE = 1;
inline constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_DISABLE = 0;
inline constexpr DWORD RTS_CONTROL_ENABLE = 1;
inline constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_TOGGLE = 3;

// 28 bytes; the flag bits share one 32-bit word at offset 8, fBinary in bit 0.
struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
static_assert(sizeof(DCB) == 28);

// The flag word of a DCB as one number, for code that sets all its flags in one go.
DWORD GetDcbFlagWord(const DCB& dcb);
void SetDcbFlagWord(DCB& dcb, DWORD flags);

inline constexpr DWORD MAXDWORD = 0xFFFFFFFF;

// Read: a total limit of multiplier x bytes + constant from the call's start (both 0: none),
// and an interval limit between two bytes once the first arrived (0: none). An interval of
// MAXDWORD with both totals 0 returns at once with what is there; with multiplier MAXDWORD
// and a constant, it returns as soon as any byte is there, or after the constant.
// Write: a total limit of multiplier x bytes + constant (both 0: none).
struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};

// The hold flags are bits 0 to 6 of the first word.
struct COMSTAT {
  DWORD fCtsHold : 1;
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  DWORD cbInQue;
  DWORD cbOutQue;
};

// ClearCommError's error bits.
inline constexpr DWORD CE_RXOVER = 0x0001;
inline constexpr DWORD CE_OVERRUN = 0x0002;
inline constexpr DWORD CE_RXPARITY = 0x0004;
inline constexpr DWORD CE_FRAME = 0x0008;
inline constexpr DWORD CE_BREAK = 0x0010;

// How a transfer ended when ReadFile or WriteFile fail: the other side closed the line (a
// hang-up: nothing more crosses it until the port is closed and opened again), or the program
// aborted its transfers (krv::AbortTransfers).
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;
inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

inline constexpr DWORD SETRTS = 3;
inline constexpr DWORD CLRRTS = 4;
inline constexpr DWORD SETDTR = 5;
inline constexpr DWORD CLRDTR = 6;

HANDLE CreateFile(LPCWSTR name, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                  DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL GetCommState(HANDLE port, DCB* dcb);
BOOL SetCommState(HANDLE port, DCB* dcb);
BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);
BOOL SetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);
BOOL ReadFile(HANDLE port, LPVOID buffer, DWORD toRead, LPDWORD read, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE port, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               OVERLAPPED* overlapped);
BOOL ClearCommError(HANDLE port, LPDWORD errors, COMSTAT* status);
BOOL EscapeCommFunction(HANDLE port, DWORD function);
// CloseHandle (handles.h) closes a port.

namespace krv {

// Within this process, the device name `name` (e.g. L"TTY:") opens the tty at `tty` directly,
// for a program told which tty to use rather than which port; an empty path removes it.
void SetDeviceAlias(const std::wstring& name, const std::filesystem::path& tty);
// The file a device name opens when no in-process device has it: its alias, or
// KRV_ROOT/dev/<NAME>.
std::filesystem::path DeviceFileOf(const std::wstring& name);
// Every byte this process's ports have received so far, from any thread: for a progress
// display beside a long read.
std::uint64_t BytesReceived();
void CountReceived(std::size_t bytes);

// The fifteen flag bits of a DCB's flag word (fBinary to fAbortOnError); the bits above them
// are kept as read.
inline constexpr DWORD kDcbFlagBits = 0x7FFF;
// The flag word of the adapters' line: binary, parity check, CTS and DSR output flow, DTR on,
// DSR sensitivity, the error character, RTS on; everything else off.
inline constexpr DWORD kAdapterLineFlags = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 |
                                           DTR_CONTROL_ENABLE << 4 | 1u << 6 | 1u << 10 |
                                           RTS_CONTROL_ENABLE << 12;
static_assert(kAdapterLineFlags == 0x145F);

struct AdapterLineSettings {
  DWORD baudRate = 115200;
  BYTE byteSize = 8;
  BYTE parity = NOPARITY;
  BYTE stopBits = ONESTOPBIT;
  DWORD readTimeoutMs = 1000;   // a read returns after this long with what arrived
  DWORD writeTimeoutMs = 1000;  // a write gives up after this long
};

// Sets an open port up for an adapter: the speed and framing of `settings` with the adapters'
// flag word, then its total read and write time-outs (every other time-out 0). A refused
// time-out is not looked at: a port that took the line settings takes these. False when the
// port refused the line settings.
bool SetUpAdapterLine(HANDLE port, const AdapterLineSettings& settings);

// Called when a read or write finds that it has to wait on the line, before its first wait, with
// the longest that wait may last (nullopt: no limit): a program waiting on the line takes no
// messages, so the user interface shows what it has drawn there. The user interface's runtime
// installs it while a display is attached; empty: none.
using LineWaitHook = std::function<void(std::optional<Millis> longest)>;
void SetLineWaitHook(LineWaitHook hook);

// For a signal handler (async-signal-safe): the transfer under way on any port ends at once
// with what it moved, failing with ERROR_OPERATION_ABORTED, and so does every later one until
// ResumeTransfers().
void AbortTransfers();
void ResumeTransfers();
bool TransfersAborted();

}  // namespace krv
