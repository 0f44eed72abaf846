// String tables. A program registers its table once at start; LoadString then finds the
// texts by id, as the handheld's resource loader does.
#pragma once

#include <span>
#include <string>

#include "platform/core/types.h"

struct StringResource {
  UINT id;
  const wchar_t* text;
};

namespace krv {

// Adds `table` (which must outlive its use) to the program's strings; a later entry with the
// same id wins.
void RegisterStringTable(std::span<const StringResource> table);
// The text of `id`, empty when there is none.
std::wstring LoadStringResource(UINT id);

}  // namespace krv

// Copies at most bufferMax - 1 characters and a terminator; returns the characters copied,
// 0 when the string does not exist.
int LoadString(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
// The desktop's narrow form, in UTF-8; never cuts a character in half.
int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);
