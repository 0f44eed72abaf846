/*
 * Implements adding, querying, listing and deleting registry keys and values for the command line.
 * The four commands share one order: check that the arguments are UTF-8, parse KEY into a root and
 * a subkey, and only then touch the registry. Command keeps the key as typed and turns mistakes
 * and registry errors into a message plus an exit code, with bad usage kept apart from failed
 * operations. Results go to the output stream and messages to the error stream.
 */
#include "tools/krvreg/commands.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "platform/core/registry.h"
#include "platform/core/text.h"
#include "tools/cli/exit_codes.h"
#include "tools/krvreg/key_path.h"

namespace krvreg {
namespace {

using krv::cli::kExitFailed;
using krv::cli::kExitSucceeded;
using krv::cli::kExitUsage;

// One command's context: the KEY as typed, for messages.
class Command {
 public:
  Command(const std::string& key, std::ostream& err) : m_key(key), m_err(err) {}

  int Fail(const std::string& message) {
    m_err << "krvreg: " << message << '\n';
    return kExitFailed;
  }
  int Usage(const std::string& message) {
    m_err << "krvreg: " << message << '\n';
    return kExitUsage;
  }
  // A message for a registry error that no caller explained better.
  int Fail(LONG error) {
    switch (error) {
      case ERROR_FILE_NOT_FOUND:
        return Fail("no such key: " + m_key);
      case ERROR_INVALID_PARAMETER:
        return Fail("bad key " + m_key + ": a level is empty or longer than 255 characters");
      case ERROR_BADDB:
        return Fail("damaged or unreadable registry database " + krv::RegistryErrorDetail());
      case ERROR_WRITE_PROTECT:
        return Fail("cannot write the registry database " + krv::RegistryErrorDetail());
      case ERROR_SHARING_VIOLATION:
        return Fail("registry database busy for too long: " + krv::RegistryErrorDetail());
      default:
        return Fail(m_key + ": registry error " + std::to_string(error));
    }
  }

  // False, with the message, when an argument is not valid UTF-8: the registry keeps text as
  // given, so a wrong byte is refused rather than turned into U+FFFD.
  bool IsUtf8(const char* what, const Argument& argument) {
    // An argument that was not given passes, so callers need not check optional ones first.
    if (!argument || krv::FromValidUtf8(*argument)) return true;
    std::string shown;
    for (unsigned char c : *argument) {
      static const char kHex[] = "0123456789abcdef";
      if (c >= 0x20 && c < 0x7f) {
        shown += static_cast<char>(c);
      } else {
        // Other bytes are shown as two hex digits, which keeps the message itself printable: byte
        // 0xE9 gives c >> 4 = 14, "e", and c & 0xF = 9, so "\xe9".
        shown += "\\x";
        shown += kHex[c >> 4];
        shown += kHex[c & 0xF];
      }
    }
    m_err << "krvreg: " << what << " '" << shown << "' is not valid UTF-8\n";
    return false;
  }

  bool ArgumentsAreUtf8(const Argument& name, const Argument& data = std::nullopt) {
    // Stops at the first bad argument, so one message is printed even when several are wrong.
    return IsUtf8("KEY", m_key) && IsUtf8("NAME", name) && IsUtf8("DATA", data);
  }

  // Has to succeed before path() is used; until then m_path holds only its zero-initialised value.
  bool Parse() {
    std::optional<KeyPath> path = ParseKeyPath(m_key);
    if (!path) return false;
    m_path = *path;
    return true;
  }
  int BadKey() { return Usage("bad key " + m_key + ": it must start with HKLM or HKCU"); }

  const KeyPath& path() const { return m_path; }
  const std::string& key() const { return m_key; }

