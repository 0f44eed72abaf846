// The dialog templates of the page, registered at start from the page list
// (app/shell/pages.h).
#pragma once

#include <vector>

#include "platform/ui/dialog.h"

namespace krv {

// Templates 135 (the GPIO data page) and 136 (the GPIO settings page).
std::vector<DialogTemplate> GpioDialogTemplates();

}  // namespace krv
