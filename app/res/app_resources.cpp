/*
 * Fills the program's resource tables: strings, dialog templates, the menu and last the pictures,
 * whose loading alone decides the result.
 */
#include "app/res/app_resources.h"

#include <iostream>
#include <string>

#include "app/res/strings.h"
#include "platform/core/text.h"
#include "platform/gfx/gdi.h"

namespace krv {

bool RegisterAppResources() {
  // The strings first: the menu bar takes its caption from the table.
  RegisterAppStrings();
  // The returned vector lives until the loop ends, so each template can be moved out of it.
  for (DialogTemplate& dialog : ShellDialogTemplates()) RegisterDialogTemplate(std::move(dialog));
  RegisterMenuTemplate(MainMenuBar());
  return RegisterBitmaps(AppBitmaps());
}

bool RegisterBitmaps(std::span<const BitmapResource> bitmaps) {
  bool allLoaded = true;
  for (const BitmapResource& bitmap : bitmaps) {
    if (ErrorOr<void> registered = RegisterBitmapResource(bitmap.id, bitmap.xpm); !registered) {
      std::cerr << "bitmap " << bitmap.id << " (" << bitmap.file
                << ".xpm): " << registered.error().message() << '\n';
      allLoaded = false;
    }
  }
  return allLoaded;
}

}  // namespace krv
