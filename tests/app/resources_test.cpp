// The program's resources as the program registers them, the shared ones and the pages': every
// picture at its size with the face colour as its background, the menu bar, the templates.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/res/app_resources.h"
#include "app/res/resource.h"
#include "app/shell/pages.h"
#include "platform/gfx/gdi.h"

namespace krv {
namespace {

// The grey that the corners of the pictures must have, so that they blend into the form around
// them.
constexpr Pixel kFace = MakePixel(230, 230, 230);

struct Picture {
  UINT id;
  int width;
  int height;
};
constexpr Picture kPictures[] = {
    {130, 32, 32}, {131, 32, 32}, {132, 32, 32}, {133, 107, 54}, {134, 25, 25}, {142, 25, 25},
    {143, 25, 25}, {151, 25, 25}, {152, 21, 20}, {153, 21, 20},  {154, 25, 25}, {156, 25, 25},
    {144, 34, 52}, {145, 34, 52}, {146, 32, 49}, {147, 24, 49},  {148, 32, 49}, {149, 32, 49},
};

class AppResources : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterAppResources());
    // The pages' pictures are loaded by id further down, so both registrations must succeed before
    // a test body runs.
    ASSERT_TRUE(RegisterMainFormAndPages());
  }
};

// The shell's pictures and every page's, as registered.
std::vector<BitmapResource> ProgramPictures() {
  // Copies the entries into one list and keeps duplicates, which the caller needs to notice an id
  // used twice.
  std::vector<BitmapResource> all(AppBitmaps().begin(), AppBitmaps().end());
  for (const PageEntry& page : Pages()) {
    for (const BitmapResource& picture : page.pictures()) all.push_back(picture);
  }
  return all;
}

TEST_F(AppResources, EveryPictureHasItsSizeAndTheFaceColourAroundIt) {
  std::set<UINT> expected;
  for (const Picture& p : kPictures) expected.insert(p.id);
  std::set<UINT> registered;
  const std::vector<BitmapResource> pictures = ProgramPictures();
  for (const BitmapResource& b : pictures) registered.insert(b.id);
  EXPECT_EQ(registered, expected);
  // The set drops repeated ids and the list does not, so the sizes differ as soon as two entries
  // share one.
  EXPECT_EQ(registered.size(), pictures.size()) << "two pictures share an id";

  for (const Picture& p : kPictures) {
    SCOPED_TRACE(p.id);
    HBITMAP bitmap = LoadBitmapResource(p.id);
    ASSERT_NE(bitmap, nullptr);
    // A reference into the bitmap's own pixels, good only until DeleteObject below.
    const Surface& s = *SurfaceOf(bitmap);
    EXPECT_EQ(s.width(), p.width);
    EXPECT_EQ(s.height(), p.height);
    for (auto [x, y] :
         {std::pair{0, 0}, {p.width - 1, 0}, {0, p.height - 1}, {p.width - 1, p.height - 1}}) {
      EXPECT_EQ(s.at(x, y), kFace) << "corner " << x << ", " << y;
    }
    EXPECT_TRUE(DeleteObject(bitmap));
  }
  // Each bitmap loaded above was deleted in its turn, so a count over zero means that one stayed
  // alive.
  EXPECT_EQ(LiveGdiObjects().bitmaps, 0);
}

// The three cards differ in the colour of the body: purple, navy and red.
TEST_F(AppResources, TheCardsArePurpleNavyAndRed) {
  auto body = [](UINT id) {
    HBITMAP bitmap = LoadBitmapResource(id);
    // The pixel is copied out before the bitmap is deleted. The point (5, 26) lies on the body of
    // the card in all three pictures.
    Pixel p = SurfaceOf(bitmap)->at(5, 26);
    DeleteObject(bitmap);
    return p;
  };
  Pixel purple = body(IDB_CARD_MX10);
  Pixel navy = body(IDB_CARD_AI10);
  Pixel red = body(IDB_CARD_AO10);
  EXPECT_GT(RedOf(purple), 2 * GreenOf(purple));
  EXPECT_GT(BlueOf(purple), 2 * GreenOf(purple));
  EXPECT_GT(BlueOf(navy), 2 * RedOf(navy));
  // Three channels can add up to 765, so a sum under 300 asks for a dark colour: a blue of (0, 0,
  // 128) passes, while (100, 100, 255), at 455, does not.
  EXPECT_LT(RedOf(navy) + GreenOf(navy) + BlueOf(navy), 300);
  EXPECT_GT(RedOf(red), 3 * BlueOf(red));
  EXPECT_GT(RedOf(red), 3 * GreenOf(red));
}

TEST_F(AppResources, TheMenuBarOffersTheExitCommandUnderFile) {
  const MenuTemplate* menu = FindMenuTemplate(IDR_MAINFRAME);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->popups.size(), 1u);
  EXPECT_EQ(menu->popups[0].text, L"ファイル");
  ASSERT_EQ(menu->popups[0].items.size(), 1u);
  // Checked as a number, so giving the command another id fails here even if its constant changes
  // along with it.
  EXPECT_EQ(menu->popups[0].items[0].id, 32771u);
  EXPECT_EQ(menu->popups[0].items[0].text, L"アプリケーションの終了");
}

TEST_F(AppResources, TheShellsTemplatesAreRegistered) {
  for (UINT id : {IDD_ABOUTBOX, IDD_INIT}) {
    EXPECT_NE(FindDialogTemplate(id), nullptr) << id;
  }
}

}  // namespace
}  // namespace krv
