/*
 * Turns XPM text and PNG data into surfaces, and surfaces into PNG data. XPM goes through two
 * stages: a scanner collects the quoted strings with their line numbers, then the parser reads
 * header, colour table and rows from that list, so an error can name the source line. PNG goes
 * through libpng's simplified interface with packed 8-bit RGB as the common format. The two
 * readers differ in how they open the image and share the rest, and the two writers share the
 * packing of pixels. Failures are returned as Error values, and libpng's state is released on
 * those paths.
 */
#include "platform/gfx/image.h"

#include <png.h>

#include <array>
#include <cctype>
#include <charconv>
#include <sstream>
#include <vector>

#include "platform/core/whole_file.h"

namespace krv {

namespace {

// Checked before the pixels are allocated, for XPM and PNG input alike, so a small file with a
// huge header cannot ask for huge memory. It also keeps width * cpp, at most 8192, well inside an
// int.
constexpr int kMaxSide = 4096;

// The text has its escapes resolved; the line is the one the string stands on, counted from 1.
struct Quoted {
  std::string text;
  int line = 0;
};

// The double-quoted strings of a C-form XPM, outside comments.
ErrorOr<std::vector<Quoted>> QuotedStrings(std::string_view text) {
  std::vector<Quoted> out;
  int line = 1;
  std::size_t i = 0;
  // Captures the line counter by reference, so a message names the line the scan has reached when
  // it fails.
  auto fail = [&](const std::string& what) {
    return Error("line " + std::to_string(line) + ": " + what);
  };
  while (i < text.size()) {
    const char c = text[i];
    // The skipping of a // comment stops in front of its newline, so that newline is counted here
    // as well.
    if (c == '\n') {
      ++line;
      ++i;
    } else if (text.substr(i, 2) == "/*") {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) return fail("comment not closed");
      // Newlines inside the comment still count, or every later error would name too early a line.
      for (std::size_t j = i; j < end; ++j) line += text[j] == '\n';
      i = end + 2;
    } else if (text.substr(i, 2) == "//") {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      Quoted q;
      q.line = line;
      ++i;
      while (true) {
        // A string may not run over a line end, so a missing quote is reported on its own line
        // instead of swallowing the next string.
        if (i >= text.size() || text[i] == '\n') return fail("string not closed");
        if (text[i] == '"') break;
        if (text[i] == '\\') {
          if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) {
            return fail("only \\\\ and \\\" escapes are allowed in a string");
          }
          // Steps over the backslash, so that the character after it is appended literally and an
          // escaped quote does not end the string.
          ++i;
        }
        q.text += text[i++];
      }
      ++i;
      out.push_back(std::move(q));
    } else {
      ++i;
    }
  }
  return out;
}

// Splits at runs of white space, so repeated blanks or tabs give no empty words.
std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> words;
  std::istringstream in{std::string(s)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The whole string must be the number: "12x" fails on the end check and a value too large for int
// on the error code. A minus sign is accepted, so callers check the range.
bool ToInt(const std::string& s, int& value) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// An empty result means the text is no colour, which is distinct from None, a valid zero pixel.
// The digits go straight into the pixel: "#00FF80" becomes 0x00FF80.
std::optional<Pixel> ParseColour(const std::string& value) {
  if (EqualsNoCase(value, "None")) return Pixel{0};
  if (value.size() != 7 || value[0] != '#') return std::nullopt;
  unsigned rgb = 0;
  auto [end, ec] = std::from_chars(value.data() + 1, value.data() + 7, rgb, 16);
  if (ec != std::errc() || end != value.data() + 7) return std::nullopt;
  return static_cast<Pixel>(rgb);
}

// Reads the characters as digits of base 256, so "ab" gives 97 * 256 + 98 = 24930. The cast to
// unsigned char keeps bytes above 127 from giving a negative index into the palette.
int KeyOf(std::string_view chars) {
  int key = 0;
  for (char c : chars) key = key * 256 + static_cast<unsigned char>(c);
  return key;
}

}  // namespace

