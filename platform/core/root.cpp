/*
 * Picks the state directory from the environment, the first variable that is set and not empty
 * winning; only RootDirectory creates it.
 */
#include "platform/core/root.h"

#include <cstdlib>
#include <system_error>

namespace krv {

std::filesystem::path RootDirectory() {
  std::filesystem::path root = RootPath();
  std::error_code ignored;
  // A failure raises no exception: the path is returned even when the directory could not be
  // created.
  std::filesystem::create_directories(root, ignored);
  return root;
}

std::filesystem::path RootPath() {
  std::filesystem::path root;
  if (const char* env = std::getenv("KRV_ROOT"); env && *env) {
    root = env;
  } else if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) {
    root = std::filesystem::path(state) / "krv";
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    root = std::filesystem::path(home) / ".local" / "state" / "krv";
  } else {
    root = std::filesystem::temp_directory_path() / "krv";
  }
  return root;
}

}  // namespace krv
