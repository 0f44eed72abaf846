// Templates 135 and 136, the GPIO pages: the ports' levels with port A's voltage, and the
// ports' modes. Rectangles are x, y, width, height in dialog units; the data page moves its
// controls to pixel places of its own when it paints.
#include "app/gpio/gpio_dialogs.h"

#include "app/gpio/gpio_resource.h"

namespace krv {
namespace {

constexpr DWORD kPage = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr wchar_t kPageFont[] = L"ＭＳ ゴシック";
constexpr DWORD kHeader = BS_OWNERDRAW | WS_VISIBLE;
constexpr DWORD kImage = BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kLabel = SS_LEFT | WS_GROUP | WS_VISIBLE;
// CBS_DROPDOWNLIST allows no typed text, so a choice can only be one of the list's items and its
// index can stand for a mode.
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;

// The page is closed from the navigation bar; these two only carry IDOK and IDCANCEL.
std::vector<DialogItemTemplate> HiddenButtons(int okX, int cancelX, int y, int okWidth) {
  // Neither style has WS_VISIBLE, and OK is disabled as well. The caller places the pair to fit
  // its page: at 40 and 76 with widths of 30 they end at 106, the settings page's full width.
  return {{.id = IDOK, .className = WC_BUTTON, .text = L"OK",
           .style = BS_DEFPUSHBUTTON | WS_DISABLED, .rect = {okX, y, okWidth, 14}},
          {.id = IDCANCEL, .className = WC_BUTTON, .text = L"キャンセル",
           .style = BS_PUSHBUTTON, .rect = {cancelX, y, 30, 14}}};
}

// Port A gets both an indicator and a voltage readout with its read button, all visible here.
// CGpioDlg::OnPaint shrinks whichever does not suit the port's mode to zero size, so both sets
// must exist whatever the mode is.
DialogTemplate GpioData() {
  DialogTemplate page{.id = IDD_GPIO,
                      .caption = L"KRV-MX10 - GPIO",
                      .style = kPage,
                      .rect = {0, 0, 107, 132},
                      .pointSize = 12,
                      .faceName = kPageFont,
                      .items = HiddenButtons(37, 75, 118, 31)};
  // Appended after the two hidden buttons, which therefore stay first in the template. Item order
  // is also the tab order, so moving an entry changes how the keyboard walks through the page.
  page.items.insert(
      page.items.end(),
      {
          {.id = IDC_GPIO_HEADER, .className = WC_BUTTON, .text = L"GPIO Data",
           .style = kHeader, .rect = {0, 0, 87, 14}},
          {.id = IDC_GPIO_SETTINGS, .className = WC_BUTTON, .style = kImage,
           .rect = {96, 1, 11, 11}},
          {.id = IDC_GPIO_PORT_A_HEADER, .className = WC_BUTTON, .text = L"Port A",
           .style = kHeader, .rect = {0, 14, 53, 14}},
          {.id = IDC_GPIO_PORT_B_HEADER, .className = WC_BUTTON, .text = L"Port B",
           .style = kHeader, .rect = {53, 14, 54, 14}},
          {.id = IDC_GPIO_PORT_C_HEADER, .className = WC_BUTTON, .text = L"Port C",
           .style = kHeader, .rect = {0, 59, 53, 14}},
          {.id = IDC_GPIO_PORT_D_HEADER, .className = WC_BUTTON, .text = L"Port D",
           .style = kHeader, .rect = {53, 59, 54, 14}},
          {.id = IDC_GPIO_PORT_A, .className = WC_BUTTON, .style = kImage,
           .rect = {22, 34, 9, 20}},
          {.id = IDC_GPIO_PORT_B, .className = WC_BUTTON, .style = kImage,
           .rect = {75, 34, 9, 20}},
          {.id = IDC_GPIO_PORT_C, .className = WC_BUTTON, .style = kImage,
           .rect = {22, 80, 9, 20}},
          {.id = IDC_GPIO_PORT_D, .className = WC_BUTTON, .style = kImage,
           .rect = {76, 80, 9, 20}},
          {.id = IDC_GPIO_VOLTAGE, .className = WC_STATIC, .text = L"0.000v",
           .style = SS_LEFT | WS_BORDER | WS_GROUP | WS_VISIBLE, .rect = {4, 35, 17, 19}},
          {.id = IDC_GPIO_READ_VOLTAGE, .className = WC_BUTTON, .style = kImage,
           .rect = {39, 30, 11, 11}},
      });
  return page;
}

// Builds the mode lists from shared pieces so that one index means the same mode on every port: 0
// input, 1 open drain, 2 push-pull and, on port A alone, 3 for the A/D converter. Reordering the
// texts would change which mode a choice stands for.
DialogTemplate GpioSettings() {
  // A list's item index is the port's mode.
  const std::vector<std::wstring> outputs = {L"ｵｰﾌﾟﾝﾄﾞﾚｲﾝ出力", L"ﾌﾟｯｼｭﾌﾟﾙ出力"};
  std::vector<std::wstring> portA = {L"ﾎﾟｰﾄ入力"};
  portA.insert(portA.end(), outputs.begin(), outputs.end());
  // Copied before the A/D entry joins port A's list; taken after it, ports C and D would offer a
  // fourth mode too.
  std::vector<std::wstring> portCD = portA;
  // Added last, so the three modes shared with the other ports keep their indices.
  portA.push_back(L"10ﾋﾞｯﾄA/Dｺﾝﾊﾞｰﾀ入力");
  // Port B differs only in the text of item 0, which also names the trigger source; its index is
  // still that of the input mode.
  std::vector<std::wstring> portB = {L"ﾎﾟｰﾄ/ﾄﾘｶﾞｿｰｽ入力"};
  portB.insert(portB.end(), outputs.begin(), outputs.end());

  DialogTemplate page{.id = IDD_GPIO_SETTINGS,
                      .caption = L"KRV-MX10 - GPIO",
                      .style = kPage,
                      .rect = {0, 0, 106, 132},
                      .pointSize = 12,
                      .faceName = kPageFont,
                      .items = HiddenButtons(40, 76, 118, 30)};
  // Rows are 18 units apart, with each list 2 units above its label. A list's height of 64
  // includes its opened part, which is why the rectangles overlap: port A's spans 22 to 86, across
  // the rows of B, C and D. Ports C and D each get their own copy of portCD.
  page.items.insert(
      page.items.end(),
      {
          {.id = IDC_GPIO_SET_HEADER, .className = WC_BUTTON, .text = L"GPIO Setting",
           .style = kHeader, .rect = {0, 0, 105, 14}},
          {.id = IDC_GPIO_SET_LABEL_A, .className = WC_STATIC, .text = L"Port A",
           .style = kLabel, .rect = {6, 24, 30, 9}},
          {.id = IDC_GPIO_SET_LABEL_B, .className = WC_STATIC, .text = L"Port B",
           .style = kLabel, .rect = {6, 42, 30, 9}},
          {.id = IDC_GPIO_SET_LABEL_C, .className = WC_STATIC, .text = L"Port C",
           .style = kLabel, .rect = {6, 60, 30, 9}},
          {.id = IDC_GPIO_SET_LABEL_D, .className = WC_STATIC, .text = L"Port D",
           .style = kLabel, .rect = {6, 78, 30, 9}},
          {.id = IDC_GPIO_SET_MODE_A, .className = WC_COMBOBOX, .style = kList,
           .rect = {36, 22, 68, 64}, .listItems = portA},
          {.id = IDC_GPIO_SET_MODE_B, .className = WC_COMBOBOX, .style = kList,
           .rect = {36, 40, 68, 64}, .listItems = portB},
          {.id = IDC_GPIO_SET_MODE_C, .className = WC_COMBOBOX, .style = kList,
           .rect = {36, 58, 68, 64}, .listItems = portCD},
          {.id = IDC_GPIO_SET_MODE_D, .className = WC_COMBOBOX, .style = kList,
           .rect = {36, 76, 68, 64}, .listItems = portCD},
      });
  return page;
}

}  // namespace

// Both templates are built anew on each call, so the caller owns the result and may change it
// without affecting a later call.
std::vector<DialogTemplate> GpioDialogTemplates() { return {GpioData(), GpioSettings()}; }

}  // namespace krv
