// The image buttons of the D/A page (see app/shell/image_button.h for the rules they share).
#pragma once

#include "app/shell/image_button.h"

// D/A page (template 138): output on/off by the output's state, step up and down.
class CDaButton : public CImageButton {
 public:
  CDaButton();
  using CImageButton::Redraw;
};
