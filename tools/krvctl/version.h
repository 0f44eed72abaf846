// What krvctl --version says: the system's version and the libraries krvctl runs on.
#pragma once

#include <string>

namespace krv::krvctl {

// "krvctl (KRV adapter system) VERSION", then one line per library with its version and use.
std::string VersionText();

}  // namespace krv::krvctl
