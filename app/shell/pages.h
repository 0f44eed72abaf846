// The pages the main form opens, one entry each. The main form's links with their places,
// pictures and colours (grey for a page the connected model lacks), what a click on one opens
// and the templates and pictures registered at start all come from this list; adding a page is
// its folder, its entry in pages.cpp (with its link's id from app/res/resource.h) and its CMake
// lines (docs/ARCHITECTURE.md, "Where new things go").
#pragma once

#include <span>
#include <vector>

#include "app/link/adapter_link.h"
#include "app/res/app_resources.h"
#include "platform/framework/framework.h"
#include "platform/ui/dialog.h"

class CKRVMX10Doc;

namespace krv {

struct PageEntry {
  int link;                                           // its link on the main form (template 101)
  const wchar_t* caption;                             // the link's caption
  UINT picture;                                       // the picture left of the link's caption
  bool (*modelHasIt)(AdapterModel model);             // asked of the model table
  void (*open)(CKRVMX10Doc* document, CWnd* parent);  // shows the page until it is closed
  std::vector<DialogTemplate> (*templates)();         // its templates and those it opens
  std::span<const BitmapResource> (*pictures)();      // the pictures only it shows
};

std::span<const PageEntry> Pages();
// The links' controls, in the list's order.
std::span<const int> PageLinks();
// The page whose link is control `link`, or null.
const PageEntry* FindPage(int link);

// Registers the main form, a link per page, and every page's templates and pictures; the
// program does so at start, after the shared resources. False when a picture would not load
// (each one that failed is named on standard error); the rest is registered all the same.
bool RegisterMainFormAndPages();

}  // namespace krv
