// One krvctl run's connection: an adapter client (client/adapter_client.h), opened the way the
// application connects, its failures printed on the error stream as krvctl always printed
// them ("krvctl: CAUSE", then "message box: TEXT"), and SIGINT and SIGTERM caught for as long
// as it lasts (interrupts.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "client/adapter_client.h"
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
  // Closes the port.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Finds (or takes the target's port or tty), opens and identifies the adapter, the first
  // time only (later commands of the same run share the connection); false when that failed
  // (its failure was printed).
  bool Connect();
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
  // Prints a client call's failure as the link reported it (its notices and cause as
  // "krvctl: TEXT", the box as "message box: TEXT") and returns the exit code: that of a
  // failure, or after an interrupt EndInterrupted's.
  int Report(const client::Failure& failure);
  // A signal came: says so once ("krvctl: interrupted", followed by `detail` when given) and
  // returns the exit status, 128 + the signal's number.
  bool Interrupted() const { return m_interrupts.Interrupted(); }
  int EndInterrupted(const std::string& detail = "");

  // After a successful Connect().
  client::AdapterClient& adapter() { return *m_adapter; }
  std::ostream& out() { return m_out; }
  std::ostream& err() { return m_err; }

 private:
  Interrupts m_interrupts;
  Target m_target;
  std::ostream& m_out;
  std::ostream& m_err;
  std::unique_ptr<client::AdapterClient> m_adapter;
  bool m_interruptTold = false;
  std::optional<bool> m_connected;
  std::function<void(const std::string&)> m_errorRoute;
};

}  // namespace krv::krvctl
