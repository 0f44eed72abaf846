// The dialog templates of the application shell: the about box, the main form and the box
// shown while the adapter is sought. Rectangles are x, y, width, height in dialog units.
#include <algorithm>
#include <string>

#include "app/res/app_resources.h"
#include "app/res/resource.h"

namespace krv {
namespace {

// The style shared by the main form's headers, links, picture and logo: with BS_OWNERDRAW the
// button class paints nothing itself, and each paint becomes a draw request to the owner.
constexpr DWORD kOwnerDrawn = WS_CHILD | BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP;
// Dialog units scale with the dialog's font, so another face or point size moves and resizes every
// rectangle below.
constexpr wchar_t kFormFont[] = L"ＭＳ Ｐゴシック";

DialogTemplate AboutBox() {
  return {.id = IDD_ABOUTBOX,
          .caption = L"KRVMX10 のバージョン情報",
          .style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
          .rect = {0, 0, 106, 60},
          .pointSize = 12,
          .faceName = kFormFont,
          .items = {
              {.id = IDC_STATIC, .className = WC_STATIC, .text = L"KRVMX10 Version 1.0.2.6",
               .style = SS_LEFT | WS_VISIBLE, .rect = {8, 12, 92, 10}},
              {.id = IDC_STATIC, .className = WC_STATIC, .text = L"Velmor Devices",
               .style = SS_LEFT | WS_VISIBLE, .rect = {8, 26, 92, 10}},
          }};
}

}  // namespace

// Builds the form's fixed controls, then splices one owner-drawn button per link in among them; an
// empty list gives the form without links.
DialogTemplate MainFormTemplate(std::span<const MainFormLink> links) {
  // The links stand in a column under the "Select" header, one line each.
  constexpr int kFirstLinkY = 58;
  // Links are 11 units high, so a pitch of 12 leaves one unit between them. Six fit the form's 132
  // units, the last from 118 to 129; a seventh would start at 130 and be cut off.
  constexpr int kLinkPitch = 12;
  std::vector<DialogItemTemplate> linkItems;
  for (const MainFormLink& link : links) {
    // The size before the push is the link's index: the first three stand at y 58, 70 and 82.
    const int y = kFirstLinkY + kLinkPitch * static_cast<int>(linkItems.size());
    linkItems.push_back({.id = link.id, .className = WC_BUTTON, .text = std::wstring(link.caption),
                         .style = kOwnerDrawn, .rect = {2, y, 38, 11}});
  }
  DialogTemplate form{.id = IDD_KRVMX10_FORM,
          .style = WS_CHILD | DS_SETFONT,
          .rect = {0, 0, 106, 132},
          .pointSize = 12,
          .faceName = kFormFont,
          .items = {
              {.id = IDC_DEVICE_INFO, .className = WC_BUTTON, .text = L"Device Information",
               .style = kOwnerDrawn, .rect = {0, 0, 105, 14}},
              {.id = IDC_SELECT, .className = WC_BUTTON, .text = L"Select",
               .style = kOwnerDrawn, .rect = {0, 39, 105, 14}},
              {.id = IDC_MODEL_NAME, .className = WC_STATIC, .text = L"Static",
               .style = SS_LEFT | WS_VISIBLE, .rect = {24, 22, 39, 10}},
              {.id = IDC_PORT_NAME, .className = WC_STATIC, .text = L"Static",
               .style = SS_LEFT | WS_VISIBLE, .rect = {72, 22, 27, 10}},
              {.id = IDC_PICTURE, .className = WC_BUTTON, .style = kOwnerDrawn,
               .rect = {4, 18, 16, 17}},
              {.id = IDC_LOGO, .className = WC_BUTTON, .style = kOwnerDrawn,
               .rect = {56, 103, 47, 26}},
              {.id = IDC_EXIT, .className = WC_BUTTON, .text = L"終了",
               .style = WS_CHILD | BS_PUSHBUTTON | WS_TABSTOP, .rect = {1, 121, 25, 10}},
          }};
  // The picture is in the list above, so the search finds it; without that item the result would
  // be end() and the insertion point would lie beyond it.
  const auto picture =
      std::find_if(form.items.begin(), form.items.end(),
                   [](const DialogItemTemplate& item) { return item.id == IDC_PICTURE; });
  // Item order is also the tab order: the links follow the picture and precede the logo.
  form.items.insert(picture + 1, linkItems.begin(), linkItems.end());
  return form;
}

namespace {

// OK and Cancel are disabled and lack WS_VISIBLE, so the box shows its text alone.
DialogTemplate InitialisingBox() {
  return {.id = IDD_INIT,
          .style = WS_POPUP | WS_BORDER | DS_CENTER | DS_SETFOREGROUND | DS_SETFONT,
          .rect = {0, 0, 96, 38},
          .pointSize = 12,
          .faceName = kFormFont,
          .items = {
              {.id = IDC_STATIC, .className = WC_STATIC, .text = L"システムの初期化中です。",
               .style = SS_CENTER | WS_VISIBLE, .rect = {1, 15, 95, 11}},
              {.id = IDOK, .className = WC_BUTTON, .text = L"OK",
               .style = WS_CHILD | BS_DEFPUSHBUTTON | WS_DISABLED, .rect = {4, 28, 30, 8}},
              {.id = IDCANCEL, .className = WC_BUTTON, .text = L"キャンセル",
               .style = WS_CHILD | BS_PUSHBUTTON | WS_DISABLED, .rect = {62, 28, 30, 8}},
          }};
}

}  // namespace

std::vector<DialogTemplate> ShellDialogTemplates() {
  return {AboutBox(), InitialisingBox()};
}

}  // namespace krv
