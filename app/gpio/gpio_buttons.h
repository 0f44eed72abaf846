// The image buttons of the two GPIO pages (see app/shell/image_button.h for the rules they
// share).
#pragma once

#include "app/shell/image_button.h"

// GPIO data page (template 135): settings, port A conversion, and each port's indicator by its
// mode and level.
class CGpioButton : public CImageButton {
 public:
  CGpioButton();
  using CImageButton::Redraw;
};

// GPIO settings page (template 136): its header.
class CGpioSetButton : public CImageButton {
 public:
  CGpioSetButton();
};
