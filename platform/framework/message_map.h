// Message maps: each class lists the messages and commands it handles, in the framework's form:
//
//   BEGIN_MESSAGE_MAP(CSamplingDlg, CDialog)
//     ON_WM_PAINT()
//     ON_WM_TIMER()
//     ON_BN_CLICKED(1030, OnStartStop)
//   END_MESSAGE_MAP()
//
// A message goes to the first entry that matches, from the most derived class's map to its
// bases'; messages no entry takes get the default handling. Handlers keep the framework's
// names and signatures (OnPaint(), OnTimer(UINT_PTR), OnCtlColor(CDC*, CWnd*, UINT), ...);
// a handler with the wrong signature does not compile.
#pragma once

#include <type_traits>

#include "platform/framework/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"

class CCmdTarget;
class CWnd;
class CDC;

namespace krv {

struct MessageMapEntry {
  UINT message;      // the first message number the entry takes
  UINT lastMessage;  // and the last (the colour requests come as a range)
  WORD code;         // WM_COMMAND entries: the notification code
  UINT firstId;      // WM_COMMAND entries: the range of command or control ids
  UINT lastId;
  LRESULT (*invoke)(CCmdTarget* target, UINT message, WPARAM wParam, LPARAM lParam);
};

struct MessageMap {
  const MessageMap* (*base)();     // null for the root
  const MessageMapEntry* entries;  // ended by an entry whose invoke is null
};

// The entry for `message` (or a WM_COMMAND entry for id and code), searching the bases too.
const MessageMapEntry* FindMessageEntry(const MessageMap* map, UINT message, UINT id, WORD code);

// The class whose member `F` is.
template <class F>
struct MemberOwner;
template <class C, class R, class... A>
struct MemberOwner<R (C::*)(A...)> {
  using type = C;
};
template <auto F>
using OwnerOf = typename MemberOwner<decltype(F)>::type;

template <auto F>
OwnerOf<F>* Target(CCmdTarget* t) {
  return static_cast<OwnerOf<F>*>(t);
}

// One adapter per handler signature: unpacks wParam and lParam as the framework does.
template <auto F>
LRESULT InvokeVoid(CCmdTarget* t, UINT, WPARAM, LPARAM) {
  static_assert(std::is_same_v<decltype(F), void (OwnerOf<F>::*)()>, "handler takes nothing");
  (Target<F>(t)->*F)();
  return 0;
}

template <auto F>
LRESULT InvokeCreate(CCmdTarget* t, UINT, WPARAM, LPARAM lParam) {
  static_assert(std::is_same_v<decltype(F), int (OwnerOf<F>::*)(LPCREATESTRUCT)>,
                "OnCreate is int (LPCREATESTRUCT)");
  return (Target<F>(t)->*F)(reinterpret_cast<LPCREATESTRUCT>(lParam));
}

template <auto F>
LRESULT InvokeTimer(CCmdTarget* t, UINT, WPARAM wParam, LPARAM) {
  static_assert(std::is_same_v<decltype(F), void (OwnerOf<F>::*)(UINT_PTR)>,
                "OnTimer is void (UINT_PTR)");
  (Target<F>(t)->*F)(static_cast<UINT_PTR>(wParam));
  return 0;
}

template <auto F>
LRESULT InvokeSize(CCmdTarget* t, UINT, WPARAM wParam, LPARAM lParam) {
  static_assert(std::is_same_v<decltype(F), void (OwnerOf<F>::*)(UINT, int, int)>,
                "OnSize is void (UINT, int, int)");
  (Target<F>(t)->*F)(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  return 0;
}

template <auto F>
LRESULT InvokeKey(CCmdTarget* t, UINT, WPARAM wParam, LPARAM lParam) {
  static_assert(std::is_same_v<decltype(F), void (OwnerOf<F>::*)(UINT, UINT, UINT)>,
                "key handlers are void (UINT nChar, UINT nRepCnt, UINT nFlags)");
  auto bits = static_cast<std::uintptr_t>(lParam);
  (Target<F>(t)->*F)(static_cast<UINT>(wParam), LOWORD(bits), HIWORD(bits));
  return 0;
}

template <auto F>
LRESULT InvokeMessage(CCmdTarget* t, UINT, WPARAM wParam, LPARAM lParam) {
  static_assert(std::is_same_v<decltype(F), LRESULT (OwnerOf<F>::*)(WPARAM, LPARAM)>,
                "ON_MESSAGE handlers are LRESULT (WPARAM, LPARAM)");
  return (Target<F>(t)->*F)(wParam, lParam);
}

// Adapters that need the window classes live in wnd.h: mouse (CPoint) and colour (CDC, CWnd).
template <auto F>
LRESULT InvokeMouse(CCmdTarget* t, UINT message, WPARAM wParam, LPARAM lParam);
template <auto F>
LRESULT InvokeCtlColor(CCmdTarget* t, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace krv

// Marks message handlers in class declarations, as the framework's code does.
#define afx_msg

// clang-format off
#define DECLARE_MESSAGE_MAP()                          \
 protected:                                            \
  static const ::krv::MessageMap* GetThisMessageMap(); \
  const ::krv::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                             \
  const ::krv::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const ::krv::MessageMap* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                            \
    using TheBaseClass = baseClass;                                                        \
    static const ::krv::MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                              \
      {0, 0, 0, 0, 0, nullptr}};                                                       \
    static_assert(std::is_base_of_v<TheBaseClass, ThisClass>, "the base class given"); \
    static const ::krv::MessageMap map{&TheBaseClass::GetThisMessageMap, entries};     \
    return &map;                                                                       \
  }
// clang-format on

#define KRV_ON_MESSAGE(message, adapter, handler) \
  {message, message, 0, 0, 0, &::krv::adapter<&ThisClass::handler>},

#define ON_WM_CREATE() KRV_ON_MESSAGE(WM_CREATE, InvokeCreate, OnCreate)
#define ON_WM_DESTROY() KRV_ON_MESSAGE(WM_DESTROY, InvokeVoid, OnDestroy)
#define ON_WM_CLOSE() KRV_ON_MESSAGE(WM_CLOSE, InvokeVoid, OnClose)
#define ON_WM_PAINT() KRV_ON_MESSAGE(WM_PAINT, InvokeVoid, OnPaint)
#define ON_WM_SIZE() KRV_ON_MESSAGE(WM_SIZE, InvokeSize, OnSize)
#define ON_WM_TIMER() KRV_ON_MESSAGE(WM_TIMER, InvokeTimer, OnTimer)
#define ON_WM_LBUTTONDOWN() KRV_ON_MESSAGE(WM_LBUTTONDOWN, InvokeMouse, OnLButtonDown)
#define ON_WM_LBUTTONUP() KRV_ON_MESSAGE(WM_LBUTTONUP, InvokeMouse, OnLButtonUp)
#define ON_WM_KEYDOWN() KRV_ON_MESSAGE(WM_KEYDOWN, InvokeKey, OnKeyDown)
#define ON_WM_KEYUP() KRV_ON_MESSAGE(WM_KEYUP, InvokeKey, OnKeyUp)
#define ON_WM_CTLCOLOR() \
  {WM_CTLCOLORMSGBOX, WM_CTLCOLORSTATIC, 0, 0, 0, &::krv::InvokeCtlColor<&ThisClass::OnCtlColor>},
#define ON_MESSAGE(message, handler) KRV_ON_MESSAGE(message, InvokeMessage, handler)

#define ON_COMMAND_RANGE_CODE(first, last, code, handler) \
  {WM_COMMAND, WM_COMMAND, code, first, last, &::krv::InvokeVoid<&ThisClass::handler>},
#define ON_COMMAND(id, handler) ON_COMMAND_RANGE_CODE(id, id, 0, handler)
#define ON_BN_CLICKED(id, handler) ON_COMMAND_RANGE_CODE(id, id, BN_CLICKED, handler)
#define ON_CBN_SELCHANGE(id, handler) ON_COMMAND_RANGE_CODE(id, id, CBN_SELCHANGE, handler)

// The root of the command routing: an object with a message map.
class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  // Calls the handler of command `id` with notification `code`; FALSE when there is none.
  virtual BOOL OnCmdMsg(UINT id, int code);

 protected:
  static const ::krv::MessageMap* GetThisMessageMap();
  virtual const ::krv::MessageMap* GetMessageMap() const;
};
