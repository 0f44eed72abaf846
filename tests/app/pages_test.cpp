// The page list against the main form's template: every page's link is there, drawn by the
// view's buttons, and shows a picture the program has; every page's templates are registered.
#include "app/shell/pages.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/res/app_resources.h"
#include "app/res/resource.h"
#include "app/shell/krvmx10_view.h"
#include "platform/ui/dialog.h"

namespace krv {
namespace {

class PageList : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterAppResources());
    RegisterMainFormAndPages();
  }
};

TEST_F(PageList, TheMainFormFillsTheScreensWidth) {
  const DialogTemplate* form = FindDialogTemplate(IDD_KRVMX10_FORM);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(DialogUnitsToPixelsX(form->rect.width), 240);
}

// In the list's order, one line apart, under the "Select" header.
TEST_F(PageList, TheLinksStandInAColumnInTheListsOrder) {
  const DialogTemplate* form = FindDialogTemplate(IDD_KRVMX10_FORM);
  ASSERT_NE(form, nullptr);
  std::vector<DialogItemTemplate> links;
  for (const DialogItemTemplate& item : form->items) {
    if (FindPage(item.id)) links.push_back(item);
  }
  ASSERT_EQ(links.size(), Pages().size());
  for (std::size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(links[i].id, Pages()[i].link);
    EXPECT_EQ(links[i].text, Pages()[i].caption);
    EXPECT_EQ(links[i].rect.x, 2);
    EXPECT_EQ(links[i].rect.y, 58 + 12 * static_cast<int>(i));
    // A link the form has no room for would cross the separator under the links.
    EXPECT_LE(DialogUnitsToPixelsY(links[i].rect.y + links[i].rect.height), kMainFormLinksEndY)
        << "the main form has room for no more links";
  }
}

TEST_F(PageList, EveryPageHasAnOwnerDrawnLinkOfItsOwnOnTheMainForm) {
  const DialogTemplate* form = FindDialogTemplate(IDD_KRVMX10_FORM);
  ASSERT_NE(form, nullptr);
  std::set<int> links;
  for (const PageEntry& page : Pages()) {
    SCOPED_TRACE(page.link);
    EXPECT_TRUE(links.insert(page.link).second) << "two pages share a link";
    int found = 0;
    for (const DialogItemTemplate& item : form->items) {
      if (item.id != page.link) continue;
      ++found;
      EXPECT_EQ(item.className, WC_BUTTON);
      EXPECT_EQ(item.style & BS_TYPEMASK, BS_OWNERDRAW);
    }
    EXPECT_EQ(found, 1);
    EXPECT_NE(FindPage(page.link), nullptr);
  }
  EXPECT_EQ(std::set<int>(PageLinks().begin(), PageLinks().end()), links);
  EXPECT_EQ(FindPage(IDC_LOGO), nullptr);
}

TEST_F(PageList, EveryLinksPictureIsOneOfTheProgramsPictures) {
  std::set<UINT> pictures;
  for (const BitmapResource& bitmap : AppBitmaps()) pictures.insert(bitmap.id);
  for (const PageEntry& page : Pages()) {
    SCOPED_TRACE(page.link);
    EXPECT_TRUE(pictures.count(page.picture));
    EXPECT_NE(page.modelHasIt, nullptr);
    EXPECT_NE(page.open, nullptr);
  }
}

TEST_F(PageList, EveryPagesTemplatesAreRegistered) {
  std::set<UINT> registered;
  for (const PageEntry& page : Pages()) {
    for (const DialogTemplate& dialog : page.templates()) {
      SCOPED_TRACE(dialog.id);
      const DialogTemplate* found = FindDialogTemplate(dialog.id);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->items.size(), dialog.items.size());
      registered.insert(dialog.id);
    }
  }
  // The data and settings pages of the A/D, the D/A and the two GPIO pages.
  EXPECT_EQ(registered, (std::set<UINT>{135, 136, 138, 139, 140}));
}

}  // namespace
}  // namespace krv