 private:
  std::string m_key;
  std::ostream& m_err;
  KeyPath m_path{};
};

// Text is printed as text and a well-formed DWORD in decimal. Other types, and a DWORD of the
// wrong size, come out as hex bytes: 0x0A 0xFF prints as "0a ff".
std::string FormatData(DWORD type, const std::vector<BYTE>& data) {
  if (type == REG_SZ) {
    // The division rounds down, so stray bytes that do not fill a whole character are left out and
    // the copy stays within both buffers.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    return krv::ToUtf8(text.c_str());  // up to the terminator
  }
  if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
    DWORD number = 0;
    std::memcpy(&number, data.data(), sizeof number);
    return std::to_string(number);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (BYTE b : data) {
    if (!hex.empty()) hex += ' ';
    hex += kHex[b >> 4];
    hex += kHex[b & 0xF];
  }
  return hex;
}

// Asks for the size first, then for the data. On success `data` has exactly the value's length; on
// an error other than ERROR_MORE_DATA the code goes back to the caller.
LONG ReadValue(HKEY key, const std::wstring& name, DWORD& type, std::vector<BYTE>& data) {
  for (;;) {  // again if the value grew between the two calls
    DWORD size = 0;
    LONG error = RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (error != ERROR_SUCCESS) return error;
    data.resize(size);
    error = RegQueryValueEx(key, name.c_str(), nullptr, &type, data.data(), &size);
    if (error == ERROR_MORE_DATA) continue;
    // The value may also have shrunk since the first call; this drops the unused tail.
    data.resize(size);
    return error;
  }
}

LONG OpenKey(const KeyPath& path, krv::ScopedKey& key) {
  return RegOpenKeyEx(path.root, path.subKey.c_str(), 0, KEY_READ, key.out());
}

// Accepts the whole text or nothing: "0x1F" gives 31, while "12a" stops before the end and is
// refused. std::from_chars also refuses a sign, leading spaces and a value too large for DWORD.
bool ParseNumber(const std::string& text, DWORD& number) {
  int base = 10;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // A bare "0x" is too short for this branch, so it is read as decimal, stops at the "x" and is
  // refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    begin += 2;
  }
  auto [stop, error] = std::from_chars(begin, end, number, base);
  return error == std::errc() && stop == end && begin != end;
}

}  // namespace

