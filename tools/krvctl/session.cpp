#include "tools/krvctl/session.h"

#include "app/res/resource.h"
#include "app/res/strings.h"
#include "platform/core/msgbox.h"
#include "platform/core/resources.h"
#include "platform/core/text.h"
#include "tools/cli/exit_status.h"

namespace krv::krvctl {

Session::Session(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {
  RegisterAppStrings();
  SetMessageBoxPresenter([this](const MessageBoxRequest& request) {
    ++m_boxes;
    m_err << "message box: " << ToUtf8(request.text) << std::endl;
    return IDOK;
  });
}

Session::~Session() {
  m_link.Disconnect();
  SetMessageBoxPresenter({});
}

bool Session::Connect() {
  if (m_connected) return *m_connected;
  int port = 0;
  AdapterModel model = ADAPTER_KRV_MX10;
  BOOL connected = m_link.Connect(&port, &model);
  m_port = port;
  m_model = model;
  m_connected = connected && Clean();
  return *m_connected;
}

int Session::Fail(const std::string& message) {
  m_err << "krvctl: " << message << std::endl;
  return cli::kExitFailed;
}

int Session::EndInterrupted(const std::string& detail) {
  if (!m_interruptTold) {
    m_interruptTold = true;
    m_err << "krvctl: interrupted" << (detail.empty() ? "" : "; ") << detail << std::endl;
  }
  return m_interrupts.ExitStatus();
}

int Session::Usage(const std::string& message) {
  m_err << "krvctl: " << message << std::endl;
  return cli::kExitUsage;
}

std::string Session::ModelName() const {
  return ToUtf8(LoadStringResource(IDS_MODEL_KRV_MX10 + static_cast<UINT>(m_model)));
}

}  // namespace krv::krvctl
