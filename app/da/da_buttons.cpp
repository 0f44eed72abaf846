/*
 * Chooses the picture of each D/A page button by its control identifier; the output switch shows
 * the action a press would take, so an output that is on gives IDB_STOP.
 */
#include "app/da/da_buttons.h"

#include "app/da/da_resource.h"
#include "app/res/resource.h"
#include "app/shell/krvmx10_doc.h"

namespace {

constexpr int kDaHeaders[] = {IDC_DA_CHANNEL_HEADER, IDC_DA_OUTPUT_HEADER};

UINT DaImage(const CKRVMX10Doc* doc, int id) {
  switch (id) {
    case IDC_DA_OUTPUT:
      if (!doc) return 0;
      return doc->m_daOutputOn ? IDB_STOP : IDB_START;
    case IDC_DA_INCREASE:
      return IDB_STEP_UP;
    case IDC_DA_DECREASE:
      return IDB_STEP_DOWN;
    default:
      return 0;
  }
}

constexpr krv::ImageButtonTable kDaTable{kDaHeaders, {}, true, &DaImage};

}  // namespace

CDaButton::CDaButton() : CImageButton(kDaTable) {}
