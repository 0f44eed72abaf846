// The window's screenshot key (F12, or Print Screen where the desktop passes it on): the screen
// as a PNG, at its own 240 x 320 or, with Shift, at the window's scale.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/error_or.h"
#include "platform/gfx/surface.h"

namespace krv {

// $XDG_PICTURES_DIR, else the XDG_PICTURES_DIR line of user-dirs.dirs (in $XDG_CONFIG_HOME,
// default ~/.config), if that folder exists; otherwise the working folder.
std::filesystem::path PicturesFolder();

// Writes `screen`, each pixel a scale x scale block, as NAME-YYYYMMDD-HHMMSS.png (local time,
// with -2, -3, ... when that name is taken) into `folder`; the file's path.
ErrorOr<std::filesystem::path> SaveScreenPicture(const Surface& screen, int scale,
                                                 const std::filesystem::path& folder,
                                                 const std::string& name);

}  // namespace krv
