/*
 * Supplies the main form's picture choice and caption colours to the shared button drawing. Both
 * look the control up in the page list and read the model from the document, so a changed model
 * shows at the next repaint.
 */
#include "app/shell/view_button.h"

#include "app/res/resource.h"
#include "app/shell/krvmx10_doc.h"
#include "app/shell/pages.h"

namespace {

constexpr COLORREF kLinkColour = RGB(0, 0, 255);
constexpr COLORREF kMissingPageColour = RGB(80, 80, 80);

constexpr int kViewHeaders[] = {IDC_DEVICE_INFO, IDC_SELECT};

UINT ViewImage(const CKRVMX10Doc* doc, int id) {
  switch (id) {
    case IDC_PICTURE:
      if (!doc) return 0;
      if (const krv::model::ModelTraits* traits = krv::model::FindModel(doc->m_model)) {
        return traits->cardPicture;
      }
      return 0;
    case IDC_LOGO:
      return IDB_LOGO;
    default:
      break;
  }
  // Other ids are looked up as page links; a header is none, so it gets 0.
  const krv::PageEntry* page = krv::FindPage(id);
  return page ? page->picture : 0;
}

const krv::ImageButtonTable& ViewTable() {
  // The base class keeps a reference to this table, so it is static and outlasts the constructor
  // call.
  static const krv::ImageButtonTable table{kViewHeaders, krv::PageLinks(), false, &ViewImage};
  return table;
}

}  // namespace

CViewButton::CViewButton() : CImageButton(ViewTable()) {}

void CViewButton::DrawLabel(CDC* dc, const CRect& rect, LPDRAWITEMSTRUCT item) {
  // A link to a page the model lacks is grey; without a document every link is blue.
  if (const krv::PageEntry* page = krv::FindPage(static_cast<int>(item->CtlID))) {
    const bool present = !m_pOwner || page->modelHasIt(m_pOwner->m_model);
    // Set before the base class draws the caption; ids that are no page link keep the colour
    // already set.
    dc->SetTextColor(present ? kLinkColour : kMissingPageColour);
  }
  CImageButton::DrawLabel(dc, rect, item);
}