ErrorOr<Surface> ParseXpm(std::string_view text) {
  ErrorOr<std::vector<Quoted>> strings = QuotedStrings(text);
  auto fail = [](int line, const std::string& what) {
    return Error("XPM image, line " + std::to_string(line) + ": " + what);
  };
  if (strings.IsError()) return Error("XPM image, " + strings.error().message());
  const std::vector<Quoted>& s = strings.value();
  if (s.empty()) return fail(1, "no quoted strings; expected \"width height colours chars\"");

  const std::vector<std::string> header = Words(s[0].text);
  int width = 0, height = 0, colours = 0, cpp = 0;
  // Six words are a header with a hot spot pair; the last two are not read.
  if ((header.size() != 4 && header.size() != 6) || !ToInt(header[0], width) ||
      !ToInt(header[1], height) || !ToInt(header[2], colours) || !ToInt(header[3], cpp)) {
    return fail(s[0].line, "the header must be \"width height colours chars\"");
  }
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    return fail(s[0].line, "the size must be 1 to " + std::to_string(kMaxSide) + " each way");
  }
  if (cpp != 1 && cpp != 2) return fail(s[0].line, "one or two characters per pixel only");
  // One character can tell 256 colours apart and two 65536, so a larger count could not have
  // distinct keys.
  if (colours < 1 || colours > (cpp == 1 ? 256 : 65536)) {
    return fail(s[0].line, "impossible number of colours");
  }
  // Guarantees that the loop below can index the table's strings without a further check.
  if (s.size() < 1 + static_cast<std::size_t>(colours)) {
    return fail(s.back().line, "the image ends inside the colour table");
  }

  // One slot for each possible key, so a pixel is looked up by index alone. An empty slot means
  // the characters were not defined, which a black colour must not be mistaken for.
  std::vector<std::optional<Pixel>> palette(cpp == 1 ? 256 : 65536);
  for (int i = 1; i <= colours; ++i) {
    const Quoted& q = s[static_cast<std::size_t>(i)];
    if (q.text.size() < static_cast<std::size_t>(cpp)) return fail(q.line, "colour line too short");
    // The pixel characters are cut off before the line is split into words, because a space is a
    // valid pixel character and would be lost in the splitting.
    const std::string_view chars = std::string_view(q.text).substr(0, cpp);
    const std::vector<std::string> words = Words(std::string_view(q.text).substr(cpp));
    std::optional<Pixel> colour;
    bool sawC = false;
    // The rest of the line is read as pairs of key and value. Pairs with a key other than "c" are
    // passed over; if "c" comes twice, the last one counts.
    for (std::size_t w = 0; w + 1 < words.size(); w += 2) {
      if (words[w] == "c") {
        sawC = true;
        colour = ParseColour(words[w + 1]);
      }
    }
    // An odd number of words means a key without a value, or a stray word.
    if (!sawC || words.size() % 2 != 0) {
      return fail(q.line, "a colour line is \"<chars> c #RRGGBB\" or \"<chars> c None\"");
    }
    if (!colour) return fail(q.line, "colours must be #RRGGBB or None");
    auto& slot = palette[static_cast<std::size_t>(KeyOf(chars))];
    if (slot) return fail(q.line, "pixel characters \"" + std::string(chars) + "\" defined twice");
    slot = colour;
  }

  const std::size_t first = 1 + static_cast<std::size_t>(colours);
  // Missing and surplus rows are both refused before the surface is made. With 3 colours and
  // height 16, exactly 1 + 3 + 16 = 20 strings are accepted.
  if (s.size() < first + static_cast<std::size_t>(height)) {
    return fail(s.back().line, "only " + std::to_string(s.size() - first) + " of " +
                                   std::to_string(height) + " rows");
  }
  if (s.size() > first + static_cast<std::size_t>(height)) {
    return fail(s[first + height].line, "more rows than the height, or an extension");
  }
  Surface image(width, height);
  for (int y = 0; y < height; ++y) {
    const Quoted& q = s[first + static_cast<std::size_t>(y)];
    // Compared in characters, not pixels: a width of 16 at two characters per pixel needs 32. This
    // also keeps the substr calls below in range.
    if (q.text.size() != static_cast<std::size_t>(width) * cpp) {
      return fail(q.line, "row " + std::to_string(y) + " has " + std::to_string(q.text.size()) +
                              " characters, not " + std::to_string(width * cpp));
    }
    Pixel* row = image.row(y);
    for (int x = 0; x < width; ++x) {
      const std::string_view chars = std::string_view(q.text).substr(x * cpp, cpp);
      const auto& colour = palette[static_cast<std::size_t>(KeyOf(chars))];
      if (!colour) {
        return fail(q.line, "row " + std::to_string(y) + ", column " + std::to_string(x) +
                                ": pixel characters \"" + std::string(chars) +
                                "\" are not in the colour table");
      }
      row[x] = *colour;
    }
  }
  return image;
}

