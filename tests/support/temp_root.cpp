/*
 * Creates a folder, points KRV_ROOT at it and undoes both on destruction; nested instances must
 * end in reverse order, since each puts back the value it found.
 */
#include "tests/support/temp_root.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace krv::test {

TempRoot::TempRoot() {
  // mkdtemp replaces the six X in place, so afterwards this string is the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "krv-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary KRV_ROOT");
  m_path = pattern;
  if (const char* previous = std::getenv("KRV_ROOT")) {
    m_previous = previous;
    // The flag keeps a variable that was set but empty apart from one that was not set.
    m_hadPrevious = true;
  }
  setenv("KRV_ROOT", m_path.c_str(), 1);
}

TempRoot::~TempRoot() {
  if (m_hadPrevious) {
    setenv("KRV_ROOT", m_previous.c_str(), 1);
  } else {
    unsetenv("KRV_ROOT");
  }
  // With an error code remove_all reports a failure there instead of throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

}  // namespace krv::test
