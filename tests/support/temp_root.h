// A fresh, private KRV_ROOT for one test, benchmark or fuzzing run, set in the environment and
// removed again afterwards, when the KRV_ROOT before it comes back. Throws when no folder can
// be made. Plain C++, so that the benchmarks and the fuzz targets use it too.
#pragma once

#include <filesystem>
#include <string>

namespace krv::test {

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
  std::string m_previous;
  bool m_hadPrevious = false;
};

}  // namespace krv::test