int Add(const std::string& key, const Argument& name, const Argument& data, bool dword, std::ostream&,
        std::ostream& err) {
  Command command(key, err);
  if (!command.ArgumentsAreUtf8(name, data)) return kExitUsage;
  if (!command.Parse()) return command.BadKey();
  if (name && !data) return command.Usage("add " + key + " " + *name + ": DATA is missing");
  // Together with the check above, this guarantees that *data exists when --dword is parsed below.
  if (dword && !name) return command.Usage("--dword needs NAME and DATA");
  DWORD number = 0;
  // Parsed before the key is created, so a bad number leaves no empty key behind.
  if (dword && !ParseNumber(*data, number)) {
    return command.Usage("--dword needs a number from 0 to 4294967295, not '" + *data + "'");
  }
  krv::ScopedKey opened;
  // Opens the key if it exists and creates it otherwise, so adding to an existing key is not an
  // error.
  LONG error = RegCreateKeyEx(command.path().root, command.path().subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, opened.out(), nullptr);
  if (error != ERROR_SUCCESS) return command.Fail(error);
  if (!name) return kExitSucceeded;
  std::wstring valueName = krv::FromUtf8(*name);
  if (dword) {
    error = RegSetValueEx(opened, valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof number);
  } else {
    std::wstring text = krv::FromUtf8(*data);
    // The size is in bytes and includes the terminator: "ab" is stored as 3 * sizeof(wchar_t)
    // bytes.
    error = RegSetValueEx(opened, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  // The key is already open here, so this error is blamed on the value name; the general message
  // would blame the key.
  if (error == ERROR_INVALID_PARAMETER) return command.Fail("value name too long: " + *name);
  return error == ERROR_SUCCESS ? kExitSucceeded : command.Fail(error);
}

int Query(const std::string& key, const Argument& name, std::ostream& out, std::ostream& err) {
  Command command(key, err);
  if (!command.ArgumentsAreUtf8(name)) return kExitUsage;
  if (!command.Parse()) return command.BadKey();
  krv::ScopedKey opened;
  if (LONG error = OpenKey(command.path(), opened); error != ERROR_SUCCESS) return command.Fail(error);
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  if (name) {
    LONG error = ReadValue(opened, krv::FromUtf8(*name), type, data);
    // Handled here because the general text for this code says that the key is missing, while here
    // the key was opened and the value is not there.
    if (error == ERROR_FILE_NOT_FOUND) return command.Fail(key + " has no value '" + *name + "'");
    if (error != ERROR_SUCCESS) return command.Fail(error);
    out << FormatData(type, data) << '\n';
    return kExitSucceeded;
  }
  std::vector<wchar_t> valueName(16384);
  for (DWORD index = 0;; ++index) {
    // Reset on each round, because RegEnumValue replaces the buffer's capacity with the length of
    // the name it found.
    auto length = static_cast<DWORD>(valueName.size());
    LONG error = RegEnumValue(opened, index, valueName.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (error == ERROR_NO_MORE_ITEMS) return kExitSucceeded;
    // The enumeration fetches names only; the type and data are then read by name, with
    // ReadValue's handling of sizes.
    if (error == ERROR_SUCCESS) error = ReadValue(opened, valueName.data(), type, data);
    if (error != ERROR_SUCCESS) return command.Fail(error);
    out << krv::ToUtf8(valueName.data()) << '=' << FormatData(type, data) << '\n';
  }
}

int List(const std::string& key, std::ostream& out, std::ostream& err) {
  Command command(key, err);
  if (!command.ArgumentsAreUtf8(std::nullopt)) return kExitUsage;
  if (!command.Parse()) return command.BadKey();
  krv::ScopedKey opened;
  if (LONG error = OpenKey(command.path(), opened); error != ERROR_SUCCESS) return command.Fail(error);
  for (DWORD index = 0;; ++index) {
    // Room for a name of 255 characters, the longest level a key may have, and its terminator.
    wchar_t subkey[256];
    DWORD length = 256;
    LONG error = RegEnumKeyEx(opened, index, subkey, &length, nullptr, nullptr, nullptr, nullptr);
    if (error == ERROR_NO_MORE_ITEMS) return kExitSucceeded;
    if (error != ERROR_SUCCESS) return command.Fail(error);
    out << krv::ToUtf8(subkey) << '\n';
  }
}

int Delete(const std::string& key, const Argument& name, std::ostream&, std::ostream& err) {
  Command command(key, err);
  if (!command.ArgumentsAreUtf8(name)) return kExitUsage;
  if (!command.Parse()) return command.BadKey();
  // With NAME only that value goes and the key stays, which is allowed on a root key too.
  if (name) {
    krv::ScopedKey opened;
    if (LONG error = OpenKey(command.path(), opened); error != ERROR_SUCCESS) return command.Fail(error);
    LONG error = RegDeleteValue(opened, krv::FromUtf8(*name).c_str());
    if (error == ERROR_FILE_NOT_FOUND) return command.Fail(key + " has no value '" + *name + "'");
    return error == ERROR_SUCCESS ? kExitSucceeded : command.Fail(error);
  }
  // An empty subkey means that KEY named just HKLM or HKCU.
  if (command.path().subKey.empty()) return command.Usage("a root key cannot be deleted: " + key);
  LONG error = RegDeleteKey(command.path().root, command.path().subKey.c_str());
  // RegDeleteKey does not delete recursively; its refusal is reported as subkeys that have to go
  // first.
  if (error == ERROR_ACCESS_DENIED) return command.Fail(key + " still has subkeys; delete them first");
  return error == ERROR_SUCCESS ? kExitSucceeded : command.Fail(error);
}

}  // namespace krvreg
