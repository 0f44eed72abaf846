/*
 * Finds the handler for a message by walking the chain of maps from the most derived class to the
 * root, then calls it through the entry's adapter.
 */
#include "platform/framework/message_map.h"

namespace krv {

const MessageMapEntry* FindMessageEntry(const MessageMap* map, UINT message, UINT id, WORD code) {
  for (; map; map = map->base ? map->base() : nullptr) {
    for (const MessageMapEntry* e = map->entries; e && e->invoke; ++e) {
      if (message < e->message || message > e->lastMessage) continue;
      // Command entries also compare code and id: a click on control 1030 needs the code
      // BN_CLICKED and a range that holds 1030.
      if (message == WM_COMMAND && (e->code != code || id < e->firstId || id > e->lastId)) {
        continue;
      }
      return e;
    }
  }
  return nullptr;
}

}  // namespace krv

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const ::krv::MessageMap* CCmdTarget::GetThisMessageMap() {
  // The null invoke ends the table; the null base ends the walk.
  static const ::krv::MessageMapEntry none[] = {{0, 0, 0, 0, 0, nullptr}};
  static const ::krv::MessageMap map{nullptr, none};
  return &map;
}

const ::krv::MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
  const ::krv::MessageMapEntry* entry =
      ::krv::FindMessageEntry(GetMessageMap(), WM_COMMAND, id, static_cast<WORD>(code));
  if (!entry) return FALSE;
  entry->invoke(this, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)), 0);
  return TRUE;
}
