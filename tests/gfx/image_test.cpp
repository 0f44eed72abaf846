// Text images, bitmap resources and PNG files.
#include "platform/gfx/image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gfx/gdi.h"
#include "platform/gfx/gdi_classes.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_root.h"

namespace {

// The picture comes as C source, so the parser has to skip the comments and take just the quoted
// strings. The first, "4 3 3 1", gives width, height, number of colours and characters per pixel.
// The space is a colour key like any other and stands for None, so spaces inside the strings
// count. The bitmap resource test below registers the same text.
constexpr char kArrow[] = R"(/* XPM */
static const char* arrow[] = {
/* width height colours chars */
"4 3 3 1",
". c #E6E6E6",
"g c #00A000",
"  c None",
/* pixels */
"g.. ",
"gg. ",
"g.. "
};)";

TEST(Xpm, ReadsPaletteAndGrid) {
  const auto r = krv::ParseXpm(kArrow);
  ASSERT_FALSE(r.IsError()) << krv::ErrorMessageOf(r);
  const krv::Pixel grey = krv::MakePixel(0xE6, 0xE6, 0xE6), green = krv::MakePixel(0, 0xA0, 0);
  // None becomes the pixel value 0. The row "g.. " therefore reads green, grey, grey, 0.
  const krv::Pixel want[3][4] = {
      {green, grey, grey, 0}, {green, green, grey, 0}, {green, grey, grey, 0}};
  // The size is asserted before the loop, which would otherwise ask for pixels outside the
  // picture.
  ASSERT_EQ(r->width(), 4);
  ASSERT_EQ(r->height(), 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(r->at(x, y), want[y][x]) << x << "," << y;
  }
}

// Once the escapes are undone the two keys are a backslash with an a, and a quote with a b; undone
// too late, each would count as three characters. The row names the second key first, so pixel 0
// is #A0B0C0. That line also mixes the case of its hex digits and carries a further entry, "m
// None", which must not disturb the colour.
TEST(Xpm, TwoCharactersPerPixelAndEscapes) {
  const auto r =
      krv::ParseXpm("\"2 1 2 2\", \"\\\\a c #102030\", \"\\\"b c #a0B0c0 m None\", \"\\\"b\\\\a\"");
  ASSERT_FALSE(r.IsError()) << krv::ErrorMessageOf(r);
  EXPECT_EQ(r->at(0, 0), krv::MakePixel(0xA0, 0xB0, 0xC0));
  EXPECT_EQ(r->at(1, 0), krv::MakePixel(0x10, 0x20, 0x30));
}

TEST(Xpm, MalformedImagesGiveAClearErrorAndNoPicture) {
  // `says` is a piece of the expected message, enough to tell which check refused the text.
  struct Case {
    std::string text;
    std::string says;
  };
  // Each text breaks one rule. "2 1 1 3" asks for three characters per pixel, "2 2 1 1" promises
  // two rows but brings one, and ". c #000000" given twice defines one key two times.
  const Case cases[] = {
      {"", "no quoted strings"},
      {"\"2 2 1\"", "header"},
      {"\"0 2 1 1\"", "size"},
      {"\"2 1 1 3\", \"abc c #000000\", \"abcabc\"", "one or two characters"},
      {"\"2 1 1 1\"", "colour table"},
      {"\"2 1 1 1\", \". c red\", \"..\"", "#RRGGBB"},
      {"\"2 1 1 1\", \". #000000\", \"..\"", "colour line"},
      {"\"2 1 2 1\", \". c #000000\", \". c #FFFFFF\", \"..\"", "defined twice"},
      {"\"2 2 1 1\", \". c #000000\", \"..\"", "rows"},
      {"\"2 1 1 1\", \". c #000000\", \"..\", \"..\"", "more rows"},
      {"\"2 1 1 1\", \". c #000000\", \".\"", "row 0 has 1 characters"},
      {"\"2 1 1 1\", \". c #000000\", \".x\"", "column 1"},
      {"\"2 1 1 1\", \". c #000000\",\n\"..", "line 2: string not closed"},
      {"/* open comment \"2 1 1 1\"", "comment not closed"},
      {"\"2 1 1 1\", \"\\n c #000000\", \"..\"", "escapes"},
  };
  for (const Case& c : cases) {
    const auto r = krv::ParseXpm(c.text);
    EXPECT_TRUE(r.IsError()) << c.text;
    EXPECT_NE(krv::ErrorMessageOf(r).find(c.says), std::string::npos)
        << c.text << " -> " << krv::ErrorMessageOf(r);
  }
}

