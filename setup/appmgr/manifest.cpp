/*
 * Turns the text of an ini file into a checked Manifest. LoadManifest reads a bounded amount of
 * the file and passes it to ParseManifest, which first gathers every section into a map under
 * lower-case names and only then picks out the head section and the component's own. Since the
 * lookup comes after the whole text is read, the order of the sections does not matter.
 * CabinetPath later places each listed name relative to the ini file.
 */
#include "setup/appmgr/manifest.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace krv::appmgr {
namespace {

// The result is a view into the caller's text, so it lasts only as long as that text. Dropping
// '\r' lets files with Windows line ends parse like others.
std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  std::string_view::size_type first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Only A to Z change, whatever the locale; other bytes, such as those of UTF-8 letters, must match
// exactly.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return lower;
}

using Section = std::map<std::string, std::string>;  // lower-case key -> value

// A component name becomes a folder of the handheld, so it must be one plain name.
bool IsPlainName(const std::string& name) {
  // InstallCabinet splits its install folder at '/' without refusing "..", so this test is what
  // keeps the component a single level.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

ErrorOr<Manifest> ParseManifest(std::string_view text) {
  // A UTF-8 byte order mark would otherwise hide the '[' of the first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::map<std::string, Section> sections;
  Section* current = nullptr;
  int lineNumber = 0;
  while (!text.empty()) {
    std::string_view::size_type end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    // The last line may lack a newline; npos + 1 would wrap to 0 and the loop would never end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // A lone "[" fails here too, so the line has at least two characters when size() - 2 is
      // taken below.
      if (line.back() != ']')
        return Error("line " + std::to_string(lineNumber) + ": unclosed section name");
      // Map nodes do not move, so the pointer stays valid as sections are added. A repeated
      // section continues the earlier one, and a repeated key takes the later value.
      current = &sections[Lower(Trim(line.substr(1, line.size() - 2)))];
      continue;
    }
    std::string_view::size_type equals = line.find('=');
    if (equals == std::string_view::npos || !current) {
      return Error("line " + std::to_string(lineNumber) + ": expected key = value in a section");
    }
    (*current)[Lower(Trim(line.substr(0, equals)))] = std::string(Trim(line.substr(equals + 1)));
  }

  auto head = sections.find("ceappmanager");
  if (head == sections.end()) return Error("no [CEAppManager] section");
  Manifest manifest;
  // A missing key reads as an empty string, which the checks below refuse for both version and
  // component.
  manifest.version = head->second["version"];
  manifest.component = head->second["component"];
  if (manifest.version != "1.0") return Error("unsupported Version \"" + manifest.version + "\"");
  if (!IsPlainName(manifest.component)) {
    return Error("Component \"" + manifest.component + "\" is not a plain name");
  }
  auto body = sections.find(Lower(manifest.component));
  if (body == sections.end()) return Error("no [" + manifest.component + "] section");
  manifest.description = body->second["description"];
  std::istringstream list(body->second["cabfiles"]);
  // Empty items are skipped: "A.CAB, ,B.CAB," gives two names.
  for (std::string name; std::getline(list, name, ',');) {
    std::string_view trimmed = Trim(name);
    if (!trimmed.empty()) manifest.cabFiles.emplace_back(trimmed);
  }
  if (manifest.cabFiles.empty()) return Error("[" + manifest.component + "] lists no CabFiles");
  return manifest;
}

ErrorOr<Manifest> LoadManifest(const std::filesystem::path& iniFile) {
  std::ifstream in(iniFile, std::ios::binary);
  if (!in) return Error("cannot read " + iniFile.string());
  // One byte more than the limit tells a file of exactly 65536 bytes, which is accepted, from a
  // larger one, which fills all 65537.
  std::string text(kMaxManifestBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets the end and fail bits, which is the normal case, so only
  // bad() counts as an error.
  if (in.bad()) return Error("cannot read " + iniFile.string());
  if (static_cast<std::size_t>(in.gcount()) > kMaxManifestBytes) {
    return Error("larger than " + std::to_string(kMaxManifestBytes) +
                 " bytes: not an application manager ini file");
  }
  text.resize(static_cast<std::size_t>(in.gcount()));
  return ParseManifest(text);
}

std::filesystem::path CabinetPath(const std::filesystem::path& iniFile, const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return iniFile.parent_path() / path;
}

}  // namespace krv::appmgr
