// The page's resources, registered at start from the page list (app/shell/pages.h): its dialog
// templates and the pictures only it shows.
#pragma once

#include <span>
#include <vector>

#include "app/res/app_resources.h"
#include "platform/ui/dialog.h"

namespace krv {

// Templates 135 (the GPIO data page) and 136 (the GPIO settings page).
std::vector<DialogTemplate> GpioDialogTemplates();

// The pictures of app/gpio/bitmaps.
std::span<const BitmapResource> GpioPictures();

}  // namespace krv
