/*
 * Creates a temporary directory once and hands out its path; g_root is both the stored path and
 * the mark that the directory exists.
 */
#include "fuzz/fuzz_root.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace krv::fuzz {
namespace {

std::filesystem::path g_root;

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
}

}  // namespace

const std::filesystem::path& FuzzRoot() {
  if (g_root.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "krv-fuzz-XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern is the real path only after this call.
    if (!mkdtemp(pattern.data())) std::abort();
    g_root = pattern;
    setenv("KRV_ROOT", pattern.c_str(), 1);
    std::atexit(RemoveRoot);
  }
  return g_root;
}

}  // namespace krv::fuzz
