// Template 138, the D/A page: the channel, the step size, the value with its up and down
// buttons, and the output switch. Rectangles are x, y, width, height in dialog units; the page
// moves most controls to pixel places of its own when it paints.
#include "app/da/da_dialogs.h"

#include "app/da/da_resource.h"

namespace krv {
namespace {

constexpr DWORD kPage = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kHeader = BS_OWNERDRAW | WS_VISIBLE;
constexpr DWORD kImage = BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_VISIBLE;
constexpr DWORD kFirstRadio = kRadio | WS_GROUP | WS_TABSTOP;

}  // namespace

std::vector<DialogTemplate> DaDialogTemplates() {
  return {{
      .id = IDD_DA,
      .caption = L"KRV-MX10 - D/A",
      .style = kPage,
      .rect = {0, 0, 106, 132},
      .pointSize = 12,
      .faceName = L"ＭＳ ゴシック",
      .items = {
          // The page is closed from the navigation bar; these two only carry IDOK and
          // IDCANCEL.
          {.id = IDOK, .className = WC_BUTTON, .text = L"OK",
           .style = BS_DEFPUSHBUTTON | WS_DISABLED, .rect = {41, 124, 30, 8}},
          {.id = IDCANCEL, .className = WC_BUTTON, .text = L"キャンセル",
           .style = BS_PUSHBUTTON, .rect = {76, 124, 30, 8}},
          {.id = IDC_DA_CHANNEL_HEADER, .className = WC_BUTTON, .text = L"Channel Select",
           .style = kHeader, .rect = {0, 0, 106, 14}},
          {.id = IDC_DA_CHANNEL0, .className = WC_BUTTON, .text = L"CHANNEL 0",
           .style = kFirstRadio, .rect = {9, 18, 66, 10}},
          {.id = IDC_DA_CHANNEL1, .className = WC_BUTTON, .text = L"CHANNEL 1", .style = kRadio,
           .rect = {9, 29, 66, 10}},
          {.id = IDC_DA_OUTPUT_HEADER, .className = WC_BUTTON,
           .text = L"Output Data(0.000 ～ 2.430)", .style = kHeader, .rect = {0, 42, 106, 14}},
          {.id = IDC_DA_STEP_1MV, .className = WC_BUTTON, .text = L"±1mV", .style = kFirstRadio,
           .rect = {10, 69, 40, 9}},
          {.id = IDC_DA_STEP_10MV, .className = WC_BUTTON, .text = L"±10mV", .style = kRadio,
           .rect = {55, 69, 40, 9}},
          {.id = IDC_DA_STEP_100MV, .className = WC_BUTTON, .text = L"±100mV", .style = kRadio,
           .rect = {10, 81, 40, 9}},
          {.id = IDC_DA_STEP_1V, .className = WC_BUTTON, .text = L"±1V", .style = kRadio,
           .rect = {55, 81, 40, 9}},
          {.id = IDC_DA_VALUE, .className = WC_STATIC, .text = L"0.000v",
           .style = SS_LEFT | WS_BORDER | WS_VISIBLE, .rect = {4, 97, 56, 25}},
          {.id = IDC_DA_INCREASE, .className = WC_BUTTON, .style = kImage,
           .rect = {63, 97, 12, 11}},
          {.id = IDC_DA_DECREASE, .className = WC_BUTTON, .style = kImage,
           .rect = {63, 109, 12, 11}},
          {.id = IDC_DA_OUTPUT, .className = WC_BUTTON, .style = kImage, .rect = {92, 29, 12, 11}},
          {.id = IDC_DA_STEP_GROUP, .className = WC_BUTTON, .text = L"Inc / Dec Value Select",
           .style = BS_GROUPBOX | WS_VISIBLE, .rect = {4, 58, 102, 39}},
      },
  }};
}

}  // namespace krv