TEST(BitmapResources, LoadBitmapGivesAFreshCopyEachTime) {
  ASSERT_EQ(krv::ErrorMessageOf(krv::RegisterBitmapResource(134, kArrow)), "");
  // Counted after registering, so that whatever the resource itself holds is not mistaken for a
  // leak.
  const krv::GdiCounts start = krv::LiveGdiObjects();
  // The resource number travels in the pointer argument, as is usual for numbered resources in
  // Windows.
  HBITMAP a = LoadBitmap(nullptr, reinterpret_cast<LPCWSTR>(std::uintptr_t{134}));
  ASSERT_NE(a, nullptr);
  {
    // The block ends the life of `b`, whose destructor gives its bitmap back; `a` and `c` are bare
    // handles and need DeleteObject.
    CBitmap b;
    ASSERT_TRUE(b.LoadBitmap(134));
    // The first check compares the pixels, the second the addresses: equal pictures on separate
    // surfaces.
    EXPECT_EQ(*krv::SurfaceOf(a), *krv::SurfaceOf(b));
    EXPECT_NE(krv::SurfaceOf(a), krv::SurfaceOf(b));
    EXPECT_EQ(krv::LiveGdiObjects().bitmaps, start.bitmaps + 2);
    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(999));
  }
  krv::SurfaceOf(a)->set(0, 0, 0);  // drawing on one copy leaves the resource alone
  HBITMAP c = krv::LoadBitmapResource(134);
  EXPECT_EQ(krv::SurfaceOf(c)->at(0, 0), krv::MakePixel(0, 0xA0, 0));
  DeleteObject(a);
  DeleteObject(c);
  EXPECT_EQ(krv::LiveGdiObjects(), start);

  // The header promises one row and none follows. The error names the bitmap's number, and the
  // failed registration leaves nothing to load under 135.
  const std::string error =
      krv::ErrorMessageOf(krv::RegisterBitmapResource(135, "\"1 1 1 1\", \". c #000000\""));
  EXPECT_NE(error.find("bitmap 135"), std::string::npos) << error;
  EXPECT_EQ(krv::LoadBitmapResource(135), nullptr);
}

TEST(Png, WrittenAndReadBackExactly) {
  krv::test::TempRoot root;
  // Width and height differ, so swapped axes would show. The largest channel values, 6 * 40 and 4
  // * 60, are both 240 and fit a byte, which gives every pixel its own colour.
  krv::Surface s(7, 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x)
      s.set(x, y, krv::MakePixel(static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 60), 0xA5));
  }
  const auto path = root.path() / "screen.png";
  ASSERT_EQ(krv::ErrorMessageOf(krv::WritePng(s, path)), "");
  const auto back = krv::ReadPng(path);
  ASSERT_FALSE(back.IsError()) << krv::ErrorMessageOf(back);
  EXPECT_EQ(*back, s);
}

// A screenshot onto a full disk: the earlier picture stays whole, no half one beside it.
TEST(Png, AFullDiskLeavesTheEarlierPicture) {
  krv::test::TempRoot root;
  const auto folder = root.path() / "pictures";
  std::filesystem::create_directory(folder);
  krv::test::SmallDisk disk(folder, 16);
  if (!disk.why_not().empty()) GTEST_SKIP() << disk.why_not();
  const auto path = folder / "screen.png";
  // The earlier picture, small enough to fit. Its width of 2 identifies it again at the end.
  ASSERT_EQ(krv::ErrorMessageOf(krv::WritePng(krv::Surface(2, 2), path)), "");
  // Noise does not compress: far more than the disk holds.
  krv::Surface noise(240 * 2, 320 * 2);
  std::uint32_t seed = 1;
  // A fixed seed gives the same noise on every run. The shift drops the generator's lowest bits,
  // which repeat after short periods and would help the compressor. The 480 by 640 pixels hold 24
  // bits of noise each, about 900 KB.
  for (krv::Pixel& p : noise.pixels()) p = (seed = seed * 1103515245u + 12345u) >> 8;
  EXPECT_EQ(krv::ErrorMessageOf(krv::WritePng(noise, path)),
            "cannot write " + path.string() + ": No space left on device");
  const auto back = krv::ReadPng(path);
  ASSERT_FALSE(back.IsError()) << krv::ErrorMessageOf(back);
  EXPECT_EQ(back->width(), 2);
  // Counts the folder's entries: only screen.png may be left, with no temporary beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(Png, FailuresAreReported) {
  krv::test::TempRoot root;
  // The folder "no" was never made, so the file cannot be created; the message has to name it.
  const std::string unwritable =
      krv::ErrorMessageOf(krv::WritePng(krv::Surface(2, 2), root.path() / "no" / "x.png"));
  EXPECT_NE(unwritable.find("x.png"), std::string::npos) << unwritable;
  // An empty surface has no pixels to write and must give an error too.
  EXPECT_NE(krv::ErrorMessageOf(krv::WritePng(krv::Surface(), root.path() / "empty.png")), "");
  // The unnamed stream is closed at the end of this statement, so the text is in the file before
  // ReadPng opens it.
  std::ofstream(root.path() / "text.png") << "not a picture";
  const auto bad = krv::ReadPng(root.path() / "text.png");
  EXPECT_TRUE(bad.IsError());
  EXPECT_NE(krv::ErrorMessageOf(bad).find("text.png"), std::string::npos)
      << krv::ErrorMessageOf(bad);
}

}  // namespace
