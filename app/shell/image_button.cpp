#include "app/shell/image_button.h"

#include <algorithm>

#include "app/res/resource.h"
#include "app/shell/krvmx10_doc.h"

namespace {

constexpr COLORREF kFace = RGB(230, 230, 230);
constexpr COLORREF kLowColourFace = RGB(0, 0, 160);
constexpr COLORREF kLinkColour = RGB(0, 0, 255);
constexpr COLORREF kMissingPageColour = RGB(80, 80, 80);

bool Holds(std::span<const int> ids, int id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void Fill(CDC* dc, const CRect& rect, COLORREF colour) {
  CBrush brush(colour);
  dc->FillRect(&rect, &brush);
}

// ---- the tables ----

constexpr int kViewHeaders[] = {IDC_DEVICE_INFO, IDC_SELECT};
constexpr int kViewLinks[] = {IDC_AD, IDC_DA, IDC_GPIO};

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
    case IDC_AD:
    case IDC_DA:
    case IDC_GPIO:
      return IDB_LINK_ARROW;
    default:
      return 0;
  }
}

constexpr krv::ImageButtonTable kViewTable{kViewHeaders, kViewLinks, false, &ViewImage};

}  // namespace

// ---- the drawing every class shares ----

void CImageButton::DrawItem(LPDRAWITEMSTRUCT item) {
  CDC* dc = CDC::FromHandle(item->hDC);
  dc->SaveDC();
  const CRect rect(item->rcItem);
  const int bitsPerPixel = dc->GetDeviceCaps(BITSPIXEL);

  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    if (m_table.keepsLookWhileHeld && (item->itemState & ODS_SELECTED)) {
      // Held down: it keeps its look; the release brings a request that repaints it.
      dc->RestoreDC(-1);
      return;
    }
    if (bitsPerPixel <= 8) {
      Fill(dc, rect, kLowColourFace);
    } else if (Holds(m_table.headers, static_cast<int>(item->CtlID))) {
      Fill(dc, rect, GetSysColor(COLOR_BTNFACE));
    } else {
      Fill(dc, rect, kFace);
      DrawImage(dc, rect, item);
    }
    DrawLabel(dc, rect, item);
  }
  // A focus change redraws the caption only: no focus rectangle, no new face.
  if ((item->itemAction & ODA_FOCUS) || (item->itemState & ODS_FOCUS)) {
    DrawLabel(dc, rect, item);
  }
  dc->RestoreDC(-1);
}

void CImageButton::DrawLabel(CDC* dc, const CRect& rect, LPDRAWITEMSTRUCT item) {
  CString text;
  GetWindowText(text);
  if (text.IsEmpty()) return;
  dc->SetBkMode(TRANSPARENT);
  const int id = static_cast<int>(item->CtlID);
  CPoint at(0, 0);
  if (Holds(m_table.headers, id)) {
    at = CPoint(5, 5);
  } else if (Holds(m_table.links, id)) {
    at = CPoint(25, 2);
  }
  // The button selects no font: the caption comes out in the font the page gave the control.
  dc->ExtTextOut(rect.left + at.x, rect.top + at.y, ETO_CLIPPED, &rect, text, nullptr);
}

void CImageButton::DrawImage(CDC* dc, const CRect& rect, LPDRAWITEMSTRUCT item) {
  if (!m_table.image) return;
  const UINT picture = m_table.image(m_pOwner, static_cast<int>(item->CtlID));
  if (picture == 0) return;
  CBitmap bitmap;
  if (!bitmap.LoadBitmap(picture)) return;
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  CBitmap* previous = memory.SelectObject(&bitmap);
  dc->BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), &memory, 0, 0, SRCCOPY);
  memory.SelectObject(previous);
  memory.DeleteDC();
  bitmap.DeleteObject();
}

void CImageButton::Redraw() {
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// ---- the main form's class ----

CViewButton::CViewButton() : CImageButton(kViewTable) {}

void CViewButton::DrawLabel(CDC* dc, const CRect& rect, LPDRAWITEMSTRUCT item) {
  // A link to a page the model lacks is grey; without a document every link is blue.
  const AdapterModel model = m_pOwner ? m_pOwner->m_model : ADAPTER_KRV_MX10;
  switch (item->CtlID) {
    case IDC_AD:
      dc->SetTextColor(ModelHasAnalogInput(model) ? kLinkColour : kMissingPageColour);
      break;
    case IDC_DA:
      dc->SetTextColor(ModelHasAnalogOutput(model) ? kLinkColour : kMissingPageColour);
      break;
    case IDC_GPIO:
      dc->SetTextColor(kLinkColour);
      break;
    default:
      break;
  }
  CImageButton::DrawLabel(dc, rect, item);
}
