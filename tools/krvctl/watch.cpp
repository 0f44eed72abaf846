#include "tools/krvctl/watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <system_error>

#include "platform/core/driver_entry.h"
#include "platform/core/text.h"
#include "tools/krvctl/attach.h"
#include "tools/krvctl/attached.h"
#include "tools/krvctl/interrupts.h"

namespace krv::krvctl {
namespace {

namespace fs = std::filesystem;

// Whether an entry of `folder` is a serial device worth asking.
bool Counts(const fs::path& folder, const std::string& name) {
  if (folder != "/dev") return !name.empty() && name[0] != '.';
  return name.starts_with("ttyUSB") || name.starts_with("ttyACM");
}

// Detaches every attached adapter (one no process serves) whose tty has gone.
void DetachGone(std::ostream& out, std::ostream& err) {
  auto adapters = AttachedAdapters();
  if (!adapters) {
    err << "krvctl: " << adapters.error().message() << std::endl;
    return;
  }
  for (const AttachedAdapter& a : *adapters) {
    std::error_code ec;
    if (a.entry.pid || a.tty.empty() || fs::exists(a.tty, ec)) continue;
    Detach("COM" + std::to_string(a.port) + ":", out, err);
  }
}

}  // namespace

std::vector<fs::path> DefaultWatchFolders() { return {"/dev/serial/by-id", "/dev"}; }

int Watch(const std::vector<fs::path>& folders, int timeoutMs, std::ostream& out,
          std::ostream& err) {
  Interrupts interrupts;
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    err << "krvctl: inotify: " << std::strerror(errno) << std::endl;
    return 1;
  }
  std::map<int, fs::path> watched;
  for (const fs::path& folder : folders) {
    int wd = inotify_add_watch(fd, folder.c_str(),
                               IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB);
    if (wd < 0) {
      err << "krvctl: not watching " << folder.string() << ": " << std::strerror(errno)
          << std::endl;
      continue;
    }
    watched[wd] = folder;
  }
  if (watched.empty()) {
    close(fd);
    err << "krvctl: no folder to watch" << std::endl;
    return 1;
  }
  out << "watching";
  for (const auto& [wd, folder] : watched) out << " " << folder.string();
  out << std::endl;

  auto attach = [&](const fs::path& tty) { Attach(tty, std::nullopt, timeoutMs, out, err); };
  DetachGone(out, err);
  for (const auto& [wd, folder] : watched) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (Counts(folder, it->path().filename())) attach(it->path());
    }
  }

  // Signals are let through only while waiting, so one cannot slip in between the look at
  // the flag and the wait.
  sigset_t blocked, waiting;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  sigprocmask(SIG_BLOCK, &blocked, &waiting);
  sigdelset(&waiting, SIGINT);
  sigdelset(&waiting, SIGTERM);
  alignas(inotify_event) char buffer[4096];
  while (!interrupts.Interrupted()) {
    pollfd p{fd, POLLIN, 0};
    if (ppoll(&p, 1, nullptr, &waiting) < 0) continue;  // a signal: look at the flag
    ssize_t n = read(fd, buffer, sizeof buffer);
    bool gone = false;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      auto folder = watched.find(event->wd);
      if (folder == watched.end() || event->len == 0) continue;
      const std::string name = event->name;
      if (!Counts(folder->second, name)) continue;
      if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
        gone = true;
      } else {
        // Created, moved in, or its permissions changed (udev sets them after creating it).
        attach(folder->second / name);
      }
    }
    if (gone) DetachGone(out, err);
  }
  sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
  close(fd);
  out << "stopped watching" << std::endl;
  return 0;
}

}  // namespace krv::krvctl
