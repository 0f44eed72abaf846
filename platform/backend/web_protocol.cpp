/*
 * Turns screen changes into bytes for a browser, and a browser's text messages into input events.
 * On the way out, ChangedAreas compares two frames and yields rectangles, which EncodeUpdate packs
 * with a PNG of each. On the way in, ParseInput accepts a key or stylus message, or returns
 * nothing if it is malformed. No state is kept between calls, so the caller has to supply the
 * earlier frame to compare with.
 */
#include "platform/backend/web_protocol.h"

#include <algorithm>

#include "platform/core/numbers.h"
#include "platform/gfx/image.h"

namespace krv::web {
namespace {

// Both surfaces must cover the tile, since neither size is checked here. Stops at the first row
// that differs.
bool TileDiffers(const Surface& before, const Surface& now, const Rect& tile) {
  for (int y = tile.top; y < tile.bottom; ++y) {
    const Pixel* a = before.row(y) + tile.left;
    const Pixel* b = now.row(y) + tile.left;
    if (!std::equal(a, a + tile.Width(), b)) return true;
  }
  return false;
}

// Lowest byte first: 320 in 2 bytes goes out as 0x40, 0x01. Bits above the given byte count are
// dropped.
void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Both cases of a letter give the same key, so "a" and "A" both return 'A'. 0 means the key is not
// supported, and ParseInput then rejects the message.
UINT VirtualKeyFor(std::string_view key) {
  if (key.size() == 1) {
    char c = key[0];
    if (c >= 'a' && c <= 'z') return static_cast<UINT>('A' + (c - 'a'));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<UINT>(c);
    if (c == ' ') return VK_SPACE;
    return 0;
  }
  struct Named {
    std::string_view name;
    UINT key;
  };
  static constexpr Named kNamed[] = {
      {"Enter", VK_RETURN}, {"Escape", VK_ESCAPE},  {"Backspace", VK_BACK},
      {"Tab", VK_TAB},      {"ArrowLeft", VK_LEFT}, {"ArrowRight", VK_RIGHT},
      {"ArrowUp", VK_UP},   {"ArrowDown", VK_DOWN},
  };
  for (const Named& named : kNamed) {
    if (named.name == key) return named.key;
  }
  return 0;
}

}  // namespace

// Changed tiles are joined across each row first, then downwards when the run below has exactly
// the same left and right edges. Two neighbouring tiles changed in two successive rows thus give
// one rectangle, two tiles wide and two high. Identical frames give an empty list.
std::vector<Rect> ChangedAreas(const Surface& before, const Surface& now) {
  std::vector<Rect> done;
  std::vector<Rect> open;  // runs of the row of tiles above, still growing downwards
  for (int top = 0; top < now.height(); top += kTileSize) {
    const int bottom = std::min(top + kTileSize, now.height());
    std::vector<Rect> runs;
    for (int left = 0; left < now.width(); left += kTileSize) {
      // Tiles at the right and bottom edges are cut to the surface, so no area reaches past it.
      const Rect tile{left, top, std::min(left + kTileSize, now.width()), bottom};
      if (!TileDiffers(before, now, tile)) continue;
      if (!runs.empty() && runs.back().right == tile.left) {
        runs.back().right = tile.right;
      } else {
        runs.push_back(tile);
      }
    }
    std::vector<Rect> grown;
    for (Rect run : runs) {
      auto above = std::find_if(open.begin(), open.end(), [&](const Rect& r) {
        return r.left == run.left && r.right == run.right;
      });
      if (above != open.end()) {
        run.top = above->top;
        // What stays in `open` after this loop did not continue into this row, and is therefore
        // finished.
        open.erase(above);
      }
      grown.push_back(run);
    }
    done.insert(done.end(), open.begin(), open.end());
    open = std::move(grown);
  }
  // Runs that reach the last row have no row below to close them.
  done.insert(done.end(), open.begin(), open.end());
  return done;
}

std::string EncodeUpdate(const Surface& screen, std::span<const Rect> areas) {
  std::string out;
  PutLittleEndian(out, static_cast<std::uint32_t>(areas.size()), 2);
  for (const Rect& area : areas) {
    // An area that cannot be encoded is sent with a picture of no bytes.
    ErrorOr<std::vector<std::uint8_t>> encoded = EncodePng(screen, area);
    const std::vector<std::uint8_t> png =
        encoded ? encoded.ReleaseValue() : std::vector<std::uint8_t>();
    PutLittleEndian(out, static_cast<std::uint32_t>(area.left), 2);
    PutLittleEndian(out, static_cast<std::uint32_t>(area.top), 2);
    PutLittleEndian(out, static_cast<std::uint32_t>(area.Width()), 2);
    PutLittleEndian(out, static_cast<std::uint32_t>(area.Height()), 2);
    // The length lets a reader find the next area, and is 0 when encoding failed.
    PutLittleEndian(out, static_cast<std::uint32_t>(png.size()), 4);
    out.append(png.begin(), png.end());
  }
  return out;
}

std::optional<ui::InputEvent> ParseInput(std::string_view message) {
  const std::size_t space = message.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view verb = message.substr(0, space);
  // Only the first space separates, so the space key, "keydown" followed by two spaces, leaves " "
  // as its name.
  const std::string_view rest = message.substr(space + 1);
  if (verb == "keydown" || verb == "keyup") {
    const UINT key = VirtualKeyFor(rest);
    if (key == 0) return std::nullopt;
    return ui::InputEvent{
        .kind = verb == "keydown" ? ui::InputKind::kKeyDown : ui::InputKind::kKeyUp, .key = key};
  }
  ui::InputKind kind;
  if (verb == "down") {
    kind = ui::InputKind::kStylusDown;
  } else if (verb == "move") {
    kind = ui::InputKind::kStylusMove;
  } else if (verb == "up") {
    kind = ui::InputKind::kStylusUp;
  } else {
    return std::nullopt;
  }
  const std::size_t split = rest.find(' ');
  if (split == std::string_view::npos) return std::nullopt;
  const std::optional<int> x = ParseNumber<int>(rest.substr(0, split));
  const std::optional<int> y = ParseNumber<int>(rest.substr(split + 1));
  // Points off the screen are refused rather than clamped; the width and height themselves are
  // already outside.
  if (!x || !y || *x < 0 || *y < 0 || *x >= ui::kScreenWidth || *y >= ui::kScreenHeight) {
    return std::nullopt;
  }
  return ui::InputEvent{.kind = kind, .point = POINT{*x, *y}};
}

}  // namespace krv::web
