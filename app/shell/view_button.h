// The main form's image buttons: the adapter picture by model, the logo, the headers and the
// page links (from the page list, app/shell/pages.h), whose captions are grey for a page the
// model lacks.
#pragma once

#include "app/shell/image_button.h"

class CViewButton : public CImageButton {
 public:
  CViewButton();
  using CImageButton::Redraw;
  void DrawLabel(CDC* dc, const CRect& rect, LPDRAWITEMSTRUCT item) override;
};
