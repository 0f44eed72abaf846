// What the runtime's controls share: colours from the parent, fonts, notifications.
#include "platform/gfx/font.h"
#include "platform/ui/controls.h"
#include "platform/ui/internal.h"

namespace krv::ui {

// Gives the controls their shared drawing and notification steps. Colour requests go to the
// parent, or to the owner where there is no parent, then to the default answer; SelectedFont holds
// a font in a context for one scope.
HBRUSH AskParentForColours(Window& w, HDC dc, UINT message) {
  HWND parent = w.parent ? w.parent->handle : w.owner;
  LRESULT brush = 0;
  if (parent) {
    brush = SendMessage(parent, message, reinterpret_cast<WPARAM>(dc),
                        reinterpret_cast<LPARAM>(w.handle));
  }
  // A parent that answers nothing leaves the colours to the default answer.
  if (!brush) {
    brush = DefWindowProc(w.handle, message, reinterpret_cast<WPARAM>(dc),
                          reinterpret_cast<LPARAM>(w.handle));
  }
  return reinterpret_cast<HBRUSH>(brush);
}

HFONT FontOrDefault(HFONT font) {
  return font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// Null measures the default font; 12 stands in when no font object is found.
int FontCellHeight(HFONT font) {
  std::shared_ptr<const Font> f = FontOf(FontOrDefault(font));
  return f ? f->height() : 12;
}

SelectedFont::SelectedFont(HDC dc, HFONT font)
    : m_dc(dc), m_previous(dc ? SelectObject(dc, FontOrDefault(font)) : nullptr) {}

SelectedFont::~SelectedFont() {
  if (m_dc && m_previous) SelectObject(m_dc, m_previous);
}

void NotifyParent(Window& w, WORD notification) {
  // Unlike colour requests, notifications do not fall back to the owner.
  if (!w.parent) return;
  SendMessage(w.parent->handle, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w.id), notification),
              reinterpret_cast<LPARAM>(w.handle));
}

}  // namespace krv::ui
