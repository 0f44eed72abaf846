// The page's resources, registered at start from the page list (app/shell/pages.h): its dialog
// templates and the pictures only it shows.
#pragma once

#include <span>
#include <vector>

#include "app/res/app_resources.h"
#include "platform/ui/dialog.h"

namespace krv {

// Templates 139 (the A/D sampling page) and 140 (the A/D settings page).
std::vector<DialogTemplate> AdDialogTemplates();

// The pictures of app/ad/bitmaps.
std::span<const BitmapResource> AdPictures();

}  // namespace krv
