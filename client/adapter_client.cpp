/*
 * Each public call here checks its arguments, the model's abilities or the port's recorded mode
 * first, so a request that cannot work is turned down before the link is used. What passes runs
 * inside Exchange, which holds the mutex, notes the interrupt count and catches the link's
 * reports, and FailureOf turns a FALSE into a reason. Connect must have succeeded before any of
 * this, and Open guarantees it by handing out only connected clients. The mutex is not recursive,
 * so PortModeOf and Exchange may follow one another but must not nest.
 */
#include "client/adapter_client.h"

#include <algorithm>
#include <atomic>

#include "client/attached.h"
#include "client/interrupt.h"
#include "model/adapter_models.h"
#include "platform/core/device_diagnosis.h"
#include "platform/core/resources.h"
#include "platform/core/serial.h"
#include "platform/core/text.h"

namespace krv::client {
namespace {

std::string PortLetter(int port) { return std::string(1, static_cast<char>('A' + port)); }

// The table is indexed by the mode's value, so its order must follow PortMode's; a value outside 0
// to 3 reads "unknown".
std::string ModeText(PortMode mode) {
  constexpr const char* kModes[] = {"input", "open-drain", "push-pull", "adc"};
  return mode >= 0 && mode < 4 ? kModes[mode] : "unknown";
}

// Up to the first zero byte, each byte outside printable ASCII shown as '?'.
std::string Printable(const std::string& text) {
  // The bytes 41 0D 42 00 43 give "A?B": 0D is replaced, and the zero ends the text before 43.
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) break;
    line += byte >= 0x20 && byte < 0x7F ? c : '?';
  }
  return line;
}

// The tty a port's device name leads to, or "COMn:" when it leads nowhere known.
std::string TtyOf(int port) {
  // A registry that cannot be read is no error here; like an entry without a link, it falls
  // through to the device name.
  if (auto attached = FindAttached()) {
    for (const Attached& a : *attached) {
      if (a.port == port && !a.tty.empty()) return a.tty.string();
    }
  }
  return ToUtf8(DeviceName(port));
}

// Each tty gets a device name of its own, so clients of two ttys can be open at once.
std::wstring NewAlias() {
  // The counter only rises, so an alias is not handed out again after its client closes; it is
  // atomic because several clients may be opening at once.
  static std::atomic<int> next{1};
  return L"TTY" + std::to_wstring(next++) + L":";
}

}  // namespace

Outcome<std::unique_ptr<AdapterClient>> AdapterClient::Open(const Target& target,
                                                            const OpenOptions& options) {
  // The constructor is private, out of make_unique's reach. If Connect fails, destroying the
  // client disconnects the link and withdraws the alias.
  std::unique_ptr<AdapterClient> client(new AdapterClient);
  if (Outcome<void> connected = client->Connect(target, options); !connected) {
    return connected.failure();
  }
  return client;
}

AdapterClient::~AdapterClient() {
  m_link->Disconnect();
  if (!m_alias.empty()) SetDeviceAlias(m_alias, {});
}

Outcome<void> AdapterClient::Connect(const Target& target, const OpenOptions& options) {
  // A device takes precedence over a port when the target names both.
  if (!target.device.empty()) {
    // A tty attached as some COMn: is reported as that port.
    if (auto attached = FindAttached()) {
      // The loop runs to the end, so the last matching entry sets the port; with no match, or no
      // readable registry, m_port stays 0.
      for (const Attached& a : *attached) {
        if (!a.tty.empty() && SameDevice(a.tty, target.device)) m_port = a.port;
      }
    }
    m_alias = NewAlias();
    SetDeviceAlias(m_alias, target.device);
    m_deviceName = m_alias;
    m_device = target.device;
  } else if (target.port || !options.portFinder) {
    // Reached with a port given, or with nothing given and no port finder. The port finder's case
    // skips this and leaves m_deviceName empty, which selects the link's own Connect below.
    Outcome<int> port = target.port ? Outcome<int>(*target.port) : FirstInService();
    if (!port) return port.failure();
    m_port = *port;
    m_deviceName = DeviceName(m_port);
  }
  // A refused "RM1" leaves the link connected, but the adapter is not in the state the calls
  // expect: any box fails the connection, as it fails krvctl's. A cause line without a box is
  // a notice of the line's.
  const std::uint64_t since = InterruptCount();
  ReportCatcher reports;
  AdapterModel model = ADAPTER_KRV_MX10;
  m_link->m_portNumber = m_port;
  const BOOL connected = m_deviceName.empty() ? m_link->Connect(&m_port, &model)
                                              : m_link->ConnectDevice(m_deviceName.c_str(), &model);
  if (!connected || reports.BoxCaught()) return FailureOf(reports, since);
  reports.PassOnCauses(options.onNotice);
  // The port finder has filled m_port by now. The name must be kept because Reconnect opens by
  // name only.
  if (m_deviceName.empty()) m_deviceName = DeviceName(m_port);
  if (m_device.empty()) m_device = TtyOf(m_port);
  m_model = model;
  m_identification = Printable(m_link->Identification());
  return {};
}

