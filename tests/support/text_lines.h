// A program's text output as its lines, without the line ends, for tests that look at rows.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace krv::test {

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace krv::test
