// Contexts and objects: selection, saved states, deletion rules, live counts, the display
// depth, and the framework's wrappers.
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/gdi.h"
#include "platform/gfx/gdi_classes.h"

namespace {

// Checks the rules that tie contexts and objects together, first on raw handles and then through
// the wrapper classes. Selecting an object returns the one it displaces, and an object held by a
// context or by one of its saved states cannot be deleted, so tests put the earlier objects back
// before cleaning up. Many compare krv::LiveGdiObjects with a count taken at their start, which
// exposes any handle left behind without depending on what ran before. The display depth is shared
// by all contexts, so its test sets it back at the end.
TEST(Objects, SelectObjectReturnsWhatWasSelected) {
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen1 = CreatePen(PS_SOLID, 1, RGB(1, 1, 1));
  HPEN pen2 = CreatePen(PS_DASH, 0, RGB(2, 2, 2));
  HBRUSH brush = CreateSolidBrush(RGB(3, 3, 3));
  HFONT font = CreateFont(-12, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0x20, L"ＭＳ ゴシック");
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
  ASSERT_TRUE(pen1 && pen2 && brush && font && bitmap);

  // A new context starts with the stock black pen, white brush and system font, so those come back
  // from the first selections.
  EXPECT_EQ(SelectObject(dc, pen1), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, pen2), pen1);
  EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(dc, font), GetStockObject(SYSTEM_FONT));
  HGDIOBJ firstBitmap = SelectObject(dc, bitmap);
  ASSERT_NE(firstBitmap, nullptr);  // the 1 x 1 bitmap of a new memory context
  EXPECT_EQ(SelectObject(dc, firstBitmap), bitmap);
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);

  // Stock objects go back in so that the loop below can delete ours; the bitmap was already
  // swapped out above.
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), pen2);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  for (HGDIOBJ o :
       {static_cast<HGDIOBJ>(pen1), static_cast<HGDIOBJ>(pen2), static_cast<HGDIOBJ>(brush),
        static_cast<HGDIOBJ>(font), static_cast<HGDIOBJ>(bitmap)}) {
    EXPECT_TRUE(DeleteObject(o));
  }
  EXPECT_FALSE(DeleteObject(pen1));  // already gone
  // A deleted handle is recognised and refused, and the context keeps what it had selected.
  EXPECT_EQ(SelectObject(dc, pen1), nullptr);
  DeleteDC(dc);
}

TEST(Objects, RestoreDCBringsBackObjectsColoursAndModes) {
  krv::Surface surface(4, 4);
  HDC dc = krv::CreateSurfaceDC(surface, {0, 0}, {0, 0, 4, 4});
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(1, 2, 3));
  HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
  HFONT font = CreateFont(-10, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0x20, L"ＭＳ　ゴシック");
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  SelectObject(dc, font);
  SetTextColor(dc, RGB(7, 8, 9));
  SetBkColor(dc, RGB(10, 11, 12));
  SetBkMode(dc, TRANSPARENT);

  // SaveDC returns the depth of the saved stack, which is also the number RestoreDC accepts.
  EXPECT_EQ(SaveDC(dc), 1);
  SelectObject(dc, GetStockObject(WHITE_PEN));
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetTextColor(dc, RGB(255, 0, 0));
  SetBkColor(dc, RGB(0, 255, 0));
  SetBkMode(dc, OPAQUE);
  EXPECT_EQ(SaveDC(dc), 2);
  // Changed after the second save, so the first restore has to discard this blue and bring back
  // red.
  SetTextColor(dc, RGB(0, 0, 255));

  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetTextColor(dc), RGB(7, 8, 9));
  EXPECT_EQ(GetBkColor(dc), RGB(10, 11, 12));
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  // Selecting a stock object serves twice: the return value shows what the restore brought back,
  // and the object is freed for deletion below.
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), pen);
  EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), brush);
  EXPECT_EQ(SelectObject(dc, GetStockObject(SYSTEM_FONT)), font);
  EXPECT_FALSE(RestoreDC(dc, -1));  // nothing saved any more

  // Back to a numbered level, dropping the later ones.
  SetBkMode(dc, OPAQUE);
  // Level 1 holds the opaque mode; the two saves that follow hold the transparent one.
  SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  SaveDC(dc);
  SaveDC(dc);
  // Only three levels are saved, so level 4 is refused and the stack stays as it was.
  EXPECT_FALSE(RestoreDC(dc, 4));
  // Returning to level 1 uses it up together with levels 2 and 3, which is why asking for it again
  // fails.
  EXPECT_TRUE(RestoreDC(dc, 1));
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_FALSE(RestoreDC(dc, 1));

  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(font));
}

