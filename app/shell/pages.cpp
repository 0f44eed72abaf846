/*
 * Holds the constant table of pages and answers the main form's questions from it: which links
 * exist, and which page a link opens. Registration at start walks the same table, so links,
 * templates and pictures cannot name different sets of pages.
 */
#include "app/shell/pages.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "app/ad/ad_dialogs.h"
#include "app/ad/sampling_dlg.h"
#include "app/da/da_dialogs.h"
#include "app/da/da_dlg.h"
#include "app/gpio/gpio_dialogs.h"
#include "app/gpio/gpio_dlg.h"
#include "app/res/app_resources.h"
#include "app/res/resource.h"

namespace krv {
namespace {

template <class Page>
void Open(CKRVMX10Doc* document, CWnd* parent) {
  // DoModal returns when the page is closed, and the temporary pointer then frees the page object.
  std::make_unique<Page>(document, parent)->DoModal();
}

bool ModelHasGpio(AdapterModel model) { return ModelGpioPorts(model) > 0; }

constexpr PageEntry kPages[] = {
    {IDC_AD, L"A/D", IDB_LINK_ARROW, &ModelHasAnalogInput, &Open<CSamplingDlg>,
     &AdDialogTemplates, &AdPictures},
    {IDC_DA, L"D/A", IDB_LINK_ARROW, &ModelHasAnalogOutput, &Open<CDaDlg>, &DaDialogTemplates,
     &DaPictures},
    {IDC_GPIO, L"GPIO", IDB_LINK_ARROW, &ModelHasGpio, &Open<CGpioDlg>, &GpioDialogTemplates,
     &GpioPictures},
};

// Built at compile time from kPages, in the same order; its static storage keeps the span from
// PageLinks valid for the whole run.
constexpr auto kLinks = [] {
  std::array<int, std::size(kPages)> links{};
  for (std::size_t i = 0; i < links.size(); ++i) links[i] = kPages[i].link;
  return links;
}();

}  // namespace

std::span<const PageEntry> Pages() { return kPages; }

std::span<const int> PageLinks() { return kLinks; }

const PageEntry* FindPage(int link) {
  const auto* page = std::find_if(std::begin(kPages), std::end(kPages),
                                  [link](const PageEntry& entry) { return entry.link == link; });
  return page == std::end(kPages) ? nullptr : page;
}

bool RegisterMainFormAndPages() {
  std::vector<MainFormLink> links;
  for (const PageEntry& page : kPages) links.push_back({page.link, page.caption});
  RegisterDialogTemplate(MainFormTemplate(links));
  bool allLoaded = true;
  for (const PageEntry& page : kPages) {
    for (DialogTemplate& dialog : page.templates()) RegisterDialogTemplate(std::move(dialog));
    // RegisterBitmaps stands left of && so that it still runs after an earlier page has failed.
    allLoaded = RegisterBitmaps(page.pictures()) && allLoaded;
  }
  return allLoaded;
}

}  // namespace krv
