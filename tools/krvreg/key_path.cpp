/*
 * Splits a key path at its first backslash, matches the left part against a fixed root table, and
 * converts the rest from UTF-8 as the subkey.
 */
#include "tools/krvreg/key_path.h"

#include <strings.h>

#include "platform/core/text.h"

namespace krvreg {

std::optional<KeyPath> ParseKeyPath(std::string_view text) {
  struct Root {
    const char* name;
    HKEY key;
  };
  static const Root kRoots[] = {
      {"HKLM", HKEY_LOCAL_MACHINE},
      {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {"HKCU", HKEY_CURRENT_USER},
      {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
  };
  std::size_t cut = text.find('\\');
  std::string root(text.substr(0, cut));
  for (const Root& r : kRoots) {
    if (strcasecmp(root.c_str(), r.name) != 0) continue;
    // Without this return, npos + 1 wraps to 0 and "HKLM" would become its own subkey.
    if (cut == std::string_view::npos) return KeyPath{r.key, {}};
    return KeyPath{r.key, krv::FromUtf8(text.substr(cut + 1))};
  }
  return std::nullopt;
}

}  // namespace krvreg
