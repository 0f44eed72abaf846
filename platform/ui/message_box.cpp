/*
 * Builds a message box from a request, runs it modally and returns the id of the answer.
 * RunMessageBoxWindow wraps the text, derives the box size from the line count, creates the dialog
 * with its text and buttons, and blocks in the modal loop. BoxProc paints the title and icon and
 * ends the dialog on a command, reading a BoxState that lives on RunMessageBoxWindow's stack. The
 * first entry from AnswersFor serves as the default button and also as the result when the box
 * cannot be created or is ended by a quit.
 */
#include "platform/ui/message_box.h"

#include <algorithm>

#include "platform/gfx/font.h"
#include "platform/gfx/painter.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/internal.h"
#include "platform/ui/runtime.h"

namespace krv::ui {
namespace {

constexpr int kBoxWidth = 220;
constexpr int kTitleHeight = 20;
constexpr int kMargin = 8;
constexpr int kIconSize = 24;
constexpr int kButtonWidth = 64;
constexpr int kButtonHeight = 22;
constexpr COLORREF kTitleColour = RGB(16, 40, 112);

struct Answer {
  int id;
  const wchar_t* text;
};

// Order matters: callers use the first entry as the default answer, so the list must never be
// empty. Button sets not named here get a single OK.
std::vector<Answer> AnswersFor(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL:
      return {{IDOK, L"OK"}, {IDCANCEL, L"キャンセル"}};
    case MB_YESNO:
      return {{IDYES, L"はい"}, {IDNO, L"いいえ"}};
    default:
      return {{IDOK, L"OK"}};
  }
}

struct Icon {
  COLORREF colour;
  const wchar_t* mark;
};

std::optional<Icon> IconFor(UINT type) {
  // The icon occupies the second hex digit of the type and the button set the first, so the two
  // masks read them independently.
  switch (type & 0xF0) {
    case MB_ICONERROR:
      return Icon{RGB(200, 0, 0), L"×"};
    case MB_ICONQUESTION:
      return Icon{RGB(0, 64, 200), L"?"};
    case MB_ICONWARNING:
      return Icon{RGB(230, 170, 0), L"!"};
    case MB_ICONINFORMATION:
      return Icon{RGB(0, 64, 200), L"i"};
    default:
      return std::nullopt;
  }
}

// What a box keeps while it runs; reached through DWLP_USER.
struct BoxState {
  std::wstring caption;
  UINT type;
  // Id of the first button; for a yes/no box, IDOK is turned into IDYES through this.
  int firstAnswer;
};

INT_PTR BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtr(hwnd, DWLP_USER));
  // Messages sent while the dialog is being created arrive before DWLP_USER is set and get the
  // default handling.
  if (!state) return FALSE;
  switch (message) {
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      // The navigation bar's "ok" gives the first answer, whatever the box offers.
      if (id == IDOK) id = state->firstAnswer;
      EndDialog(hwnd, id);
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT title{0, 0, kBoxWidth, kTitleHeight};
      HBRUSH brush = CreateSolidBrush(kTitleColour);
      FillRect(dc, &title, brush);
      // The brush is created anew at each paint, so it must be deleted here or every repaint would
      // leak one.
      DeleteObject(brush);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(255, 255, 255));
      RECT titleText{kMargin, 0, kBoxWidth - kMargin, kTitleHeight};
      DrawText(dc, state->caption.c_str(), -1, &titleText, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      if (std::optional<Icon> icon = IconFor(state->type)) {
        RECT box{kMargin, kTitleHeight + kMargin, kMargin + kIconSize,
                 kTitleHeight + kMargin + kIconSize};
        if (auto painter = PainterFor(dc)) {
          // The disc goes first, as the mark is drawn over it in white.
          painter->FillEllipse(Rect{box.left, box.top, box.right, box.bottom},
                               ToPixel(icon->colour));
        }
        SetTextColor(dc, RGB(255, 255, 255));
        DrawText(dc, icon->mark, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      }
      EndPaint(hwnd, &ps);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

std::vector<std::wstring> WrapText(const std::wstring& text, int width) {
  std::shared_ptr<const Font> font = FontOf(FontOrDefault(nullptr));
  auto measure = [&](const std::wstring& s) {
    // Without a font, every character counts as 12 pixels.
    return font ? font->Measure(s) : static_cast<int>(s.size()) * 12;
  };
  std::vector<std::wstring> lines;
  std::wstring line;
  for (wchar_t c : text) {
    if (c == L'\n') {
      lines.push_back(line);
      line.clear();
      continue;
    }
    // Dropped so that a CR LF pair makes one break and no stray character.
    if (c == L'\r') continue;
    // An empty line accepts any character, so one wider than `width` still gets a line and the
    // loop moves on.
    if (!line.empty() && measure(line + c) > width) {
      std::size_t space = line.rfind(L' ');
      // Breaks at the last space and carries the unfinished word over. At 12 pixels a character
      // and width 60, "ab cde" overflows at "e": "ab" is stored, and "cd" becomes the new line and
      // takes the "e". A space at position 0 doesn't count, as it would yield an empty line.
      if (c != L' ' && space != std::wstring::npos && space > 0) {
        lines.push_back(line.substr(0, space));
        line = line.substr(space + 1);
      } else {
        lines.push_back(line);
        line.clear();
      }
      // A space that overflows is the break itself, so it does not open the next line.
      if (c == L' ') continue;
    }
    line += c;
  }
  // Pushed even when empty, so empty text still yields one line and a trailing newline a blank
  // one.
  lines.push_back(line);
  return lines;
}

int RunMessageBoxWindow(const MessageBoxRequest& request, bool answerAtOnce) {
  EnsureRuntime();
  std::vector<Answer> answers = AnswersFor(request.type);
  bool icon = IconFor(request.type).has_value();
  int textLeft = kMargin + (icon ? kIconSize + kMargin : 0);
  // The 2 is the frame. With an icon the text starts at 40 and has 220 - 2 - 40 - 8 = 170 pixels;
  // without one it starts at 8 and has 202.
  int textWidth = kBoxWidth - 2 - textLeft - kMargin;
  std::vector<std::wstring> lines = WrapText(request.text, textWidth);
  std::wstring wrapped;
  // Rejoined with explicit breaks, so that the text control shows the same lines that textHeight
  // is counted from.
  for (std::size_t i = 0; i < lines.size(); ++i) wrapped += (i ? L"\n" : L"") + lines[i];
  int lineHeight = FontCellHeight(nullptr);
  int textHeight = static_cast<int>(lines.size()) * lineHeight;
  // A short text beside an icon still reserves the icon's height. Two 12-pixel lines give a body
  // of 24 and a client height of 20 + 8 + 24 + 8 + 22 + 8 = 90.
  int bodyHeight = std::max(textHeight, icon ? kIconSize : 0);
  int clientHeight = kTitleHeight + kMargin + bodyHeight + kMargin + kButtonHeight + kMargin;
  int height = std::min(clientHeight + 2, kScreenHeight - kNavBarHeight);
  RECT area = DialogArea();
  int top = area.top + std::max((static_cast<int>(area.bottom - area.top) - height) / 2, 0);
  RECT rect{(kScreenWidth - kBoxWidth) / 2, top, (kScreenWidth + kBoxWidth) / 2, top + height};

  HWND owner = request.owner ? request.owner : GetActiveWindow();
  BoxState state{request.caption, request.type, answers.front().id};
  HWND box = CreateDialogWindow(request.caption, WS_POPUP | WS_BORDER, rect, owner, BoxProc);
  if (!box) return answers.front().id;
  // The pointer refers to a local, which is valid because this function does not return until the
  // modal loop has ended.
  SetWindowLongPtr(box, DWLP_USER, reinterpret_cast<LONG_PTR>(&state));
  CreateWindowEx(0, WC_STATIC, wrapped.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, textLeft,
                 kTitleHeight + kMargin, textWidth, textHeight, box, nullptr, ProgramInstance(),
                 nullptr);
  // The last button has no gap after it. Two buttons take 2 * 72 - 8 = 136 pixels and start at
  // (218 - 136) / 2 = 41.
  int buttonsWidth = static_cast<int>(answers.size()) * (kButtonWidth + kMargin) - kMargin;
  int x = (kBoxWidth - 2 - buttonsWidth) / 2;
  int buttonTop = clientHeight - kMargin - kButtonHeight;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    CreateWindowEx(0, WC_BUTTON, answers[i].text, style, x, buttonTop, kButtonWidth, kButtonHeight,
                   box, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(answers[i].id)),
                   ProgramInstance(), nullptr);
    x += kButtonWidth + kMargin;
  }
  // Answered as a person would: once the box is on the screen over everything painted.
  auto answer = [&] {
    PaintAllPending();
    // Posted rather than sent, so it queues behind messages that are already waiting.
    PostMessage(box, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(answers.front().id), BN_CLICKED), 0);
  };
  INT_PTR result = answerAtOnce ? RunModalDialog(box, answer) : RunModalDialog(box);
  // A box ended by the quit message answers as if its first button had been pressed.
  return result < 0 ? answers.front().id : static_cast<int>(result);
}

}  // namespace krv::ui
