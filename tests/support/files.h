// Files as the tests look at them: whole, as bytes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace krv::test {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
// Every name in `folder`, sorted: a temporary file left behind shows here.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

}  // namespace krv::test
