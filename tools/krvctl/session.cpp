/*
 * Opens the adapter when first asked and turns client failures into printed lines and exit codes.
 * Its messages all leave through SayError, so a route set with RouteErrors receives them too.
 */
#include "tools/krvctl/session.h"

#include "tools/cli/exit_status.h"

namespace krv::krvctl {

Session::Session(std::ostream& out, std::ostream& err, Target target)
    : m_target(std::move(target)), m_out(out), m_err(err) {}

// Members go in reverse order of declaration, so the adapter is released while m_interrupts still
// exists.
Session::~Session() = default;

bool Session::Connect() {
  // A failure is remembered as well: later calls return false without trying or printing again.
  if (m_connected) return *m_connected;
  const client::OpenOptions options{
      .portFinder = true,
      .onNotice = [this](const std::string& line) { SayError("krvctl: " + line); }};
  auto opened = client::AdapterClient::Open({m_target.port, m_target.device}, options);
  m_connected = static_cast<bool>(opened);
  if (!opened) {
    Report(opened.failure());
    return false;
  }
  m_adapter = std::move(*opened);
  return true;
}

void Session::SayError(const std::string& line) {
  if (m_errorRoute) {
    m_errorRoute(line);
  } else {
    m_err << line << std::endl;
  }
}

int Session::Fail(const std::string& message) {
  SayError("krvctl: " + message);
  return cli::kExitFailed;
}

int Session::Report(const client::Failure& failure) {
  if (failure.kind == client::Failure::Kind::kInterrupted) {
    // EndInterrupted writes "interrupted; " itself, so the prefix is cut here to avoid saying it
    // twice. A cause without it is not shown.
    constexpr std::string_view kTold = "interrupted; ";
    const std::string_view cause = failure.cause;
    return EndInterrupted(cause.starts_with(kTold) ? std::string(cause.substr(kTold.size())) : "");
  }
  for (const std::string& notice : failure.notices) SayError("krvctl: " + notice);
  if (!failure.causeFromBox) SayError("krvctl: " + failure.cause);
  if (!failure.box.empty()) SayError("message box: " + failure.box);
  return cli::kExitFailed;
}

int Session::EndInterrupted(const std::string& detail) {
  // Only the message is limited to once; each call returns the exit status.
  if (!m_interruptTold) {
    m_interruptTold = true;
    SayError("krvctl: interrupted" + (detail.empty() ? "" : "; " + detail));
  }
  return m_interrupts.ExitStatus();
}

int Session::Usage(const std::string& message) {
  SayError("krvctl: " + message);
  return cli::kExitUsage;
}

}  // namespace krv::krvctl
