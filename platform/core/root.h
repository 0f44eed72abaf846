// The directory that holds the emulated handheld's state (registry, device names, installed
// files): $KRV_ROOT, or ${XDG_STATE_HOME:-$HOME/.local/state}/krv when it is not set.
#pragma once

#include <filesystem>

namespace krv {

// The root, created if it does not exist yet.
std::filesystem::path RootDirectory();
// The root the environment names, as it is.
std::filesystem::path RootPath();

}  // namespace krv
