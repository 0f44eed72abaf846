#include "tools/krvctl/watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "platform/core/driver_entry.h"
#include "platform/core/serial_port.h"
#include "platform/core/text.h"
#include "tools/krvctl/attach.h"
#include "client/attached.h"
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
  auto adapters = client::FindAttached();
  if (!adapters) {
    err << "krvctl: " << adapters.failure().cause << std::endl;
    return;
  }
  for (const client::Attached& a : *adapters) {
    // Without a process, in service means the tty its link leads to exists.
    if (a.entry.pid || a.tty.empty() || a.inService) continue;
    Detach(ToUtf8(client::DeviceName(a.port)), out, err);
  }
}

constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;

// The inotify watches: each wanted folder once it exists, and until then the nearest of its
// parents that does, to see it appear (udev makes /dev/serial/by-id with the first USB
// adapter, and may remove it with the last).
class Watches {
 public:
  Watches(int fd, std::vector<fs::path> wanted, std::ostream& out, std::ostream& err)
      : m_fd(fd), m_wanted(std::move(wanted)), m_out(out), m_err(err) {}

  // Watches every wanted folder that exists now and was not watched, says so, and returns
  // those in the order asked. The others are waited for from a parent, which is said once.
  std::vector<fs::path> Arm() {
    std::vector<fs::path> armed;
    for (auto it = m_wanted.begin(); it != m_wanted.end();) {
      const fs::path& folder = *it;
      if (IsWatched(folder)) {
        ++it;
        continue;
      }
      switch (ArmOne(folder)) {
        case kArmed:
          m_out << "watching " << folder.string() << std::endl;
          armed.push_back(folder);
          break;
        case kWaiting:
          if (m_waitedFor.insert(folder).second)
            m_out << "waiting for " << folder.string() << " to appear" << std::endl;
          break;
        case kFailed:
          m_err << "krvctl: not watching " << folder.string() << ": " << std::strerror(errno)
                << std::endl;
          it = m_wanted.erase(it);
          continue;
      }
      ++it;
    }
    return armed;
  }

  bool Empty() const { return m_wanted.empty(); }

  // The wanted folder `wd` watches, or nullptr for a parent watched only to see one appear.
  const fs::path* WantedFolder(int wd) const {
    auto it = m_watched.find(wd);
    return it == m_watched.end() ? nullptr : &it->second;
  }

  // The kernel dropped `wd`: its folder went. Its wanted folder is waited for again.
  void Forget(int wd) { m_watched.erase(wd); }

 private:
  bool IsWatched(const fs::path& folder) const {
    for (const auto& [wd, path] : m_watched) {
      if (path == folder) return true;
    }
    return false;
  }

  enum Outcome { kArmed, kWaiting, kFailed };

  // Watches `folder`, or else the nearest of its parents that exists.
  Outcome ArmOne(const fs::path& folder) {
    for (;;) {
      const int wd = inotify_add_watch(m_fd, folder.c_str(), kEvents);
      if (wd >= 0) {
        m_watched[wd] = folder;
        m_waitedFor.erase(folder);
        return kArmed;
      }
      if (errno != ENOENT) return kFailed;
      std::optional<fs::path> parent = WatchNearestParent(folder);
      if (!parent) return kFailed;
      // The next folder down may have been made between the two calls, unseen: look again.
      const fs::path next =
          *parent / *fs::absolute(folder).lexically_relative(*parent).begin();
      std::error_code ec;
      if (!fs::exists(next, ec)) return kWaiting;
    }
  }

  std::optional<fs::path> WatchNearestParent(const fs::path& folder) {
    // A relative folder's parents end in the working folder.
    for (fs::path parent = fs::absolute(folder).parent_path(); !parent.empty();
         parent = parent.parent_path()) {
      if (inotify_add_watch(m_fd, parent.c_str(), kEvents) >= 0) return parent;
      if (errno != ENOENT || parent == parent.root_path()) return std::nullopt;
    }
    errno = ENOENT;
    return std::nullopt;
  }

  int m_fd;
  std::vector<fs::path> m_wanted;
  std::ostream& m_out;
  std::ostream& m_err;
  std::map<int, fs::path> m_watched;  // the wanted folders' watches
  std::set<fs::path> m_waitedFor;     // said to be waited for, not yet there
};

// What one read of the inotify descriptor told besides the ttys that came.
struct Changes {
  bool gone = false;           // a tty went
  bool folderChanged = false;  // a folder on the way to a wanted one came or went
};

// Goes through the `n` bytes of events in `buffer`, attaching each tty that came, until done
// or interrupted.
Changes TakeEvents(const char* buffer, ssize_t n, Watches& watches, const Interrupts& interrupts,
                   const std::function<void(const fs::path&)>& attach) {
  Changes changes;
  for (ssize_t at = 0; at < n && !interrupts.Interrupted();) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    if (event->mask & IN_IGNORED) {
      watches.Forget(event->wd);
      changes.folderChanged = true;
      continue;
    }
    if (event->mask & IN_ISDIR) {
      changes.folderChanged = true;
      continue;
    }
    const fs::path* folder = watches.WantedFolder(event->wd);
    if (!folder || event->len == 0) continue;
    const std::string name = event->name;
    if (!Counts(*folder, name)) continue;
    if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
      changes.gone = true;
    } else {
      // Created, moved in, or its permissions changed (udev sets them after creating it).
      attach(*folder / name);
    }
  }
  return changes;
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
  Watches watches(fd, folders, out, err);
  const std::vector<fs::path> armed = watches.Arm();
  if (watches.Empty()) {
    close(fd);
    err << "krvctl: no folder to watch" << std::endl;
    return 1;
  }

  auto attach = [&](const fs::path& tty) { Attach(tty, std::nullopt, timeoutMs, out, err); };
  auto attachWhatIsIn = [&](const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end;
         !ec && it != end && !interrupts.Interrupted(); it.increment(ec)) {
      if (Counts(folder, it->path().filename())) attach(it->path());
    }
  };
  DetachGone(out, err);
  for (const fs::path& folder : armed) attachWhatIsIn(folder);

  // A signal makes the abort descriptor readable (Interrupts), so it ends the wait below even
  // when it came just before it, and a probe under way at once: the watcher stops within a
  // moment whatever it is doing.
  alignas(inotify_event) char buffer[4096];
  while (!interrupts.Interrupted()) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {TransferAbortDescriptor(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || !(fds[0].revents & POLLIN)) continue;  // look at the flag
    const ssize_t n = read(fd, buffer, sizeof buffer);
    const Changes changes = TakeEvents(buffer, n, watches, interrupts, attach);
    if (changes.gone) DetachGone(out, err);
    if (changes.folderChanged) {
      // A folder on the way to a wanted one came or went: watch what is there now, and take
      // what a new folder already holds (it may have filled before its watch began).
      for (const fs::path& folder : watches.Arm()) attachWhatIsIn(folder);
    }
  }
  close(fd);
  out << "stopped watching" << std::endl;
  return 0;
}

}  // namespace krv::krvctl
