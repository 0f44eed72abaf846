// KEY arguments as scripts write them: HKLM\Drivers\Active\14, HKCU\ControlPanel\Power, a root
// alone (HKLM), or the roots' long names. Root names ignore letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/registry.h"

namespace krvreg {

struct KeyPath {
  HKEY root;
  std::wstring subKey;  // empty for the root itself
};

std::optional<KeyPath> ParseKeyPath(std::string_view text);

}  // namespace krvreg
