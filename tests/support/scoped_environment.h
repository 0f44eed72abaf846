// Sets an environment variable for as long as it lives, then puts back the value it had, or
// unsets it again when it had none.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>

namespace krv::test {

class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value) : m_name(std::move(name)) {
    if (const char* old = getenv(m_name.c_str())) m_previous = old;
    setenv(m_name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (m_previous) {
      setenv(m_name.c_str(), m_previous->c_str(), 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_previous;
};

}  // namespace krv::test
