// The dialog templates of the A/D pages: the sampling page and its settings page. Rectangles
// are x, y, width, height in dialog units; the sampling page lays itself out again in pixels
// when it paints, the settings page moves most of its controls.
#include "app/ad/ad_dialogs.h"

#include "app/ad/ad_resource.h"
#include "app/res/resource.h"

namespace krv {
namespace {

constexpr DWORD kPage = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr wchar_t kPageFont[] = L"ＭＳ ゴシック";  // an ordinary space, unlike the pages' fonts
constexpr DWORD kOwnerDrawn = BS_OWNERDRAW | WS_VISIBLE;
constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
constexpr DWORD kBoxedText = SS_LEFT | WS_BORDER | WS_VISIBLE;
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;

// Both pages keep the standard buttons, out of sight: the navigation bar's "ok" closes them.
DialogItemTemplate HiddenOk(DialogRect rect) {
  return {.id = IDOK, .className = WC_BUTTON, .text = L"OK",
          .style = BS_DEFPUSHBUTTON | WS_DISABLED, .rect = rect};
}

DialogItemTemplate HiddenCancel(DialogRect rect) {
  return {.id = IDCANCEL, .className = WC_BUTTON, .text = L"キャンセル", .style = BS_PUSHBUTTON,
          .rect = rect};
}

// The graph's scale, from the top: label `index` names the grid line of 2.5 - index * 0.5 V.
DialogItemTemplate AxisLabel(int index, const wchar_t* text, int y) {
  return {.id = IDC_AD_AXIS_FIRST + index, .className = WC_STATIC, .text = text, .style = kText,
          .rect = {2, y, 8, 9}};
}

DialogTemplate SamplingPage() {
  return {.id = IDD_AD_SAMPLING,
          .caption = L"KRV-MX10 - A/D",
          .style = kPage,
          .rect = {0, 0, 106, 132},
          .pointSize = 12,
          .faceName = kPageFont,
          .items = {
              HiddenOk({0, 124, 9, 8}),
              HiddenCancel({100, 124, 6, 8}),
              {.id = IDC_AD_HEADER, .className = WC_BUTTON, .text = L"Sampling Data",
               .style = kOwnerDrawn, .rect = {0, 0, 74, 14}},
              {.id = IDC_AD_START_STOP, .className = WC_BUTTON, .style = kOwnerDrawn | WS_TABSTOP,
               .rect = {76, 2, 12, 11}},
              {.id = IDC_AD_SETTINGS, .className = WC_BUTTON, .style = kOwnerDrawn | WS_TABSTOP,
               .rect = {91, 2, 12, 11}},
              {.id = IDC_AD_CHANNEL_LINE, .className = WC_STATIC, .style = kBoxedText,
               .rect = {11, 15, 87, 8}},
              {.id = IDC_AD_GRAPH, .className = WC_STATIC, .style = kBoxedText,
               .rect = {11, 31, 87, 59}},
              {.id = IDC_AD_SINGLE_HEADER, .className = WC_BUTTON, .text = L"Single Sampling Data",
               .style = kOwnerDrawn, .rect = {0, 90, 89, 14}},
              {.id = IDC_AD_CAPTION0, .className = WC_STATIC, .text = L"CHANNEL 0",
               .style = kBoxedText, .rect = {11, 104, 44, 8}},
              {.id = IDC_AD_CAPTION1, .className = WC_STATIC, .text = L"CHANNEL 1",
               .style = kBoxedText, .rect = {55, 104, 44, 8}},
              {.id = IDC_AD_READING0, .className = WC_STATIC, .text = L"0.000v",
               .style = kBoxedText, .rect = {11, 112, 44, 20}},
              {.id = IDC_AD_READING1, .className = WC_STATIC, .text = L"0.000v",
               .style = kBoxedText, .rect = {55, 112, 44, 20}},
              {.id = IDC_AD_SINGLE_SAMPLE, .className = WC_BUTTON,
               .style = kOwnerDrawn | WS_TABSTOP, .rect = {92, 92, 12, 11}},
              AxisLabel(0, L"2.5V", 32),
              AxisLabel(1, L"2.0", 41),
              AxisLabel(2, L"1.5", 50),
              AxisLabel(3, L"1.0", 59),
              AxisLabel(4, L"0.5", 67),
              AxisLabel(5, L"  0", 82),
              {.id = IDC_AD_RATE_LINE, .className = WC_STATIC, .style = kBoxedText,
               .rect = {11, 22, 87, 8}},
          }};
}

DialogTemplate SettingsPage() {
  return {.id = IDD_AD_SETTINGS,
          .caption = L"KRV-MX10 - A/D",
          .style = kPage,
          .rect = {0, 0, 107, 132},
          .pointSize = 12,
          .faceName = kPageFont,
          .items = {
              HiddenOk({83, 20, 24, 8}),
              HiddenCancel({83, 30, 24, 8}),
              {.id = IDC_ADSET_CHANNEL_HEADER, .className = WC_BUTTON, .text = L"Channel Select",
               .style = kOwnerDrawn, .rect = {0, 0, 106, 14}},
              {.id = IDC_ADSET_CHANNEL0, .className = WC_BUTTON, .text = L"CHANNEL 0",
               .style = BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE,
               .rect = {9, 18, 66, 10}},
              {.id = IDC_ADSET_CHANNEL1, .className = WC_BUTTON, .text = L"CHANNEL 1",
               .style = BS_AUTORADIOBUTTON | WS_VISIBLE, .rect = {9, 29, 66, 10}},
              {.id = IDC_ADSET_SAMPLING_HEADER, .className = WC_BUTTON, .text = L"Sampling Setting",
               .style = kOwnerDrawn, .rect = {1, 42, 106, 14}},
              {.id = IDC_ADSET_INPUT_LABEL, .className = WC_STATIC, .text = L"入力条件",
               .style = kText, .rect = {19, 65, 30, 8}},
              {.id = IDC_ADSET_PERIOD_LABEL, .className = WC_STATIC, .text = L"ｻﾝﾌﾟﾘﾝｸﾞ周期",
               .style = kText, .rect = {2, 79, 43, 8}},
              {.id = IDC_ADSET_MEMORY_LABEL, .className = WC_STATIC, .text = L"ﾒﾓﾘﾃﾞｰﾀ数",
               .style = kText, .rect = {14, 93, 33, 8}},
              {.id = IDC_ADSET_TRIGGER_LABEL, .className = WC_STATIC, .text = L"外部ﾄﾘｶﾞｿｰｽ",
               .style = kText, .rect = {2, 107, 44, 8}},
              {.id = IDC_ADSET_INPUT, .className = WC_COMBOBOX, .style = kList,
               .rect = {51, 63, 51, 65}, .listItems = {L"ｼﾝｸﾞﾙｴﾝﾄﾞ入力", L"疑似差動入力"}},
              {.id = IDC_ADSET_PERIOD, .className = WC_COMBOBOX, .style = kList,
               .rect = {51, 77, 34, 65},
               .listItems = {L"1.02", L"2.04", L"5.1", L"10.2", L"20.4", L"51", L"102", L"204",
                             L"510"}},
              // Greek small mu and a full-width s; full-width m and s.
              {.id = IDC_ADSET_UNIT, .className = WC_COMBOBOX, .style = kList,
               .rect = {85, 77, 22, 65}, .listItems = {L"\u03BC\uFF53", L"\uFF4D\uFF53"}},
              {.id = IDC_ADSET_MEMORY, .className = WC_COMBOBOX, .style = kList,
               .rect = {51, 91, 51, 65},
               .listItems = {L"1024", L"2048", L"4096", L"8192", L"16384"}},
              {.id = IDC_ADSET_TRIGGER, .className = WC_COMBOBOX, .style = kList,
               .rect = {33, 115, 74, 65},
               .listItems = {L"外部入力信号無効", L"外部入力立上がりｴｯｼﾞ", L"外部入力立下がりｴｯｼﾞ",
                             L"CP+ > CP-", L"CP- > CP+", L"GPIO入力立上がりエッジ",
                             L"GPIO入力立下がりエッジ"}},
          }};
}

}  // namespace

std::vector<DialogTemplate> AdDialogTemplates() { return {SamplingPage(), SettingsPage()}; }

}  // namespace krv
