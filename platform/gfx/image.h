// Pictures as text and as PNG files. The artwork is kept as text images (an XPM subset) so a
// person can review and edit it in any editor; any surface can be written out as a PNG.
//
// The XPM subset: the C form of XPM 3, that is double-quoted strings (C comments and the
// surrounding declaration are skipped). The first string is "width height colours chars"
// (chars per pixel 1 or 2; a hot spot pair after it is ignored), then one string per colour,
// "<chars> c #RRGGBB" or "<chars> c None", then one string of width * chars characters per
// row. None is black in the picture: it has no transparency, and black leaves the destination
// unchanged when the picture is OR-combined onto it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error_or.h"
#include "platform/gfx/surface.h"

namespace krv {

// The image, or what was wrong with the line it was found on.
ErrorOr<Surface> ParseXpm(std::string_view text);

// Written whole or not at all (platform/core/whole_file.h): a failure leaves what was there.
ErrorOr<void> WritePng(const Surface& surface, const std::filesystem::path& path);
ErrorOr<Surface> ReadPng(const std::filesystem::path& path);
// The pixels of `area` (clipped to the surface) as a PNG file's bytes, written for speed rather
// than size; an error when the area is empty or libpng fails.
ErrorOr<std::vector<std::uint8_t>> EncodePng(const Surface& surface, const Rect& area);
ErrorOr<Surface> DecodePng(std::span<const std::uint8_t> bytes);

}  // namespace krv
