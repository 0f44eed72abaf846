/*
 * Paints an owner-drawn button by a table that tells headers, links and pictures apart by control
 * id. DrawItem answers a draw request by filling the face, laying the picture over it where one
 * applies, and writing the window text last, so the caption stays on top. Redraw paints nothing
 * itself; it only marks the button so that a new request follows.
 */
#include "app/shell/image_button.h"

#include <algorithm>

namespace {

constexpr COLORREF kFace = RGB(230, 230, 230);
constexpr COLORREF kLowColourFace = RGB(0, 0, 160);

bool Holds(std::span<const int> ids, int id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void Fill(CDC* dc, const CRect& rect, COLORREF colour) {
  CBrush brush(colour);
  dc->FillRect(&rect, &brush);
}

}  // namespace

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
    // With 8 bits per pixel or fewer, headers and links alike get the plain dark face and no
    // picture.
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
  // Id 0 means no picture; the face already filled then stays as it is.
  if (picture == 0) return;
  CBitmap bitmap;
  if (!bitmap.LoadBitmap(picture)) return;
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  CBitmap* previous = memory.SelectObject(&bitmap);
  dc->BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), &memory, 0, 0, SRCCOPY);
  // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back first.
  memory.SelectObject(previous);
  memory.DeleteDC();
  bitmap.DeleteObject();
}

void CImageButton::Redraw() {
  // No erase is needed, as DrawItem fills the whole rectangle. The handle check matters:
  // InvalidateRect on a null window would repaint every window.
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}
