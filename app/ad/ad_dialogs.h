// The dialog templates of the page, registered at start from the page list
// (app/shell/pages.h).
#pragma once

#include <vector>

#include "platform/ui/dialog.h"

namespace krv {

// Templates 139 (the A/D sampling page) and 140 (the A/D settings page).
std::vector<DialogTemplate> AdDialogTemplates();

}  // namespace krv
