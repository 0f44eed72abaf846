// Starting the programs under test as separate processes, with their output kept in files.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace krv::test {

struct ChildOptions {
  std::filesystem::path workingDirectory;  // empty: this process's
  std::filesystem::path output;            // stdout and stderr go here; empty: inherited
  std::vector<std::string> unsetEnvironment;
};

// Starts argv[0] (a path) with this process's environment less `unsetEnvironment`.
pid_t StartChild(const std::vector<std::string>& argv, const ChildOptions& options = {});
// The exit code, or -1 when the child did not exit normally.
int WaitChild(pid_t pid);

struct ChildResult {
  int exitCode;
  std::string output;
};

// Runs to the end; the output file lives in `scratch`.
ChildResult RunChild(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                     ChildOptions options = {});

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);

}  // namespace krv::test
