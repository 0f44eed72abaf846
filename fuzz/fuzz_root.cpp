#include "fuzz/fuzz_root.h"

#include "tests/support/temp_root.h"

namespace krv::fuzz {

const std::filesystem::path& FuzzRoot() {
  // Made on first use; its destructor at exit removes it.
  static const test::TempRoot root;
  return root.path();
}

}  // namespace krv::fuzz