TEST(Objects, SelectedOrSavedObjectsCannotBeDeleted) {
  const krv::GdiCounts before = krv::LiveGdiObjects();
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(1, 2, 3));
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(bitmap));
  // A refused deletion must leave the live count unchanged.
  EXPECT_EQ(krv::LiveGdiObjects().pens, before.pens + 1);

  SaveDC(dc);
  SelectObject(dc, oldPen);
  EXPECT_FALSE(DeleteObject(pen));  // a saved state still holds it
  RestoreDC(dc, -1);
  // RestoreDC selected the pen again, so it has to be taken out once more before it can be
  // deleted.
  SelectObject(dc, oldPen);
  EXPECT_TRUE(DeleteObject(pen));

  // Deleting the context lets go of its bitmap.
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(bitmap));
  (void)oldBitmap;

  // Stock objects survive any number of deletions.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  // Starts out grey so that the fill below proves the stock brush still paints after being
  // "deleted".
  krv::Surface s(1, 1, krv::MakePixel(9, 9, 9));
  HDC screen = krv::CreateSurfaceDC(s, {0, 0}, {0, 0, 1, 1});
  RECT r{0, 0, 1, 1};
  EXPECT_TRUE(FillRect(screen, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  EXPECT_EQ(s.at(0, 0), 0u);
  DeleteDC(screen);
  EXPECT_EQ(krv::LiveGdiObjects(), before);
}

TEST(Objects, ABitmapLivesInOneMemoryContextAtATime) {
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(a);
  krv::Surface s(2, 2);
  HDC screen = krv::CreateSurfaceDC(s, {0, 0}, {0, 0, 2, 2});
  HBITMAP bitmap = CreateCompatibleBitmap(a, 3, 3);
  HGDIOBJ old = SelectObject(a, bitmap);
  // The bitmap is still selected into `a`, so `b` refuses it and returns null until `a` lets it
  // go.
  EXPECT_EQ(SelectObject(b, bitmap), nullptr);
  EXPECT_EQ(SelectObject(screen, bitmap), nullptr);
  SelectObject(a, old);
  HGDIOBJ oldB = SelectObject(b, bitmap);
  EXPECT_NE(oldB, nullptr);
  // A memory context draws straight onto its bitmap, so both lead to the same surface object.
  EXPECT_EQ(krv::SurfaceOf(b), krv::SurfaceOf(bitmap));
  SelectObject(b, oldB);
  DeleteDC(a);
  DeleteDC(b);
  DeleteDC(screen);
  EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(Objects, LiveCountsCatchAPaintThatLeaks) {
  krv::Surface screen(20, 20);
  const krv::GdiCounts start = krv::LiveGdiObjects();
  // One complete paint with a pen, brush, memory context and bitmap. The flag skips a single
  // DeleteObject, so exactly one brush should be left over.
  auto paint = [&](bool leak) {
    HDC dc = krv::CreateSurfaceDC(screen, {0, 0}, {0, 0, 20, 20});
    CDC* cdc = CDC::FromHandle(dc);
    CPen pen(PS_SOLID, 1, RGB(80, 80, 80));
    CPen* old = cdc->SelectObject(&pen);
    cdc->MoveTo(0, 5);
    cdc->LineTo(20, 5);
    // Needed before `pen` goes out of scope, since its destructor could not delete a pen that is
    // still selected.
    cdc->SelectObject(old);
    HBRUSH brush = CreateSolidBrush(RGB(230, 230, 230));
    RECT r{0, 0, 20, 4};
    FillRect(dc, &r, brush);
    if (!leak) DeleteObject(brush);
    CDC memory;
    memory.CreateCompatibleDC(cdc);
    CBitmap picture;
    picture.CreateCompatibleBitmap(cdc, 4, 4);
    CBitmap* previous = memory.SelectObject(&picture);
    cdc->BitBlt(0, 0, 4, 4, &memory, 0, 0, SRCCOPY);
    // `picture` is declared after `memory` and so is destroyed first; left selected, its bitmap
    // would outlive the wrapper and be counted as a leak.
    memory.SelectObject(previous);
    DeleteDC(dc);
  };
  for (int i = 0; i < 50; ++i) paint(false);
  EXPECT_EQ(krv::LiveGdiObjects(), start);
  paint(true);
  krv::GdiCounts leaked = start;
  // Only the brush count may differ. This brush stays alive afterwards, which later tests tolerate
  // because they compare with their own starting counts.
  leaked.brushes += 1;
  EXPECT_EQ(krv::LiveGdiObjects(), leaked);
}

TEST(Objects, CountsFollowEachKind) {
  const krv::GdiCounts start = krv::LiveGdiObjects();
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen = CreatePen(PS_SOLID, 0, 0);
  HBRUSH brush = CreateSolidBrush(0);
  HFONT font = CreateFont(-12, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, L"ＭＳ ゴシック");
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 1, 1);
  const krv::GdiCounts all = krv::LiveGdiObjects();
  EXPECT_EQ(all.pens, start.pens + 1);
  EXPECT_EQ(all.brushes, start.brushes + 1);
  EXPECT_EQ(all.fonts, start.fonts + 1);
  EXPECT_EQ(all.bitmaps, start.bitmaps + 1);
  EXPECT_EQ(all.contexts, start.contexts + 1);
  GetSysColorBrush(COLOR_BTNFACE);  // the system's, not counted
  GetStockObject(GRAY_BRUSH);
  EXPECT_EQ(krv::LiveGdiObjects(), all);
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(dc);
  // The handle is already gone, so a second deletion reports failure and leaves the counts alone.
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(krv::LiveGdiObjects(), start);
}

TEST(Objects, TooLargeOrNegativeBitmapsAreRefused) {
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, -1, 5), nullptr);
  // That would be ten thousand million pixels; the request returns null instead of trying to
  // allocate them.
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 100000, 100000), nullptr);
  // Zero by zero is valid and gives a real object. Drawing on it succeeds without effect, and
  // reading a pixel gives CLR_INVALID.
  HBITMAP empty = CreateCompatibleBitmap(nullptr, 0, 0);
  ASSERT_NE(empty, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, empty);
  RECT r{0, 0, 5, 5};
  EXPECT_TRUE(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(empty);
}

