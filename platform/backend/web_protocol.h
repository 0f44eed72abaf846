// What travels on the web display's WebSocket.
//
// To the page, binary: one screen update per message, the rectangles of the screen that
// changed since the update before it, little-endian:
//   u16 count, then per rectangle u16 x, u16 y, u16 width, u16 height, u32 length, PNG bytes.
// The first update a page gets covers the whole screen.
//
// From the page, text: "down X Y", "move X Y", "up X Y" for the stylus (screen pixels) and
// "keydown KEY", "keyup KEY" with a browser key name (Enter, Escape, ArrowLeft, " ", a, 7, ...).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/surface.h"
#include "platform/ui/runtime.h"

namespace krv::web {

// Changes are found per square tile of this many pixels.
inline constexpr int kTileSize = 16;

// Where `now` differs from `before` (a surface of the same size): changed tiles joined into
// rectangles, runs along a row of tiles first, then equal runs on rows below each other.
std::vector<Rect> ChangedAreas(const Surface& before, const Surface& now);

// One update holding `areas` of `screen`.
std::string EncodeUpdate(const Surface& screen, std::span<const Rect> areas);

// A message from the page as input for the runtime; nullopt for anything malformed, a point
// off the screen or a key the runtime has no virtual key for.
std::optional<ui::InputEvent> ParseInput(std::string_view message);

}  // namespace krv::web
