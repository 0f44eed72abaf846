// One krvctl run's connection: the link, connected the way the application connects, with
// every message box counted and printed on the error stream as "message box: TEXT", and
// SIGINT and SIGTERM caught for as long as it lasts (interrupts.h).
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "app/link/adapter_link.h"
#include "tools/krvctl/interrupts.h"

namespace krv::krvctl {

// Which adapter a run talks to.
struct Target {
  std::optional<int> port;  // COMn:, through the registry's device name
  std::string device;       // a tty opened directly; both empty: the port finder's answer
};

class Session {
 public:
  Session(std::ostream& out, std::ostream& err, Target target = {});
  // Closes the port and puts back the previous message-box presenter.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Finds (or takes the target's port or tty), opens and identifies the adapter, the first
  // time only (later commands of the same run share the connection); false when that failed
  // (its box was shown, and its cause printed as "krvctl: CAUSE").
  bool Connect();
  // True when no message box was shown: every exchange so far succeeded.
  bool Clean() const { return m_boxes == 0; }
  // Prints `line` on the error stream, through the route while one is set.
  void SayError(const std::string& line);
  // While set, every line the session prints on the error stream goes through `route`: a live
  // progress line must be taken away first. {} prints directly again.
  void RouteErrors(std::function<void(const std::string&)> route) {
    m_errorRoute = std::move(route);
  }
  // Print "krvctl: MESSAGE" on the error stream and return the exit code of a failure, or of
  // a command line that makes no sense.
  int Fail(const std::string& message);
  int Usage(const std::string& message);
  // A signal came: says so once ("krvctl: interrupted", followed by `detail` when given) and
  // returns the exit status, 128 + the signal's number.
  bool Interrupted() const { return m_interrupts.Interrupted(); }
  int EndInterrupted(const std::string& detail = "");
  // 0 when no box was shown, else 1.
  int Result() const { return Clean() ? 0 : 1; }

  std::string ModelName() const;
  // The adapter's identification line, asked again with "QU" (the connection's answer stays
  // inside the link), in printable ASCII; empty when none came.
  std::string Identification();
  CAdapterLink& link() { return m_link; }
  int port() const { return m_port; }
  AdapterModel model() const { return m_model; }
  std::ostream& out() { return m_out; }
  std::ostream& err() { return m_err; }

 private:
  Interrupts m_interrupts;
  Target m_target;
  std::ostream& m_out;
  std::ostream& m_err;
  CAdapterLink m_link;
  int m_port = 0;
  AdapterModel m_model = ADAPTER_KRV_MX10;
  int m_boxes = 0;
  bool m_interruptTold = false;
  std::optional<bool> m_connected;
  std::function<void(const std::string&)> m_errorRoute;
};

}  // namespace krv::krvctl
