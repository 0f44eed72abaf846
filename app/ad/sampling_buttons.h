// The image buttons of the two A/D pages (see app/shell/image_button.h for the rules they
// share).
#pragma once

#include "app/shell/image_button.h"

// Sampling page (template 139): start/stop, settings and single reading by the sampling state.
class CSamplingButton : public CImageButton {
 public:
  CSamplingButton();
  using CImageButton::Redraw;
};

// Settings page (template 140): its two headers.
class CSamplingSetButton : public CImageButton {
 public:
  CSamplingSetButton();
};
