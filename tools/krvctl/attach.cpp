/*
 * Attaches a tty or network address to a COM port and undoes it, keeping two things in step: a
 * registry entry and a device name link that leads to the line. Attach first settles what line is
 * meant, then looks for it among the registered adapters, probes it, and only then registers, so a
 * line that gives no answer leaves no trace. The registry is read again under the port lock,
 * because the probe takes time in which another attach may have finished. Detach walks the
 * registry entries and takes away the entry first, then its link.
 */
#include "tools/krvctl/attach.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/core/device_diagnosis.h"
#include "platform/core/device_link.h"
#include "platform/core/driver_entry.h"
#include "platform/core/network_address.h"
#include "platform/core/port_lock.h"
#include "platform/core/text.h"
#include "client/attached.h"
#include "tools/krvctl/probe.h"

namespace krv::krvctl {
namespace {

namespace fs = std::filesystem;

int Fail(std::ostream& err, const std::string& message) {
  err << "krvctl: " << message << std::endl;
  return 1;
}

// A port is free when no entry in service names it and its device name leads nowhere.
bool Free(int port, const std::vector<ActiveDriver>& entries) {
  // An entry out of service does not hold its port, so the number of a stale one can be given out
  // again.
  for (const ActiveDriver& entry : entries) {
    if (client::PortNumberOf(ToUtf8(entry.name)) == port && InService(entry)) return false;
  }
  std::error_code ec;
  // exists() follows the link, so a dangling one, left by an unplugged tty, counts as free.
  return !fs::exists(DevicePath(client::DeviceName(port)), ec);
}

// The exit code when `tty` is attached already (said as it stands) or the registry cannot be
// read; nullopt otherwise.
std::optional<int> ReportAttached(const fs::path& tty, std::optional<int> port, std::ostream& out,
                                  std::ostream& err) {
  auto adapters = client::FindAttached();
  if (!adapters) return Fail(err, adapters.failure().cause);
  for (const client::Attached& a : *adapters) {
    if (!a.inService || a.tty.empty() || !client::SameDevice(a.tty, tty)) continue;
    // Asking for another port than the one held is an error; asking for the same one, or for none,
    // falls through to success, so repeating an attach does no harm.
    if (port && *port != a.port) {
      const std::string name = ToUtf8(client::DeviceName(a.port));
      return Fail(err, tty.string() + " is already attached as " + name + " (`krvctl detach " +
                           name + "` first)");
    }
    out << "COM" << a.port << ": is already attached to " << a.tty.string() << " ("
        << client::ModelText(a.model) << ")" << std::endl;
    return 0;
  }
  return std::nullopt;
}

// Chooses the port (`port`, or the lowest free one) and registers the adapter there, under the
// port lock: another attach at the same moment waits, then finds this one's port taken, or
// the tty attached already.
int Register(const fs::path& tty, std::optional<int> port, AdapterModel model, std::ostream& out,
             std::ostream& err) {
  auto lock = PortLock::Take();
  if (!lock) return Fail(err, lock.error().message());
  if (std::optional<int> attached = ReportAttached(tty, port, out, err)) return *attached;
  auto entries = ListActiveDrivers();
  if (!entries) return Fail(err, entries.error().message());

  std::error_code ec;
  int number = port.value_or(0);
  if (!port) {
    // Stops at the first free number: with COM1: and COM2: taken it ends at 3. Reaching 256 means
    // that all of 1 to 255 failed the test.
    for (number = 1; number < 256 && !Free(number, *entries); ++number) {
    }
    if (number == 256) return Fail(err, "every port from COM1: to COM255: is in use");
  } else if (const fs::path link = DevicePath(client::DeviceName(number));
             fs::exists(link, ec) && !fs::is_symlink(fs::symlink_status(link, ec))) {
    // Only a link may stand at the device name; a dangling one passes, since exists() is false for
    // it.
    return Fail(err, link.string() + " is not a device name link");
  }
  auto entry =
      DriverEntry::Register(client::PnpIdOf(model), number, DriverEntry::Server::kNone);
  if (!entry) return Fail(err, entry.error().message());
  // Neither the entry nor the link is kept until both have been made, so a failure here returns
  // before either Keep().
  auto link = DeviceLink::Create(number, tty);
  if (!link) return Fail(err, link.error().message());
  (*entry)->Keep();
  (*link)->Keep();
  out << "attached COM" << number << ": (" << client::ModelText(model) << ") on "
      << tty.string() << std::endl;
  return 0;
}

// The tty `given` names, made absolute, or the network address in the form it is kept in; or
// why it names no line.
ErrorOr<fs::path> LineToAttach(const fs::path& given) {
  // A network address is only parsed here, not contacted; the probe is the first to try it.
  if (IsNetworkUrl(given.string())) {
    ErrorOr<NetworkAddress> address = ParseNetworkUrl(given.string());
    if (!address) return address.error();
    return fs::path(address->url);
  }
  std::error_code ec;
  // Made absolute because a relative link target would be taken from the link's folder, not from
  // the working folder. Links are not resolved, so a name under /dev/serial/by-id stays as given.
  const fs::path tty = fs::absolute(given, ec);
  struct stat st {};
  if (stat(tty.c_str(), &st) != 0) return Error(DescribeTtyFailure(tty, errno));
  // stat() follows links, so a link to a character device passes, while a regular file or a folder
  // is refused as no tty.
  if (!S_ISCHR(st.st_mode)) return Error(DescribeTtyFailure(tty, ENOTTY));
  return tty;
}

}  // namespace

int Attach(const fs::path& given, std::optional<int> port, int timeoutMs, std::ostream& out,
           std::ostream& err) {
  ErrorOr<fs::path> line = LineToAttach(given);
  if (!line) return Fail(err, line.error().message());
  const fs::path tty = *line;

  // An attached tty is not asked again.
  if (std::optional<int> attached = ReportAttached(tty, port, out, err)) return *attached;
  ProbeResult probe = Probe(tty, timeoutMs);
  // A signal: the caller says so.
  if (probe.outcome == ProbeResult::Outcome::kInterrupted) return 1;
  if (probe.outcome != ProbeResult::Outcome::kAnswered) {
    return Fail(err, probe.cause + "; nothing registered");
  }
  return Register(tty, port, probe.model, out, err);
}

int Detach(const std::string& what, std::ostream& out, std::ostream& err) {
  auto entries = ListActiveDrivers();
  if (!entries) return Fail(err, entries.error().message());
  // Without a port number in it, `what` is taken as a tty or network address and compared with
  // each link's target.
  const std::optional<int> port = client::PortNumberOf(what);
  int detached = 0;
  // Removes links only: a real file or device at that name stays.
  auto removeLink = [](const fs::path& link) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(link, ec))) fs::remove(link, ec);
  };
  for (const ActiveDriver& entry : *entries) {
    auto number = client::PortNumberOf(ToUtf8(entry.name));
    if (!number) continue;
    const fs::path link = DevicePath(entry.name);
    std::error_code ec;
    // Read before anything is removed, as both the match and the message below need the target.
    // The tty itself need not exist any more.
    const fs::path target = fs::read_symlink(link, ec);
    // By port the number alone decides, link or not; by tty an entry whose link cannot be read
    // never matches.
    if (port ? *number != *port
             : (ec || !client::SameDevice(client::LinkedPath(link, target), what))) {
      continue;
    }
    // An entry served by another live process is left to that process.
    if (entry.pid && *entry.pid != getpid() && InService(entry)) {
      return Fail(err, ToUtf8(entry.name) + " is served by process " +
                           std::to_string(*entry.pid) + ": stop that program instead");
    }
    if (auto removed = RemoveDriverEntry(entry); !removed) {
      return Fail(err, removed.error().message());
    }
    removeLink(link);
    // `ec` still tells whether the link could be read, as removeLink has its own.
    out << "detached COM" << *number << ":" << (ec ? "" : " (" + target.string() + ")")
        << std::endl;
    ++detached;
  }
  // A link can be left without an entry; only a port number leads to it, since the loop above
  // finds links through entries.
  if (detached == 0 && port) {
    const fs::path link = DevicePath(client::DeviceName(*port));
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(link, ec))) {
      removeLink(link);
      out << "detached COM" << *port << ": (its device name only)" << std::endl;
      return 0;
    }
  }
  if (detached == 0) return Fail(err, "nothing is attached as " + what);
  return 0;
}

}  // namespace krv::krvctl