TEST(Display, EightBitModeIsReportedWhilePixelsStayFullColour) {
  krv::Surface screen(2, 1);
  HDC dc = krv::CreateSurfaceDC(screen, {0, 0}, {0, 0, 2, 1});
  HDC memory = CreateCompatibleDC(dc);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
  // The depth belongs to the display rather than to one context, so both existing contexts report
  // the new value at once.
  EXPECT_TRUE(krv::SetDisplayBitsPerPixel(8));
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
  EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 8);
  // An unsupported depth is refused and the earlier setting of 8 remains.
  EXPECT_FALSE(krv::SetDisplayBitsPerPixel(16));
  EXPECT_EQ(krv::DisplayBitsPerPixel(), 8);
  SetPixel(dc, 1, 0, RGB(1, 2, 3));
  EXPECT_EQ(screen.at(1, 0), krv::MakePixel(1, 2, 3));
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2);
  // Puts the shared setting back, or later tests would see an 8-bit display.
  EXPECT_TRUE(krv::SetDisplayBitsPerPixel(24));
  EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 24);
  DeleteDC(memory);
  DeleteDC(dc);
}

TEST(Rects, IntersectAndUnion) {
  struct Case {
    RECT a, b, meet, join;
    BOOL meets;
  };
  const Case cases[] = {
      {{0, 0, 4, 4}, {2, 2, 6, 6}, {2, 2, 4, 4}, {0, 0, 6, 6}, TRUE},
      {{0, 0, 2, 2}, {2, 0, 4, 2}, {0, 0, 0, 0}, {0, 0, 4, 2}, FALSE},  // edges only touch
      {{0, 0, 0, 0}, {1, 1, 3, 3}, {0, 0, 0, 0}, {1, 1, 3, 3}, FALSE},  // empty adds nothing
  };
  for (const Case& c : cases) {
    // Starts with values that match no expected result, so an empty intersection passes only if
    // IntersectRect really writes zeros.
    RECT meet{9, 9, 9, 9}, join{};
    EXPECT_EQ(IntersectRect(&meet, &c.a, &c.b), c.meets);
    EXPECT_TRUE(EqualRect(&meet, &c.meet));
    UnionRect(&join, &c.a, &c.b);
    EXPECT_TRUE(EqualRect(&join, &c.join));
  }
  CRect r(1, 2, 11, 7);
  EXPECT_EQ(r.Width(), 10);
  EXPECT_EQ(r.Height(), 5);
  // Left and top edges belong to the rectangle, right and bottom do not: x = 1 is inside and x =
  // 11 is outside.
  EXPECT_TRUE(r.PtInRect({1, 2}));
  EXPECT_FALSE(r.PtInRect({11, 2}));
}

