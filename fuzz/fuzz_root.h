// A private KRV_ROOT for a whole fuzzing run, made on first use and removed at exit.
#pragma once

#include <filesystem>

namespace krv::fuzz {

const std::filesystem::path& FuzzRoot();

}  // namespace krv::fuzz
