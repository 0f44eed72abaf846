#include "app/gpio/gpio_dlg.h"

#include "app/gpio/gpio_resource.h"
#include "app/gpio/gpio_set_dlg.h"
#include "app/shell/adapter_app.h"
#include "app/shell/page_style.h"

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kFirstPollPeriodMs = 300;
// Once the settings page was used the levels are polled faster, until the page closes.
constexpr UINT kPollPeriodAfterSettingsMs = 100;

// Restores a flag when the scope ends, however it ends.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
  ~FlagScope() { m_flag = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& m_flag;
};

}  // namespace

BEGIN_MESSAGE_MAP(CGpioDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_BN_CLICKED(IDC_GPIO_PORT_A, OnPortA)
  ON_BN_CLICKED(IDC_GPIO_PORT_B, OnPortB)
  ON_BN_CLICKED(IDC_GPIO_PORT_C, OnPortC)
  ON_BN_CLICKED(IDC_GPIO_PORT_D, OnPortD)
  ON_BN_CLICKED(IDC_GPIO_SETTINGS, OnSettings)
  ON_BN_CLICKED(IDC_GPIO_READ_VOLTAGE, OnReadVoltage)
END_MESSAGE_MAP()

CGpioDlg::CGpioDlg(CKRVMX10Doc* document, CWnd* parent)
    : CDialog(IDD_GPIO, parent), m_pDoc(document), m_brushVoltage(kReadoutBackground) {}

void CGpioDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_GPIO_HEADER, m_btnHeader);
  for (int port = 0; port < 4; ++port) {
    DDX_Control(dx, IDC_GPIO_PORT_A_HEADER + port, m_btnPortHeader[port]);
    DDX_Control(dx, IDC_GPIO_PORT_A + port, m_btnPort[port]);
  }
  DDX_Control(dx, IDC_GPIO_SETTINGS, m_btnSettings);
  DDX_Control(dx, IDC_GPIO_READ_VOLTAGE, m_btnReadVoltage);
  DDX_Control(dx, IDC_GPIO_VOLTAGE, m_staticVoltage);
}

BOOL CGpioDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_btnHeader.SetOwner(m_pDoc);
  m_btnSettings.SetOwner(m_pDoc);
  m_btnReadVoltage.SetOwner(m_pDoc);
  for (int port = 0; port < 4; ++port) {
    m_btnPortHeader[port].SetOwner(m_pDoc);
    m_btnPort[port].SetOwner(m_pDoc);
  }

  CreatePageFont(m_fontHeader, -15, FW_BOLD);
  CreatePageFont(m_fontVoltage, -30, FW_BOLD);
  m_btnHeader.SetFont(&m_fontHeader, TRUE);
  for (CGpioButton& header : m_btnPortHeader) header.SetFont(&m_fontHeader, TRUE);
  m_staticVoltage.SetFont(&m_fontVoltage, TRUE);

  // Nothing is read now: the first levels come with the first tick.
  m_pollTimer = SetTimer(kPollTimer, kFirstPollPeriodMs, nullptr);
  ShowWindow(SW_SHOW);
  return TRUE;
}

void CGpioDlg::OnTimer(UINT_PTR id) {
  if (id != m_pollTimer) {
    CDialog::OnTimer(id);
    return;
  }
  // A tick while a poll waits behind an error box is dropped, so an adapter that stopped
  // answering shows one box at a time.
  if (m_polling) return;
  FlagScope polling(m_polling);
  if (Poll()) CDialog::OnTimer(id);
}

bool CGpioDlg::Poll() {
  const std::uint8_t old = m_pDoc->m_gpioInputs;
  std::uint8_t levels = 0;
  for (unsigned port = 0; port < 4; ++port) {
    if (m_pDoc->m_gpioMode[port] != PORT_MODE_INPUT) continue;
    unsigned char answer = 0;
    // A failed read ends the tick with the levels as they were; the link has said why.
    if (!AppLink().ReadPortInput(port, &answer)) return false;
    if (answer & 1) levels |= static_cast<std::uint8_t>(1u << port);
  }
  m_pDoc->SetGpioInputs(levels);
  for (int port = 0; port < 4; ++port) {
    if (m_pDoc->m_gpioMode[port] == PORT_MODE_INPUT && ((old ^ levels) >> port & 1)) {
      m_btnPort[port].Redraw();
    }
  }
  return true;
}

