// Checks on what a headless program shows, shared by the tests of the main form and the pages.
#pragma once

#include <gtest/gtest.h>

#include "platform/backend/test_driver.h"

namespace krv::test {

// Whether `area` of the screen shows bitmap resource `bitmap` placed at its top-left corner and
// cut off where the area is smaller; an area of no size shows nothing.
::testing::AssertionResult ShowsBitmapAt(const ProgramDriver& driver, const RECT& area,
                                         UINT bitmap);

// Whether every shown child of `page` ends inside the page's client area on the right.
::testing::AssertionResult ControlsEndInside(HWND page);

// How many pixels of `area` of the screen have `colour`.
int CountPixelsIn(const ProgramDriver& driver, const RECT& area, COLORREF colour);

}  // namespace krv::test