// An unreadable registry keeps its own failure; a readable one with nothing in service gives the
// description of the missing adapter.
Outcome<int> AdapterClient::FirstInService() {
  Outcome<std::vector<Attached>> attached = FindAttached();
  if (!attached) return attached.failure();
  for (const Attached& a : *attached) {
    if (a.inService) return a.port;
  }
  return FailureOfKind(Failure::Kind::kNoAdapter, DescribeNoAdapter());
}

Outcome<std::string> AdapterClient::Identify() {
  std::string answer;
  // Only a refused send fails the exchange. A receive count of zero or below is taken as an empty
  // answer, and the clamp keeps a negative count from becoming a huge length.
  if (Outcome<void> asked = Exchange([&] {
        char text[40] = {};
        if (!m_link->SendCommand("QU\r", 3)) return FALSE;
        const int received = m_link->ReceiveResponse(text, sizeof text);
        answer.assign(text, static_cast<std::size_t>(std::max(received, 0)));
        return TRUE;
      });
      !asked) {
    return asked.failure();
  }
  // Exchange has released the mutex by now, so it is taken again for the member's update.
  std::lock_guard lock(m_mutex);
  m_identification = Printable(answer);
  return m_identification;
}

// Takes no lock although it replaces m_link, so the caller must hold m_mutex. The new link starts
// with fresh state; only the port number is carried over.
void AdapterClient::Reconnect() {
  const int port = m_link->m_portNumber;
  m_link->Disconnect();
  m_link = std::make_unique<CAdapterLink>();
  m_link->m_portNumber = port;
  AdapterModel model = ADAPTER_KRV_MX10;
  // A failure shows on the next call, which finds the port closed.
  if (m_link->ConnectDevice(m_deviceName.c_str(), &model)) m_model = model;
}

std::string AdapterClient::ModelName() const {
  const model::ModelTraits* traits = model::FindModel(m_model);
  return traits ? ToUtf8(LoadStringResource(traits->displayName)) : std::string();
}

// The order decides the reason given: an interrupt comes before caught reports, since an aborted
// transfer may have raised some itself, then a closed line, and last a refusal, when nothing else
// explains the FALSE.
Failure AdapterClient::FailureOf(const ReportCatcher& reports, std::uint64_t since) {
  // Transfers still aborted by an interrupt no call has seen yet count as one too.
  if (InterruptCount() != since || TransfersAborted()) {
    ResumeTransfers();
    return FailureOfKind(Failure::Kind::kInterrupted, "interrupted");
  }
  if (reports.Caught()) return reports.Told();
  if (m_link->LineClosed()) {
    return FailureOfKind(Failure::Kind::kLineClosed, "the adapter closed the line; open it again");
  }
  return Refused("the link refused the call for the adapter's model or port mode");
}

template <class Call>
Outcome<void> AdapterClient::Exchange(Call call) {
  // The lock comes first, so that the count and the catcher cover this call and not the wait
  // behind another thread's. It is held until FailureOf has looked at the link.
  std::lock_guard lock(m_mutex);
  const std::uint64_t since = InterruptCount();
  ReportCatcher reports;
  if (!call()) return FailureOf(reports, since);
  return {};
}

Outcome<void> AdapterClient::CheckAd() const {
  if (!ModelHasAnalogInput(m_model)) {
    return Refused("the " + ModelName() + " has no A/D inputs");
  }
  return {};
}

