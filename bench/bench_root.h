// A private KRV_ROOT for a benchmark run: a fresh temporary folder, set in the environment for
// the run and removed at its end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace krv::bench {

class BenchRoot {
 public:
  BenchRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "krv-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_path = pattern;
    setenv("KRV_ROOT", m_path.c_str(), 1);
  }
  ~BenchRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  BenchRoot(const BenchRoot&) = delete;
  BenchRoot& operator=(const BenchRoot&) = delete;

  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace krv::bench