// --- The framework's wrappers ---

TEST(Wrappers, FromHandleGivesOneTemporaryThatDoesNotOwnTheContext) {
  const krv::GdiCounts start = krv::LiveGdiObjects();
  krv::Surface screen(3, 3);
  HDC dc = krv::CreateSurfaceDC(screen, {0, 0}, {0, 0, 3, 3});
  CDC* wrapper = CDC::FromHandle(dc);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->m_hDC, dc);
  // Asking again for the same handle finds the existing wrapper instead of making another.
  EXPECT_EQ(CDC::FromHandle(dc), wrapper);
  EXPECT_EQ(CDC::FromHandle(nullptr), nullptr);
  // Counts the one context created above; the wrapper adds nothing to it.
  EXPECT_EQ(krv::LiveGdiObjects().contexts, start.contexts + 1);
  EXPECT_TRUE(DeleteDC(dc));  // takes the temporary with it
  EXPECT_EQ(krv::LiveGdiObjects(), start);
  EXPECT_EQ(CDC::FromHandle(dc), nullptr);
}

TEST(Wrappers, OwnersDeleteTheirHandlesAndSelectionsReturnTheirWrappers) {
  const krv::GdiCounts start = krv::LiveGdiObjects();
  {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CPen first(PS_SOLID, 1, RGB(1, 1, 1));
    CPen second(PS_DASH, 0, RGB(2, 2, 2));
    CBrush brush(RGB(3, 3, 3));
    CFont font;
    ASSERT_TRUE(font.CreateFont(-15, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS,
                                L"ＭＳ　ゴシック"));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 5, 5));
    EXPECT_FALSE(bitmap.CreateCompatibleBitmap(&dc, 5, 5));  // holds one already

    CPen* stock = dc.SelectObject(&first);
    ASSERT_NE(stock, nullptr);
    // The displaced stock pen has no wrapper of its own in this test, so the returned one is
    // recognised by its handle.
    EXPECT_EQ(stock->m_hObject, GetStockObject(BLACK_PEN));
    // Returns the address of the caller's own object, not a temporary, because `first` is still
    // attached to that handle.
    EXPECT_EQ(dc.SelectObject(&second), &first);
    EXPECT_EQ(dc.SelectObject(stock), &second);
    CBrush* oldBrush = dc.SelectObject(&brush);
    CFont* oldFont = dc.SelectObject(&font);
    CBitmap* oldBitmap = dc.SelectObject(&bitmap);
    CGdiObject* generic = oldBitmap;
    // Passes a base class pointer to reach the general overload, which must return the same
    // wrapper as the typed one.
    EXPECT_EQ(dc.SelectObject(generic), &bitmap);
    EXPECT_EQ(dc.SelectObject(&bitmap), oldBitmap);
    // From here on the first objects go back in. `dc` was declared first and is destroyed last, so
    // anything still selected could not be deleted by its wrapper at the end of the scope.
    EXPECT_EQ(dc.SelectObject(oldBitmap), &bitmap);
    EXPECT_EQ(dc.SelectObject(oldFont), &font);
    EXPECT_EQ(dc.SelectObject(oldBrush), &brush);
    LOGFONT lf{};
    EXPECT_EQ(font.GetLogFont(&lf), static_cast<int>(sizeof(LOGFONT)));
    EXPECT_EQ(lf.lfHeight, -15);
    EXPECT_EQ(std::wstring(lf.lfFaceName), L"ＭＳ　ゴシック");
    BITMAP bm{};
    bitmap.GetBitmap(&bm);
    EXPECT_EQ(bm.bmWidth, 5);

    const krv::GdiCounts live = krv::LiveGdiObjects();
    EXPECT_EQ(live.pens, start.pens + 2);
    EXPECT_EQ(live.contexts, start.contexts + 1);
    // Works because `first` was displaced earlier; the wrapper then clears its handle, so its
    // destructor has nothing left to delete.
    EXPECT_TRUE(first.DeleteObject());
    EXPECT_EQ(first.m_hObject, nullptr);
  }
  EXPECT_EQ(krv::LiveGdiObjects(), start);
}

