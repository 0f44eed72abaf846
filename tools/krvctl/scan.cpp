/*
 * Gathers a row for each adapter the client lists as attached, then, when probing is asked for,
 * adds rows for other serial devices, and prints them together at the end. Both passes ask through
 * Probe and give up with 1 when it reports an interruption, dropping the rows so far. The ttys met
 * in the first pass are kept so that the second does not ask them again.
 */
#include "tools/krvctl/scan.h"

#include <algorithm>
#include <iomanip>
#include <set>
#include <string>
#include <system_error>

#include "platform/core/text.h"
#include "client/attached.h"
#include "tools/krvctl/probe.h"

namespace krv::krvctl {
namespace {

namespace fs = std::filesystem;

struct Row {
  std::string port, model, tty, state;
};

std::string StateOf(const ProbeResult& probe) {
  switch (probe.outcome) {
    case ProbeResult::Outcome::kAnswered: return "answers";
    case ProbeResult::Outcome::kSilent: return "silent";
    case ProbeResult::Outcome::kHeld: return "held";
    case ProbeResult::Outcome::kFailed: return "cannot open";
    case ProbeResult::Outcome::kInterrupted: return "interrupted";
  }
  return "";
}

void Print(const std::vector<Row>& rows, bool table, std::ostream& out) {
  if (!table) {
    for (const Row& r : rows) out << r.port << " " << r.model << " " << r.tty << " " << r.state << "\n";
    return;
  }
  // The lengths of the headings PORT, MODEL and TTY, so that a column is never narrower than its
  // title, even with no rows.
  std::size_t widths[3] = {4, 5, 3};
  for (const Row& r : rows) {
    widths[0] = std::max(widths[0], r.port.size());
    widths[1] = std::max(widths[1], r.model.size());
    widths[2] = std::max(widths[2], r.tty.size());
  }
  auto line = [&](const std::string& a, const std::string& b, const std::string& c,
                  const std::string& d) {
    out << std::left << std::setw(static_cast<int>(widths[0])) << a << "  "
        << std::setw(static_cast<int>(widths[1])) << b << "  "
        << std::setw(static_cast<int>(widths[2])) << c << "  " << d << "\n";
  };
  line("PORT", "MODEL", "TTY", "STATE");
  for (const Row& r : rows) line(r.port, r.model, r.tty, r.state);
  if (rows.empty()) out << "(no adapter attached)\n";
}

}  // namespace

std::vector<fs::path> SerialDevicesPresent() {
  std::vector<fs::path> devices;
  std::set<fs::path> seen;
  // Tells devices apart by their resolved path but keeps the name given: a by-id link to
  // /dev/ttyUSB0 is listed, and /dev/ttyUSB0 itself, added later, is dropped. A link that leads
  // nowhere is left out.
  auto add = [&](const fs::path& p) {
    std::error_code ec;
    fs::path real = fs::canonical(p, ec);
    if (!ec && seen.insert(real).second) devices.push_back(p);
  };
  std::error_code ec;
  // With the error_code forms a folder that does not exist ends the loop before its first pass
  // instead of throwing.
  for (fs::directory_iterator it("/dev/serial/by-id", ec), end; !ec && it != end; it.increment(ec)) {
    add(it->path());
  }
  std::vector<fs::path> ttys;
  for (fs::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename();
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS", "ttyAMA"}) {
      if (name.starts_with(prefix) && name.size() > std::string(prefix).size()) {
        ttys.push_back(it->path());
      }
    }
  }
  // Directory order is unspecified, so sorting keeps the list stable; it goes by text, which puts
  // ttyUSB10 before ttyUSB2.
  std::sort(ttys.begin(), ttys.end());
  for (const fs::path& t : ttys) add(t);
  return devices;
}

int Scan(const ScanOptions& options, std::ostream& out, std::ostream& err) {
  auto adapters = client::FindAttached();
  if (!adapters) {
    err << "krvctl: " << adapters.failure().cause << std::endl;
    return 1;
  }
  std::vector<Row> rows;
  std::vector<fs::path> attached;
  for (const client::Attached& a : *adapters) {
    // "gone" stands unless the adapter has a tty and is in service, since only then is it probed
    // below.
    Row row{ToUtf8(client::DeviceName(a.port)), client::ModelText(a.model),
            a.tty.empty() ? "-" : a.tty.string(), "gone"};
    // Kept even when the adapter is not in service, so that the second pass leaves this tty out
    // too.
    if (!a.tty.empty()) attached.push_back(a.tty);
    if (!a.tty.empty() && a.inService) {
      ProbeResult probe = Probe(a.tty, options.timeoutMs);
      if (probe.outcome == ProbeResult::Outcome::kInterrupted) return 1;
      row.state = StateOf(probe);
      // The box that answers may not be the model it was attached as; the state then names the one
      // found.
      if (probe.outcome == ProbeResult::Outcome::kAnswered && probe.model != a.model) {
        row.state += " as " + client::ModelText(probe.model);
      }
    }
    rows.push_back(row);
  }
  if (options.probe) {
    const std::vector<fs::path> devices =
        options.devices.empty() ? SerialDevicesPresent() : options.devices;
    for (const fs::path& tty : devices) {
      if (std::any_of(attached.begin(), attached.end(),
                      [&](const fs::path& a) { return client::SameDevice(a, tty); })) {
        continue;
      }
      ProbeResult probe = Probe(tty, options.timeoutMs);
      if (probe.outcome == ProbeResult::Outcome::kInterrupted) return 1;
      const bool answered = probe.outcome == ProbeResult::Outcome::kAnswered;
      // What did not answer is worth a line only when it was asked by name.
      if (!answered && options.devices.empty()) continue;
      rows.push_back({"-", answered ? client::ModelText(probe.model) : "-", tty.string(),
                      StateOf(probe) + (answered ? " (not attached)" : "")});
    }
  }
  Print(rows, options.table, out);
  return 0;
}

}  // namespace krv::krvctl
