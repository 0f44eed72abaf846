// The dialog templates of the page, registered at start from the page list
// (app/shell/pages.h).
#pragma once

#include <vector>

#include "platform/ui/dialog.h"

namespace krv {

// Template 138 (the D/A page).
std::vector<DialogTemplate> DaDialogTemplates();

}  // namespace krv
