// The page's resources, registered at start from the page list (app/shell/pages.h): its dialog
// templates and the pictures only it shows.
#pragma once

#include <span>
#include <vector>

#include "app/res/app_resources.h"
#include "platform/ui/dialog.h"

namespace krv {

// Template 138 (the D/A page).
std::vector<DialogTemplate> DaDialogTemplates();

// The pictures of app/da/bitmaps.
std::span<const BitmapResource> DaPictures();

}  // namespace krv
