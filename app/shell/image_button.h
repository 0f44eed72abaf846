// The owner-drawn image buttons of every page: section headers, small tool buttons, the GPIO
// port indicators and, on the main form, the adapter picture, the page links and the logo.
// One class per page, beside the page in its folder (the main form's in view_button.h); all draw by the
// same rules (CImageButton) from a table of their own:
// which controls are headers, which picture a control shows in which state of the document,
// and whether a held-down button keeps the look it had.
//
// A button only shows the document's state and never changes it: the page changes the
// document and then calls Redraw on the buttons that show what changed. Each button is
// attached to its template control with DDX_Control and given the document with SetOwner
// before the page is first painted.
#pragma once

#include <span>

#include "platform/framework/framework.h"

class CKRVMX10Doc;

namespace krv {

// What one class of the family draws.
struct ImageButtonTable {
  // Controls drawn as section headers: button-face colour, caption at (5, 5), no picture.
  std::span<const int> headers;
  // Controls whose caption lies at (25, 2), right of their picture; other captions lie at (0, 0).
  std::span<const int> links;
  // True: while the button is held down nothing is drawn, so it keeps the look it had.
  bool keepsLookWhileHeld;
  // The picture control `id` shows (a bitmap id), or 0 for none; null for a class that shows
  // no pictures. `document` may be null (no owner yet): nothing that depends on it is shown then.
  UINT (*image)(const CKRVMX10Doc* document, int id);
};

}  // namespace krv

class CImageButton : public CButton {
 public:
  ~CImageButton() override = default;

  // The document the button reads; not owned.
  void SetOwner(CKRVMX10Doc* owner) { m_pOwner = owner; }

  void DrawItem(LPDRAWITEMSTRUCT item) override;
  // The caption over the face and the picture.
  virtual void DrawLabel(CDC* dc, const CRect& rect, LPDRAWITEMSTRUCT item);
  // The picture for the control and the document's state, at the rectangle's top-left corner,
  // cut off where the button is smaller.
  void DrawImage(CDC* dc, const CRect& rect, LPDRAWITEMSTRUCT item);

 protected:
  explicit CImageButton(const krv::ImageButtonTable& table) : m_table(table) {}
  // Repaints the whole button (without erasing), for the classes whose look follows the
  // document.
  void Redraw();

  CKRVMX10Doc* m_pOwner = nullptr;

 private:
  const krv::ImageButtonTable& m_table;
};
