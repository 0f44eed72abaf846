/*
 * Starts programs for the tests with posix_spawn, waits for them and gives back exit code and
 * output. RunChild joins the parts: it points the output at a file in the scratch folder, lets
 * StartChild spawn and WaitChild reap, then reads the file back. A caller that needs the child
 * still running uses StartChild and must later reap the pid itself.
 */
#include "tests/setup/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace krv::test {

pid_t StartChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  std::vector<char*> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text = *entry;
    // The "=" makes the whole name match: unsetting DISPLAY drops "DISPLAY=:0" but keeps
    // "DISPLAYS=1".
    bool dropped =
        std::any_of(options.unsetEnvironment.begin(), options.unsetEnvironment.end(),
                    [&](const std::string& name) { return text.starts_with(name + "="); });
    if (!dropped) env.push_back(*entry);
  }
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  }
  if (!options.output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, options.output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open of descriptor 1: stderr then shares its file offset, so the two streams
    // interleave instead of overwriting each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(error, 0) << "cannot start " << argv[0] << ": " << std::strerror(error);
  return error == 0 ? pid : -1;
}

int WaitChild(pid_t pid) {
  int status = 0;
  // A signal handled here can interrupt the wait while the child still runs, so EINTR tries again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildResult RunChild(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                     ChildOptions options) {
  // Replaces an output path set by the caller, and a later run with the same scratch folder
  // truncates this file.
  options.output = scratch / "child-output.txt";
  pid_t pid = StartChild(argv, options);
  if (pid < 0) return {-1, {}};
  int code = WaitChild(pid);
  return {code, ReadFile(options.output)};
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A file that cannot be opened reads as an empty string, just like an empty file.
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace krv::test
