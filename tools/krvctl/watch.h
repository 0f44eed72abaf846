// krvctl attach --watch: attaches an adapter when its tty appears and detaches it when the tty
// goes, as the card's driver loaded and unloaded on the handheld, so a program started after
// plugging in finds it. Watches the folders with inotify, a missing one from its nearest parent
// until it appears; what a folder holds when its watch begins is attached first. Runs until
// SIGINT or SIGTERM, which end it at once, also in the middle of asking a tty.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

namespace krv::krvctl {

// /dev/serial/by-id and /dev (its ttyUSB* and ttyACM* only).
std::vector<std::filesystem::path> DefaultWatchFolders();

// Watches `folders` (in /dev only the USB and ACM ttys count; elsewhere every entry). Returns
// 0 once a signal ends it, or 1 at once when no folder can be watched or waited for.
int Watch(const std::vector<std::filesystem::path>& folders, int timeoutMs, std::ostream& out,
          std::ostream& err);

}  // namespace krv::krvctl
