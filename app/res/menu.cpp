// Menu 128 and the handheld menu bar that shows it.
#include "app/res/app_resources.h"
#include "app/res/resource.h"
#include "platform/core/resources.h"

namespace krv {
namespace {

// Menu 128: the popup "ファイル" with its one item.
MenuTemplate MainMenu() {
  return {.id = IDR_MAINFRAME,
          .popups = {{.text = L"ファイル", .items = {{IDM_APP_EXIT, L"アプリケーションの終了"}}}}};
}

// The menu bar 128: one drop-down button without image, enabled, captioned with a string,
// opening one popup of menu 128.
struct MenuBarButton {
  UINT caption;
  std::size_t popup;
};
constexpr MenuBarButton kMenuBar[] = {{IDS_MENU_FILE, 0}};

}  // namespace

MenuTemplate MainMenuBar() {
  const MenuTemplate menu = MainMenu();
  MenuTemplate bar{.id = menu.id};
  for (const MenuBarButton& button : kMenuBar) {
    MenuPopupTemplate popup = menu.popups.at(button.popup);
    popup.text = LoadStringResource(button.caption);
    bar.popups.push_back(std::move(popup));
  }
  return bar;
}

}  // namespace krv
