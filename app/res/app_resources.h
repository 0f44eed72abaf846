// The resources the whole program shares: the string table, the shell's dialog templates, the
// menu with its menu bar, and the pictures more than one page shows. The program registers them
// at start, before its first window; tests do the same. The main form, which holds a link per
// page, and a page's templates and pictures, which live in the page's folder, are registered
// from the page list (app/shell/pages.h).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "platform/core/types.h"
#include "platform/ui/dialog.h"
#include "platform/ui/shell.h"

namespace krv {

// Registers everything below. False when a picture would not load (each one that failed is
// named on standard error); the rest is registered all the same.
bool RegisterAppResources();

// Templates 100 (about box) and 157 (the initialising box).
std::vector<DialogTemplate> ShellDialogTemplates();

// A page's link on the main form: its control and its caption.
struct MainFormLink {
  int id;
  std::wstring_view caption;
};
// Template 101, the main form, with one link per entry of `links`, in their order, under the
// "Select" header; registered by the shell, which knows the pages.
DialogTemplate MainFormTemplate(std::span<const MainFormLink> links);

// Menu 128 as the frame's menu bar shows it: one drop-down button per popup, captioned with
// the menu bar's string (32779), holding the popup's items.
MenuTemplate MainMenuBar();

// A picture of the program, as it is kept: its text image (XPM) and the file it comes from.
struct BitmapResource {
  UINT id;
  std::string_view file;  // below its folder's bitmaps/, without ".xpm"
  std::string_view xpm;
};
// The entry for picture `id` from bitmaps/NAME.xpm, built in by krv_add_pictures
// (app/app_pictures.cmake), whose pictures_data.h holds kXpm_NAME.
#define KRV_BITMAP(id, name) ::krv::BitmapResource{id, #name, kXpm_##name}

// The pictures of the shell and of more than one page.
std::span<const BitmapResource> AppBitmaps();

// Registers `bitmaps` under their ids. False when one would not load; each that failed is
// named on standard error, and the rest are registered all the same.
bool RegisterBitmaps(std::span<const BitmapResource> bitmaps);

}  // namespace krv