TEST(Wrappers, AWrapperWhoseObjectIsStillSelectedLetsGoOfIt) {
  const krv::GdiCounts start = krv::LiveGdiObjects();
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = nullptr;
  {
    CBrush brush(RGB(1, 2, 3));
    old = SelectObject(dc, brush);
  }  // deletion refused: the brush lives on, selected
  EXPECT_EQ(krv::LiveGdiObjects().brushes, start.brushes + 1);
  // The wrapper is gone, so the displaced handle returned here is the way to reach the brush and
  // delete it.
  HGDIOBJ brush = SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(brush));
  DeleteDC(dc);
  EXPECT_EQ(krv::LiveGdiObjects(), start);
}

TEST(Wrappers, StockObjectsOutliveTheirWrappers) {
  HGDIOBJ black = GetStockObject(BLACK_BRUSH);
  {
    CBrush brush;
    ASSERT_TRUE(brush.CreateStockObject(BLACK_BRUSH));
    // While the wrapper is attached, looking up the handle finds this very object, even for a
    // stock brush.
    EXPECT_EQ(CGdiObject::FromHandle(black), &brush);
  }
  // The first wrapper has been destroyed, so the lookup must supply another one instead of
  // returning a dangling pointer.
  CBrush* again = CBrush::FromHandle(static_cast<HBRUSH>(black));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->m_hObject, black);
  EXPECT_TRUE(again->DeleteObject());  // a stock object stays
  // Looks the wrapper up afresh rather than reusing `again`, whose DeleteObject has just been
  // called.
  EXPECT_EQ(CBrush::FromHandle(static_cast<HBRUSH>(black))->m_hObject, black);
  krv::Surface s(1, 1, krv::MakePixel(5, 5, 5));
  HDC dc = krv::CreateSurfaceDC(s, {0, 0}, {0, 0, 1, 1});
  CDC::FromHandle(dc)->FillRect(CRect(0, 0, 1, 1), CBrush::FromHandle(static_cast<HBRUSH>(black)));
  EXPECT_EQ(s.at(0, 0), 0u);
  EXPECT_TRUE(CDC::FromHandle(dc)->DeleteDC());
  // Deleting through the wrapper ends the context too, so its handle no longer resolves.
  EXPECT_EQ(CDC::FromHandle(dc), nullptr);
}

// The framework's string class, as far as the drawing calls look at it.
class FakeString {
 public:
  explicit FakeString(const wchar_t* s) : m_text(s) {}
  // Counts wchar_t units, the same measure as the explicit length passed to the plain text calls.
  int GetLength() const { return static_cast<int>(m_text.size()); }
  // The pointer refers to m_text and stays valid only as long as this object lives.
  operator LPCWSTR() const { return m_text.c_str(); }

 private:
  std::wstring m_text;
};

TEST(Wrappers, StringOverloadsDrawTheWholeString) {
  krv::Surface a(60, 20), b(60, 20);
  HDC da = krv::CreateSurfaceDC(a, {0, 0}, {0, 0, 60, 20});
  HDC db = krv::CreateSurfaceDC(b, {0, 0}, {0, 0, 60, 20});
  const FakeString text(L"A/D 終了");
  CRect clip(0, 0, 40, 20);
  // The overload takes its length from the string, while the plain call on the second surface
  // passes 6 by hand: three characters, a space and two more. Equal surfaces mean the whole text
  // was drawn and clipped alike.
  CDC::FromHandle(da)->ExtTextOut(2, 2, ETO_CLIPPED, clip, text, nullptr);
  ExtTextOut(db, 2, 2, ETO_CLIPPED, &clip, L"A/D 終了", 6, nullptr);
  EXPECT_EQ(a, b);
  const CSize extent = CDC::FromHandle(da)->GetTextExtent(text);
  SIZE direct{};
  GetTextExtentPoint32(db, L"A/D 終了", 6, &direct);
  EXPECT_EQ(extent, direct);
  // Rules out that both measurements agree merely because both are zero.
  EXPECT_GT(extent.cx, 0);
  DeleteDC(da);
  DeleteDC(db);
}

}  // namespace
