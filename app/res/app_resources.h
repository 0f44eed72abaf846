// Every resource of the program in one place: the string table, the dialog templates, the menu
// with its menu bar, and the artwork. The program registers them all at start, before its
// first window; tests do the same.
//
// To add a page's templates: write a function returning them in a file of its own here (like
// ShellDialogTemplates in shell_dialogs.cpp), declare it below and add one line to
// RegisterAppResources.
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

// Templates 100 (about box), 101 (main form) and 157 (the initialising box).
std::vector<DialogTemplate> ShellDialogTemplates();
// Templates 139 (the A/D sampling page) and 140 (the A/D settings page).
std::vector<DialogTemplate> AdDialogTemplates();
// Template 138 (the D/A page).
std::vector<DialogTemplate> DaDialogTemplates();
// Templates 135 (the GPIO data page) and 136 (the GPIO settings page).
std::vector<DialogTemplate> GpioDialogTemplates();

// Menu 128 as the frame's menu bar shows it: one drop-down button per popup, captioned with
// the menu bar's string (32779), holding the popup's items.
MenuTemplate MainMenuBar();

// A picture of the program, as it is kept: its text image (XPM) and the file it comes from.
struct BitmapResource {
  UINT id;
  std::string_view file;  // below app/res/bitmaps, without ".xpm"
  std::string_view xpm;
};
std::span<const BitmapResource> AppBitmaps();

}  // namespace krv