namespace {

// The pixels of `area` (inside the surface) as packed RGB rows, as libpng takes them.
std::vector<png_byte> RgbRows(const Surface& surface, const Rect& area) {
  // The first factor is widened so that the product is not computed in int. Rows have no padding,
  // which matches the row stride of 0 passed to libpng: an area of 2 by 2 takes 12 bytes.
  std::vector<png_byte> rgb(static_cast<std::size_t>(area.Width()) * area.Height() * 3);
  std::size_t i = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    const Pixel* row = surface.row(y);
    for (int x = area.left; x < area.right; ++x) {
      rgb[i++] = RedOf(row[x]);
      rgb[i++] = GreenOf(row[x]);
      rgb[i++] = BlueOf(row[x]);
    }
  }
  return rgb;
}

// The structure must start zeroed, with the version set, before libpng will accept it.
png_image RgbImage(int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  return image;
}

// Reads the image whose header `image` holds; `where` names the source in errors.
ErrorOr<Surface> FinishRead(png_image& image, const std::string& where) {
  // Opening set the format to the file's own. Asking for RGB makes libpng convert other kinds, and
  // it must be set before PNG_IMAGE_SIZE, which depends on it.
  image.format = PNG_FORMAT_RGB;
  if (image.width > kMaxSide || image.height > kMaxSide) {
    // The read has been started but will not be finished, so its state has to be released here.
    png_image_free(&image);
    return Error("cannot read " + where + ": larger than " + std::to_string(kMaxSide));
  }
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    Error error("cannot read " + where + ": " + image.message);
    png_image_free(&image);
    return error;
  }
  Surface surface(static_cast<int>(image.width), static_cast<int>(image.height));
  std::size_t i = 0;
  // Both buffers run row by row from the top without gaps, so one running index is enough.
  for (Pixel& p : surface.pixels()) {
    p = MakePixel(rgb[i], rgb[i + 1], rgb[i + 2]);
    i += 3;
  }
  return surface;
}

}  // namespace

ErrorOr<void> WritePng(const Surface& surface, const std::filesystem::path& path) {
  if (surface.width() < 1 || surface.height() < 1) {
    return Error("cannot write an empty surface as PNG");
  }
  // The picture is encoded completely in memory before the file is opened, so an encoding failure
  // does not touch the disk.
  std::vector<png_byte> rgb = RgbRows(surface, surface.bounds());
  png_image image = RgbImage(surface.width(), surface.height());
  std::vector<std::uint8_t> png(PNG_IMAGE_PNG_SIZE_MAX(image));
  // Holds the buffer's capacity going in and the number of bytes written coming out; only that
  // many are passed to the file.
  png_alloc_size_t size = png.size();
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    return Error("cannot write " + path.string() + ": " + why);
  }
  // Whole or not at all: a full disk leaves the earlier picture, not half of a new one.
  WholeFile file = TRY(WholeFile::Open(path, true));
  TRY(file.Write(std::string_view(reinterpret_cast<const char*>(png.data()), size)));
  // An error in opening or writing returns earlier through TRY and does not reach this step.
  return file.Commit();
}

ErrorOr<std::vector<std::uint8_t>> EncodePng(const Surface& surface, const Rect& area) {
  // RgbRows indexes rows without checks, so the area is cut to the surface first: columns -5 to 10
  // of a surface 8 wide become 0 to 8.
  const Rect inside = area.Intersect(surface.bounds());
  if (inside.IsEmpty()) return Error("cannot encode an empty area as PNG");
  std::vector<png_byte> rgb = RgbRows(surface, inside);
  png_image image = RgbImage(inside.Width(), inside.Height());
  // Has libpng favour speed over the smallest output.
  image.flags = PNG_IMAGE_FLAG_FAST;
  // Encoded once into a buffer of the largest size it can take (asking libpng for the size
  // first would encode it twice).
  std::vector<std::uint8_t> png(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = png.size();
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) {
    Error error(std::string("cannot encode the PNG data: ") + image.message);
    png_image_free(&image);
    return error;
  }
  png.resize(size);
  png.shrink_to_fit();  // queued for slow viewers: keep only what it holds
  return png;
}

ErrorOr<Surface> ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Reads the header only, which gives FinishRead the size to check before the pixels are decoded.
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    Error error("cannot read " + path.string() + ": " + image.message);
    png_image_free(&image);
    return error;
  }
  return FinishRead(image, path.string());
}

ErrorOr<Surface> DecodePng(std::span<const std::uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // libpng keeps a pointer to these bytes rather than a copy, so they must stay in place until
  // FinishRead is done, as they do within this call.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    Error error(std::string("cannot read the PNG data: ") + image.message);
    png_image_free(&image);
    return error;
  }
  return FinishRead(image, "the PNG data");
}

}  // namespace krv