void CGpioDlg::TogglePort(int port) {
  const PortMode mode = m_pDoc->m_gpioMode[port];
  if (mode != PORT_MODE_OPEN_DRAIN && mode != PORT_MODE_PUSH_PULL) return;
  const auto bit = static_cast<std::uint8_t>(1u << port);
  const bool high = (m_pDoc->m_gpioOutputs & bit) != 0;
  if (!AppLink().SetPortOutput(static_cast<unsigned>(port), high ? 0 : 1)) return;
  m_pDoc->SetGpioOutputs(high ? m_pDoc->m_gpioOutputs & ~bit : m_pDoc->m_gpioOutputs | bit);
  m_btnPort[port].Redraw();
}

void CGpioDlg::OnPortA() { TogglePort(0); }
void CGpioDlg::OnPortB() { TogglePort(1); }
void CGpioDlg::OnPortC() { TogglePort(2); }
void CGpioDlg::OnPortD() { TogglePort(3); }

void CGpioDlg::OnSettings() {
  // No poll while the modes change.
  if (m_pollTimer != 0) {
    KillTimer(m_pollTimer);
    m_pollTimer = 0;
  }
  auto* settings = new CGpioSetDlg(m_pDoc, this);
  settings->DoModal();
  delete settings;
  m_pollTimer = SetTimer(kPollTimer, kPollPeriodAfterSettingsMs, nullptr);
}

void CGpioDlg::OnReadVoltage() {
  if (m_pDoc->m_gpioMode[0] != PORT_MODE_ANALOG) return;
  double volts = 0.0;
  if (!AppLink().ReadPortVoltage(&volts)) return;
  CString text;
  text.Format(L"%.3fv", volts);
  m_staticVoltage.SetWindowText(text);
}

void CGpioDlg::OnPaint() {
  CPaintDC dc(this);
  const int w = PaintPageBackground(dc, *this).cx;
  const int half = w / 2;
  const int quarter = w / 4;

  m_btnHeader.MoveWindow(0, 0, half, 28, TRUE);
  m_btnPortHeader[0].MoveWindow(0, 30, quarter, 28, TRUE);
  m_btnPortHeader[1].MoveWindow(half + 1, 30, half, 28, TRUE);
  m_btnPortHeader[2].MoveWindow(0, 140, half, 28, TRUE);
  m_btnPortHeader[3].MoveWindow(half + 1, 140, half, 28, TRUE);
  // Behind the settings button and beside the "Port A" header, where the read button goes.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  dc.FillSolidRect(half, 0, w - half, 28, face);
  dc.FillSolidRect(quarter, 30, half - quarter, 58 - 30, face);

  // Port A shows its level, or in A/D mode its voltage with the read button.
  if (m_pDoc->m_gpioMode[0] == PORT_MODE_ANALOG) {
    m_btnPort[0].MoveWindow(0, 0, 0, 0, TRUE);
    m_btnReadVoltage.MoveWindow(94, 31, 25, 25, TRUE);
    m_staticVoltage.MoveWindow(10, 80, 100, 40, TRUE);
  } else {
    m_btnPort[0].MoveWindow(48, 76, 32, 52, TRUE);
    m_btnReadVoltage.MoveWindow(0, 0, 0, 0, TRUE);
    m_staticVoltage.MoveWindow(0, 0, 0, 0, TRUE);
  }
  m_btnPort[1].MoveWindow(168, 76, 32, 52, TRUE);
  m_btnPort[2].MoveWindow(48, 186, 32, 52, TRUE);
  m_btnPort[3].MoveWindow(168, 186, 32, 52, TRUE);
  m_btnSettings.MoveWindow(212, 1, 25, 25, TRUE);

  CPen separator(PS_SOLID, 1, kPageSeparator);
  CPen* previous = dc.SelectObject(&separator);
  for (int y : {28, 29, 58, 139, 168, 250}) {
    dc.MoveTo(0, y);
    dc.LineTo(w, y);
  }
  dc.MoveTo(half, 28);
  dc.LineTo(half, 250);
  dc.SelectObject(previous);
}

HBRUSH CGpioDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
  if (ctlColor == CTLCOLOR_STATIC && wnd && wnd->GetDlgCtrlID() == IDC_GPIO_VOLTAGE) {
    dc->SetTextColor(kReadoutText);
    dc->SetBkMode(TRANSPARENT);
    return m_brushVoltage;
  }
  return brush;
}

void CGpioDlg::OnDestroy() {
  CDialog::OnDestroy();
  // The outputs stay on the adapter as they are.
  if (m_pollTimer != 0) {
    KillTimer(m_pollTimer);
    m_pollTimer = 0;
  }
  m_fontHeader.DeleteObject();
  m_fontVoltage.DeleteObject();
  m_brushVoltage.DeleteObject();
}
