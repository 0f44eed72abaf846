/*
 * Keeps the program's texts in one process-wide map from id to text, guarded by a mutex.
 * Registration fills the map, and the lookups share one helper that copies a text out under the
 * lock. The wide LoadString cuts that copy to the caller's buffer, while the narrow one converts
 * it to UTF-8 first.
 */
#include "platform/core/resources.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/core/text.h"

namespace krv {
namespace {

struct Strings {
  std::mutex mutex;
  std::map<UINT, const wchar_t*> texts;
};

// Allocated once and never deleted, so code that runs during exit still finds the map and its
// mutex.
Strings& TheStrings() {
  static Strings* strings = new Strings;
  return *strings;
}

bool Find(UINT id, std::wstring& text) {
  Strings& strings = TheStrings();
  std::lock_guard lock(strings.mutex);
  auto it = strings.texts.find(id);
  if (it == strings.texts.end()) return false;
  // A registered null text counts as found and empty, unlike an unknown id.
  text = it->second ? it->second : L"";
  return true;
}

}  // namespace

void RegisterStringTable(std::span<const StringResource> table) {
  Strings& strings = TheStrings();
  std::lock_guard lock(strings.mutex);
  for (const StringResource& entry : table) strings.texts[entry.id] = entry.text;
}

std::wstring LoadStringResource(UINT id) {
  std::wstring text;
  Find(id, text);
  return text;
}

}  // namespace krv

int LoadString(HINSTANCE /*instance: one table per program*/, UINT id, LPWSTR buffer,
               int bufferMax) {
  if (!buffer || bufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring text;
  if (!krv::Find(id, text)) {
    buffer[0] = L'\0';
    return 0;
  }
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(bufferMax - 1));
  std::copy_n(text.begin(), count, buffer);
  buffer[count] = L'\0';
  return static_cast<int>(count);
}

int LoadString(HINSTANCE /*instance*/, UINT id, LPSTR buffer, int bufferMax) {
  if (!buffer || bufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring text;
  if (!krv::Find(id, text)) {
    buffer[0] = '\0';
    return 0;
  }
  const std::string utf8 = krv::ToUtf8(text);
  // With bufferMax 2 and a text of one two-byte character, count starts at 1, falls on the
  // continuation byte and drops to 0.
  std::size_t count = std::min(utf8.size(), static_cast<std::size_t>(bufferMax - 1));
  // Back off to the start of a character: continuation bytes are 10xxxxxx.
  while (count > 0 && count < utf8.size() &&
         (static_cast<unsigned char>(utf8[count]) & 0xC0) == 0x80) {
    --count;
  }
  std::copy_n(utf8.begin(), count, buffer);
  buffer[count] = '\0';
  return static_cast<int>(count);
}
