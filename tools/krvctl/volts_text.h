// A voltage as krvctl prints it, "%.3fv".
#pragma once

#include <cstdio>
#include <string>

namespace krv::krvctl {

inline std::string VoltsText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3fv", v);
  return text;
}

}  // namespace krv::krvctl
