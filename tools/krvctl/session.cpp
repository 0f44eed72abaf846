#include "tools/krvctl/session.h"

#include "app/res/resource.h"
#include "app/res/strings.h"
#include "platform/core/cause.h"
#include "platform/core/msgbox.h"
#include "platform/core/resources.h"
#include "platform/core/serial.h"
#include "platform/core/text.h"
#include "tools/krvctl/attached.h"
#include "tools/cli/exit_status.h"

namespace krv::krvctl {

namespace {

// The device name a --device tty is opened under.
constexpr const wchar_t* kDirectDevice = L"TTY:";

}  // namespace

Session::Session(std::ostream& out, std::ostream& err, Target target)
    : m_target(std::move(target)), m_out(out), m_err(err) {
  RegisterAppStrings();
  SetCauseReporter([this](const std::string& text) { SayError("krvctl: " + text); });
  SetMessageBoxPresenter([this](const MessageBoxRequest& request) {
    ++m_boxes;
    SayError("message box: " + ToUtf8(request.text));
    return IDOK;
  });
}

Session::~Session() {
  m_link.Disconnect();
  SetMessageBoxPresenter({});
  SetCauseReporter({});
  if (!m_target.device.empty()) SetDeviceAlias(kDirectDevice, {});
}

bool Session::Connect() {
  if (m_connected) return *m_connected;
  int port = 0;
  AdapterModel model = ADAPTER_KRV_MX10;
  BOOL connected = FALSE;
  if (!m_target.device.empty()) {
    // A tty attached as some COMn: is reported as that port.
    if (auto adapters = AttachedAdapters()) {
      for (const AttachedAdapter& a : *adapters) {
        if (!a.tty.empty() && SameDevice(a.tty, m_target.device)) port = a.port;
      }
    }
    SetDeviceAlias(kDirectDevice, m_target.device);
    m_link.m_portNumber = port;
    connected = m_link.ConnectDevice(kDirectDevice, &model);
  } else if (m_target.port) {
    port = *m_target.port;
    m_link.m_portNumber = port;
    connected = m_link.ConnectDevice(DeviceName(port).c_str(), &model);
  } else {
    connected = m_link.Connect(&port, &model);
  }
  m_port = port;
  m_model = model;
  m_connected = connected && Clean();
  return *m_connected;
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

int Session::EndInterrupted(const std::string& detail) {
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

std::string Session::Identification() {
  char answer[40] = {};
  if (!m_link.SendCommand("QU\r", 3)) return "";
  const int received = m_link.ReceiveResponse(answer, sizeof answer);
  std::string line;
  for (int i = 0; i < received && answer[i] != '\0'; ++i) {
    const auto c = static_cast<unsigned char>(answer[i]);
    line += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  return line;
}

std::string Session::ModelName() const {
  return ToUtf8(LoadStringResource(IDS_MODEL_KRV_MX10 + static_cast<UINT>(m_model)));
}

}  // namespace krv::krvctl
