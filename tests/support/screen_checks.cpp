/*
 * Compares the screen, read pixel by pixel through the driver, with a bitmap resource or a colour,
 * and checks the controls of a page against its width. Areas are in screen coordinates, with the
 * right and bottom edges outside. The two checks that return an AssertionResult stop at the first
 * mismatch and say where it is.
 */
#include "tests/support/screen_checks.h"

#include <algorithm>

#include "platform/gfx/gdi.h"

namespace krv::test {

::testing::AssertionResult ShowsBitmapAt(const ProgramDriver& driver, const RECT& area,
                                         UINT bitmap) {
  HBITMAP handle = LoadBitmapResource(bitmap);
  if (!handle) return ::testing::AssertionFailure() << "no bitmap " << bitmap;
  const Surface picture = *SurfaceOf(handle);
  DeleteObject(handle);
  // Only the part both share is compared: a bitmap 32 wide in an area 20 wide is checked over 20
  // columns.
  const int width = std::min<int>(picture.width(), area.right - area.left);
  const int height = std::min<int>(picture.height(), area.bottom - area.top);
  // Without this an empty overlap would skip the loops and pass with no pixel compared.
  if (width <= 0 || height <= 0) {
    return ::testing::AssertionFailure() << "no room for bitmap " << bitmap;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Pixel p = picture.at(x, y);
      if (driver.Pixel(area.left + x, area.top + y) != RGB(RedOf(p), GreenOf(p), BlueOf(p))) {
        return ::testing::AssertionFailure()
               << "bitmap " << bitmap << " differs from the screen at " << x << ", " << y;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ControlsEndInside(HWND page) {
  RECT client{};
  if (!GetClientRect(page, &client)) return ::testing::AssertionFailure() << "no page";
  POINT origin{0, 0};
  ClientToScreen(page, &origin);
  // Visits the page's direct children and tests their right edges only. A client rectangle starts
  // at 0, so its right is the width: on a page beginning at 100 and 240 wide, a control may end at
  // 340 but not at 341.
  for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    RECT r{};
    GetWindowRect(child, &r);
    if (r.right > origin.x + client.right) {
      return ::testing::AssertionFailure() << "control " << GetDlgCtrlID(child) << " ends at "
                                           << r.right << ", past " << origin.x + client.right;
    }
  }
  return ::testing::AssertionSuccess();
}

int CountPixelsIn(const ProgramDriver& driver, const RECT& area, COLORREF colour) {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) n += driver.Pixel(x, y) == colour;
  }
  return n;
}

}  // namespace krv::test
