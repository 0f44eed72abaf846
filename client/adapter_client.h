// One adapter as a program outside the handheld uses it: found, opened and identified the way
// the application connects, then one call per thing the adapter does, each giving back its
// value or a Failure (outcome.h) rather than showing a box. The calls go through the
// application's own link (CAdapterLink), so the adapter's protocol exists once.
//
// A client may be called from any thread; its calls run one at a time. Clients of different
// adapters run side by side. A signal handler that calls krv::AbortTransfers ends the wait of
// every client at once: the call under way then stops a run it started and fails with
// Failure::Kind::kInterrupted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/link/adapter_link.h"
#include "client/outcome.h"
#include "client/report_catcher.h"
#include "client/settings.h"
#include "tools/capture/record.h"

namespace krv::client {

// Which adapter to open.
struct Target {
  std::optional<int> port;  // COMn:, through the registry's device name
  std::string device;       // a tty (or network address) opened directly; both empty: the
                            // first attached adapter in service, or see OpenOptions
};

// How to open it.
struct OpenOptions {
  // With neither port nor device: the port finder's answer, as the application finds its
  // adapter, rather than the first attached adapter in service.
  bool portFinder = false;
  // Where the line's notices at connection go (a cause line without a failure); default:
  // standard error, as "PROGRAM: TEXT".
  std::function<void(const std::string&)> onNotice;
};

// A block run's steps, as the adapter's notices tell them.
enum class CapturePhase {
  kStarting,  // the settings are taken; the run is started next
  kArmed,     // waiting for the trigger
  kFilling,   // sampling
  kComplete,  // the block is full
  kReading,   // the block is on its way
};

struct CaptureSettings {
  int channel = 0;  // 0 or 1
  int samples = 1024;
  Period period;
  int trigger = 0;    // into capture::kTriggerNames
  int inputMode = 0;  // 0 single-ended, 1 pseudo-differential
  // How long to wait for the completion; default: the time the block takes to fill, plus 10 s
  // (60 s with a trigger, which waits for its edge).
  std::optional<double> timeoutSeconds;
  // What takes the capture, for the files' headers ("krvctl 1.0.2.6"); may be empty.
  std::string program;
  // Called on each step, on the calling thread; may be empty.
  std::function<void(CapturePhase)> onPhase;
};

class AdapterClient {
 public:
  static Outcome<std::unique_ptr<AdapterClient>> Open(const Target& target,
                                                      const OpenOptions& options = {});
  // Closes the port; nothing is sent.
  ~AdapterClient();
  AdapterClient(const AdapterClient&) = delete;
  AdapterClient& operator=(const AdapterClient&) = delete;

  // The port number the adapter is registered as; 0 for a tty that is not registered.
  int port() const { return m_port; }
  AdapterModel model() const { return m_model; }
  std::string ModelName() const;
  // The adapter's answer to "QU", up to its first zero byte, each byte outside printable
  // ASCII shown as '?'.
  const std::string& identification() const { return m_identification; }
  // The tty opened, or "COMn:" when it is not known.
  const std::string& device() const { return m_device; }

  // One immediate reading of both A/D channels, in volts.
  Outcome<std::pair<double, double>> ReadInputs();
  // One block run, as the A/D sampling page takes it: the settings, the start, the notices up
  // to the completion, the block and the stop. A block that falls short fails with the
  // samples that arrived as the failure's `partial`.
  Outcome<capture::Record> Capture(const CaptureSettings& settings);
  // Asks "QU" again (the adapter's firmware, for a file's header): identification() anew.
  Outcome<std::string> Identify();
  // Sets D/A `channel` to `volts` (0 to 2.43); the code sent.
  Outcome<unsigned int> WriteDa(int channel, double volts);
  // GPIO ports 0 to 3 (A to D).
  Outcome<void> SetPortMode(int port, PortMode mode);
  PortMode PortModeOf(int port) const;
  // The pin level (0 or 1) of an input port.
  Outcome<int> ReadPortLevel(int port);
  // Drives an output port low (0) or high (1).
  Outcome<void> SetPortLevel(int port, int level);
  // Port A's 10-bit A/D input in volts; port A must be in mode PORT_MODE_ANALOG.
  Outcome<double> ReadPortVoltage();

 private:
  AdapterClient() = default;
  Outcome<void> Connect(const Target& target, const OpenOptions& options);
  Outcome<int> FirstInService();
  // Runs one link call (`call` returns its BOOL) with its reports caught, one at a time.
  template <class Call>
  Outcome<void> Exchange(Call call);
  // The failure of a link call that returned FALSE: what its reports told, or why it was
  // silent; `since` is the interrupt count at the call's start.
  Failure FailureOf(const ReportCatcher& reports, std::uint64_t since);
  Outcome<void> CheckAd() const;
  // Capture's work, under the lock with its reports caught.
  Outcome<void> RunBlock(const CaptureSettings& settings, capture::Record& record,
                         const ReportCatcher& reports);
  // The notices up to the completion, for at most `limit` seconds.
  Outcome<void> AwaitCompletion(const CaptureSettings& settings, double limit,
                                const ReportCatcher& reports, std::uint64_t since);
  // The block and the stop.
  Outcome<void> ReadBlock(const CaptureSettings& settings, capture::Record& record,
                          const ReportCatcher& reports, std::uint64_t since);
  // After an interrupt: "HL" stops the run.
  Failure StopInterrupted();

  // Connects the link anew, to a freshly reset adapter, dropping what was left on the line.
  void Reconnect();

  mutable std::mutex m_mutex;
  std::unique_ptr<CAdapterLink> m_link = std::make_unique<CAdapterLink>();
  std::wstring m_deviceName;  // what the link opens: "COMn:" or the alias of a tty
  std::wstring m_alias;       // the device name a tty is opened under; empty for a port
  int m_port = 0;
  AdapterModel m_model = ADAPTER_KRV_MX10;
  std::string m_identification;
  std::string m_device;
};

}  // namespace krv::client
