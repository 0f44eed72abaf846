// The port API: name resolution for CreateFile, and each call handed to the port behind the
// handle.
#include "platform/core/serial.h"

#include <atomic>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/core/network_address.h"
#include "platform/core/root.h"
#include "platform/core/serial_line.h"
#include "platform/core/serial_transports.h"
#include "platform/core/text.h"

namespace {

// Device names (canonical, so upper case) are letters, digits and a final colon ("COM5:");
// anything else, a path above all, never reaches the file system.
bool IsDeviceName(const std::wstring& name) {
  // For "COM5:" end is 4: the letters take i to 3, the digit takes it to 4, and the name passes.
  // "TTY:" passes without digits, "5:" fails for want of a letter, and "A/B:" stops at the slash
  // before end.
  if (name.size() < 2 || name.back() != L':') return false;
  const std::size_t end = name.size() - 1;
  std::size_t i = 0;
  while (i < end && name[i] >= L'A' && name[i] <= L'Z') ++i;
  if (i == 0) return false;
  while (i < end && name[i] >= L'0' && name[i] <= L'9') ++i;
  return i == end;
}

// A lone counter that orders no other data, so relaxed atomic access is enough.
std::atomic<std::uint64_t> g_received{0};
std::mutex g_aliasMutex;
// Keyed by canonical name and guarded by g_aliasMutex.
std::map<std::wstring, std::filesystem::path> g_aliases;

// Expects a canonical name, as the map's keys are. The path is returned by value, so it stays
// valid once the lock is released; an empty one means no alias.
std::filesystem::path AliasTarget(const std::wstring& device) {
  std::lock_guard lock(g_aliasMutex);
  auto it = g_aliases.find(device);
  return it == g_aliases.end() ? std::filesystem::path() : it->second;
}

// Callers hold the shared pointer for their whole call, which keeps the port object alive even if
// another thread closes the handle meanwhile.
std::shared_ptr<krv::SerialPort> PortOf(HANDLE handle) {
  auto port = krv::FindHandleAs<krv::SerialPort>(handle);
  if (!port) SetLastError(ERROR_INVALID_HANDLE);
  return port;
}

BOOL Refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

void krv::SetDeviceAlias(const std::wstring& name, const std::filesystem::path& tty) {
  std::lock_guard lock(g_aliasMutex);
  if (tty.empty()) {
    g_aliases.erase(CanonicalDeviceName(name));
  } else {
    g_aliases[CanonicalDeviceName(name)] = tty;
  }
}

std::filesystem::path krv::DeviceFileOf(const std::wstring& name) {
  const std::wstring device = CanonicalDeviceName(name);
  std::filesystem::path tty = AliasTarget(device);
  // RootDirectory runs only when there is no alias, so an aliased name does not create the root as
  // a side effect.
  return tty.empty() ? RootDirectory() / "dev" / ToUtf8(device) : tty;
}

std::string krv::NetworkUrlOf(const std::wstring& name) {
  const std::filesystem::path file = DeviceFileOf(name);
  if (IsNetworkUrl(file.string())) return file.string();
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::read_symlink(file, ec);
  return !ec && IsNetworkUrl(target.string()) ? target.string() : std::string();
}

std::uint64_t krv::BytesReceived() { return g_received.load(std::memory_order_relaxed); }

void krv::CountReceived(std::size_t bytes) {
  if (bytes > 0) g_received.fetch_add(bytes, std::memory_order_relaxed);
}

HANDLE CreateFile(LPCWSTR name, DWORD access, DWORD /*shareMode: ports are never shared*/,
                  SECURITY_ATTRIBUTES* /*security*/, DWORD disposition,
                  DWORD /*flagsAndAttributes: transfers are synchronous*/, HANDLE templateFile) {
  if (!name || disposition != OPEN_EXISTING || templateFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::wstring device = krv::CanonicalDeviceName(name);
  if (!IsDeviceName(device)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  bool found = false;
  std::shared_ptr<krv::SerialPort> port = krv::OpenInProcessPort(device, access, found);
  if (!found) {
    const std::string url = krv::NetworkUrlOf(device);
    port = url.empty() ? krv::OpenTtyPort(krv::DeviceFileOf(device), access)
                       : krv::OpenNetworkPort(url, access);
  }
  if (!port) return INVALID_HANDLE_VALUE;
  return krv::AddHandle(std::move(port));
}

BOOL GetCommState(HANDLE handle, DCB* dcb) {
  auto port = PortOf(handle);
  if (!port) return FALSE;
  if (!dcb) return Refuse(ERROR_INVALID_PARAMETER);
  return port->GetState(*dcb) ? TRUE : FALSE;
}

BOOL SetCommState(HANDLE handle, DCB* dcb) {
  auto port = PortOf(handle);
  if (!port) return FALSE;
  if (!dcb) return Refuse(ERROR_INVALID_PARAMETER);
  // The whole DCB is checked before the port sees it, so refused settings leave the port as it
  // was.
  std::optional<krv::LineSettings> line = krv::CheckedLineSettings(*dcb);
  if (!line) return FALSE;
  return port->SetState(*dcb, *line) ? TRUE : FALSE;
}

BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) {
  auto port = PortOf(handle);
  if (!port) return FALSE;
  if (!timeouts) return Refuse(ERROR_INVALID_PARAMETER);
  *timeouts = port->timeouts();
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) {
  auto port = PortOf(handle);
  if (!port) return FALSE;
  if (!timeouts) return Refuse(ERROR_INVALID_PARAMETER);
  port->set_timeouts(*timeouts);
  return TRUE;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, OVERLAPPED* overlapped) {
  // Cleared before any check, so a call refused early reports 0 instead of whatever the caller's
  // variable held.
  if (read) *read = 0;
  auto port = PortOf(handle);
  if (!port) return FALSE;
  // A null buffer is accepted for a zero-length read, which still goes to the port.
  if ((!buffer && toRead > 0) || overlapped) return Refuse(ERROR_INVALID_PARAMETER);
  if (!port->CanRead()) return Refuse(ERROR_ACCESS_DENIED);
  DWORD done = 0;
  const bool ok = port->Read({static_cast<std::uint8_t*>(buffer), toRead}, done);
  // Reported on failure too, since a transfer that fails part way may already have moved bytes.
  if (read) *read = done;
  return ok ? TRUE : FALSE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               OVERLAPPED* overlapped) {
  if (written) *written = 0;
  auto port = PortOf(handle);
  if (!port) return FALSE;
  if ((!buffer && toWrite > 0) || overlapped) return Refuse(ERROR_INVALID_PARAMETER);
  if (!port->CanWrite()) return Refuse(ERROR_ACCESS_DENIED);
  DWORD done = 0;
  const bool ok = port->Write({static_cast<const std::uint8_t*>(buffer), toWrite}, done);
  if (written) *written = done;
  return ok ? TRUE : FALSE;
}

BOOL ClearCommError(HANDLE handle, LPDWORD errors, COMSTAT* status) {
  auto port = PortOf(handle);
  if (!port) return FALSE;
  // Collected in locals first: a failed query leaves the caller's variables untouched, and either
  // pointer may be null.
  DWORD bits = 0;
  COMSTAT state{};
  if (!port->GetStatus(bits, state)) return FALSE;
  if (errors) *errors = bits;
  if (status) *status = state;
  return TRUE;
}

BOOL EscapeCommFunction(HANDLE handle, DWORD function) {
  auto port = PortOf(handle);
  if (!port) return FALSE;
  return port->SetModemLine(function) ? TRUE : FALSE;
}

// Starts from the port's current DCB, so the fields not set here, such as the XON/XOFF limits and
// the special characters, keep their values.
bool krv::SetUpAdapterLine(HANDLE port, const AdapterLineSettings& settings) {
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  if (!GetCommState(port, &dcb)) return false;
  dcb.BaudRate = settings.baudRate;
  dcb.ByteSize = settings.byteSize;
  dcb.Parity = settings.parity;
  dcb.StopBits = settings.stopBits;
  // Clears the fifteen flag bits, then sets the adapters': a word of 0xFFFF8003 becomes 0xFFFF8000
  // and then 0xFFFF945F, its upper bits intact.
  SetDcbFlagWord(dcb, (GetDcbFlagWord(dcb) & ~kDcbFlagBits) | kAdapterLineFlags);
  if (!SetCommState(port, &dcb)) return false;
  // With the multipliers 0 the limits don't grow with the transfer's length: at the default 1000,
  // a read of 1 byte and one of 500 both end after a second at most. A setting of 0 means no limit
  // at all.
  COMMTIMEOUTS timeouts{.ReadIntervalTimeout = 0,
                        .ReadTotalTimeoutMultiplier = 0,
                        .ReadTotalTimeoutConstant = settings.readTimeoutMs,
                        .WriteTotalTimeoutMultiplier = 0,
                        .WriteTotalTimeoutConstant = settings.writeTimeoutMs};
  SetCommTimeouts(port, &timeouts);
  return true;
}