Outcome<std::pair<double, double>> AdapterClient::ReadInputs() {
  if (Outcome<void> ad = CheckAd(); !ad) return ad.failure();
  std::pair<double, double> volts;
  if (Outcome<void> read =
          Exchange([&] { return m_link->ReadSingleSample(&volts.first, &volts.second); });
      !read) {
    return read.failure();
  }
  return volts;
}

Outcome<unsigned int> AdapterClient::WriteDa(int channel, double volts) {
  if (channel != 0 && channel != 1) return Invalid("the D/A channel is 0 or 1");
  // Written as a negated range so that NaN, for which both comparisons are false, is turned down
  // too.
  if (!(volts >= 0.0 && volts <= kDaFullScale)) return Invalid("the output lies in 0 to 2.43 V");
  if (!ModelHasAnalogOutput(m_model)) {
    return Refused("the " + ModelName() + " has no D/A outputs");
  }
  const unsigned int code = DaCode(volts);
  if (Outcome<void> written = Exchange([&] { return m_link->WriteDaValue(channel, code); });
      !written) {
    return written.failure();
  }
  return code;
}

Outcome<void> AdapterClient::SetPortMode(int port, PortMode mode) {
  if (port < 0 || port > 3) return Invalid("the port is A, B, C or D");
  // Relies on input being the lowest mode value and analog the highest.
  if (mode < PORT_MODE_INPUT || mode > PORT_MODE_ANALOG)
    return Invalid("the mode is input, open-drain, push-pull or adc");
  if (mode == PORT_MODE_ANALOG && port != 0) return Invalid("only port A has an A/D input");
  // As the GPIO settings page offers the mode only where the model table gives it.
  if (mode == PORT_MODE_ANALOG && !ModelHasAnalogPortA(m_model)) {
    return Refused("the " + ModelName() + " has no A/D input on port A");
  }
  return Exchange([&] { return m_link->SetPortMode(static_cast<unsigned>(port), mode); });
}

// Reads the mode the link has recorded, without asking the adapter. A port outside 0 to 3 yields
// input, so callers check the range first.
PortMode AdapterClient::PortModeOf(int port) const {
  std::lock_guard lock(m_mutex);
  return port >= 0 && port <= 3 ? m_link->m_portMode[port] : PORT_MODE_INPUT;
}

Outcome<int> AdapterClient::ReadPortLevel(int port) {
  if (port < 0 || port > 3) return Invalid("the port is A, B, C or D");
  // Without the range check above, port 7 would pass this test as an input.
  if (PortMode mode = PortModeOf(port); mode != PORT_MODE_INPUT) {
    return Refused("port " + PortLetter(port) + " is in mode " + ModeText(mode) + ", not input");
  }
  unsigned char value = 0;
  if (Outcome<void> read =
          Exchange([&] { return m_link->ReadPortInput(static_cast<unsigned>(port), &value); });
      !read) {
    return read.failure();
  }
  // Only bit 0 carries the level: 0x03 gives 1 and 0x02 gives 0.
  return value & 1;
}

Outcome<void> AdapterClient::SetPortLevel(int port, int level) {
  if (port < 0 || port > 3) return Invalid("the port is A, B, C or D");
  if (level != 0 && level != 1) return Invalid("the level is 0 or 1");
  // Both output modes can be driven; an input or adc port is refused before anything is sent.
  if (PortMode mode = PortModeOf(port);
      mode != PORT_MODE_OPEN_DRAIN && mode != PORT_MODE_PUSH_PULL) {
    return Refused("port " + PortLetter(port) + " is in mode " + ModeText(mode) +
                   ", not an output");
  }
  return Exchange([&] { return m_link->SetPortOutput(static_cast<unsigned>(port), level); });
}

Outcome<double> AdapterClient::ReadPortVoltage() {
  if (PortMode mode = PortModeOf(0); mode != PORT_MODE_ANALOG) {
    return Refused("port A is in mode " + ModeText(mode) + ", not adc");
  }
  double volts = 0;
  if (Outcome<void> read = Exchange([&] { return m_link->ReadPortVoltage(&volts); }); !read) {
    return read.failure();
  }
  return volts;
}

}  // namespace krv::client
