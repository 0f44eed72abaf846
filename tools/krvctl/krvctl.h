// krvctl, the adapter from the shell, for people who script measurements. Run() is the whole
// program (main only hands it the command line), so tests can run it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace krv::krvctl {

// `args` as main gets them, the program name first; returns the exit code.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace krv::krvctl
