/*
 * Finds a folder for screen pictures and writes an enlarged copy of a frame into it under a file
 * name not yet in use. The folder search falls from one source to the next, and takes a configured
 * folder only if it exists. A failed lookup is not an error but leads to the next choice, while a
 * failed write goes back to the caller. The two public functions share no state: the caller hands
 * the folder from one to the other.
 */
#include "platform/backend/screen_picture.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <system_error>

#include "platform/gfx/image.h"

namespace krv {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The folder a user-dirs.dirs line such as XDG_PICTURES_DIR="$HOME/Pictures" names.
std::string FolderFromUserDirs(const std::filesystem::path& file) {
  std::ifstream in(file);
  const std::string key = "XDG_PICTURES_DIR=";
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(key)) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // The 5 is the length of "$HOME": with HOME=/home/u, "$HOME/Pictures" becomes
    // "/home/u/Pictures".
    if (value.starts_with("$HOME")) value = Environment("HOME") + value.substr(5);
    return value;
  }
  return "";
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  // The error_code form makes a path that cannot be examined count as no folder instead of
  // throwing.
  return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

std::filesystem::path PicturesFolder() {
  if (std::string folder = Environment("XDG_PICTURES_DIR"); IsFolder(folder)) return folder;
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty() && !Environment("HOME").empty()) config = Environment("HOME") + "/.config";
  if (!config.empty()) {
    if (std::string folder = FolderFromUserDirs(std::filesystem::path(config) / "user-dirs.dirs");
        IsFolder(folder)) {
      return folder;
    }
  }
  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::filesystem::path(".") : here;
}

ErrorOr<std::filesystem::path> SaveScreenPicture(const Surface& screen, int scale,
                                                 const std::filesystem::path& folder,
                                                 const std::string& name) {
  Surface picture(screen.width() * scale, screen.height() * scale);
  for (int y = 0; y < picture.height(); ++y) {
    // Integer division repeats source pixels: at scale 2, columns 0 and 1 both read column 0.
    for (int x = 0; x < picture.width(); ++x) picture.set(x, y, screen.at(x / scale, y / scale));
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::filesystem::path path = folder / (name + "-" + stamp + ".png");
  std::error_code error;
  // If the check itself fails, exists() yields false, which ends the loop and leaves the outcome
  // to WritePng.
  for (int n = 2; std::filesystem::exists(path, error); ++n) {
    path = folder / (name + "-" + stamp + "-" + std::to_string(n) + ".png");
  }
  TRY(WritePng(picture, path));
  return path;
}

}  // namespace krv
