#include "app/da/da_dlg.h"

#include "app/da/da_resource.h"
#include "app/shell/adapter_app.h"
#include "app/shell/page_style.h"

namespace {

constexpr double kMaxVolts = 2.43;
constexpr double kPerVolt = 0.4115226337448559;  // 1 / 2.43
constexpr double kFullScaleCode = 4095.0;
// The step sizes of the radio buttons 1023 to 1026, in volts.
constexpr double kSteps[] = {0.001, 0.01, 0.1, 1.0};

}  // namespace

unsigned int DaValueToCode(double volts) {
  const double code = volts * kPerVolt * kFullScaleCode;
  // The page keeps its value within 0.0 and 2.43; anything below 0 (which no conversion to an
  // unsigned number may see) is code 0.
  return code > 0.0 ? static_cast<unsigned int>(code) : 0u;
}

BEGIN_MESSAGE_MAP(CDaDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
  ON_WM_DESTROY()
  ON_BN_CLICKED(IDC_DA_OUTPUT, OnOutput)
  ON_BN_CLICKED(IDC_DA_INCREASE, OnIncrease)
  ON_BN_CLICKED(IDC_DA_DECREASE, OnDecrease)
  ON_BN_CLICKED(IDC_DA_CHANNEL0, OnChannel0)
  ON_BN_CLICKED(IDC_DA_CHANNEL1, OnChannel1)
  ON_BN_CLICKED(IDC_DA_STEP_1MV, OnStep1mV)
  ON_BN_CLICKED(IDC_DA_STEP_10MV, OnStep10mV)
  ON_BN_CLICKED(IDC_DA_STEP_100MV, OnStep100mV)
  ON_BN_CLICKED(IDC_DA_STEP_1V, OnStep1V)
END_MESSAGE_MAP()

CDaDlg::CDaDlg(CKRVMX10Doc* document, CWnd* parent)
    : CDialog(IDD_DA, parent),
      m_pDoc(document),
      m_brushValue(kReadoutBackground),
      m_brushBackground(kPageBackground) {}

void CDaDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_DA_CHANNEL_HEADER, m_btnChannelHeader);
  DDX_Control(dx, IDC_DA_OUTPUT_HEADER, m_btnOutputHeader);
  DDX_Control(dx, IDC_DA_OUTPUT, m_btnOutput);
  DDX_Control(dx, IDC_DA_INCREASE, m_btnIncrease);
  DDX_Control(dx, IDC_DA_DECREASE, m_btnDecrease);
  DDX_Control(dx, IDC_DA_CHANNEL0, m_radioChannel0);
  DDX_Control(dx, IDC_DA_CHANNEL1, m_radioChannel1);
  DDX_Control(dx, IDC_DA_STEP_1MV, m_radioStep1mV);
  DDX_Control(dx, IDC_DA_STEP_10MV, m_radioStep10mV);
  DDX_Control(dx, IDC_DA_STEP_100MV, m_radioStep100mV);
  DDX_Control(dx, IDC_DA_STEP_1V, m_radioStep1V);
  DDX_Control(dx, IDC_DA_STEP_GROUP, m_groupStep);
  DDX_Control(dx, IDC_DA_VALUE, m_staticValue);
}

BOOL CDaDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  for (CDaButton* button :
       {&m_btnChannelHeader, &m_btnOutputHeader, &m_btnOutput, &m_btnIncrease, &m_btnDecrease}) {
    button->SetOwner(m_pDoc);
  }

  CreatePageFont(m_fontChannelHeader, -15, FW_BOLD);
  CreatePageFont(m_fontOutputHeader, -12, FW_BOLD);
  CreatePageFont(m_fontRadios, -12, FW_BOLD);
  CreatePageFont(m_fontValue, -30, FW_BOLD);
  m_btnChannelHeader.SetFont(&m_fontChannelHeader, TRUE);
  m_btnOutputHeader.SetFont(&m_fontOutputHeader, TRUE);
  for (CWnd* control : {static_cast<CWnd*>(&m_radioChannel0), static_cast<CWnd*>(&m_radioChannel1),
                        static_cast<CWnd*>(&m_groupStep), static_cast<CWnd*>(&m_radioStep1mV),
                        static_cast<CWnd*>(&m_radioStep10mV),
                        static_cast<CWnd*>(&m_radioStep100mV),
                        static_cast<CWnd*>(&m_radioStep1V)}) {
    control->SetFont(&m_fontRadios, TRUE);
  }
  m_staticValue.SetFont(&m_fontValue, TRUE);

  // The document's choices; a value outside the radio buttons leaves them as they are.
  CButton* const channels[] = {&m_radioChannel0, &m_radioChannel1};
  if (m_pDoc->m_daChannel == 0 || m_pDoc->m_daChannel == 1) {
    for (int i = 0; i < 2; ++i) channels[i]->SetCheck(i == m_pDoc->m_daChannel);
  }
  CButton* const steps[] = {&m_radioStep1mV, &m_radioStep10mV, &m_radioStep100mV, &m_radioStep1V};
  if (m_pDoc->m_daStep >= 0 && m_pDoc->m_daStep <= 3) {
    for (int i = 0; i < 4; ++i) steps[i]->SetCheck(i == m_pDoc->m_daStep);
  }

  // The value display keeps its template text until the value is next stepped.
  ShowWindow(SW_SHOW);
  return TRUE;
}

void CDaDlg::OnPaint() {
  CPaintDC dc(this);
  const int w = PaintPageBackground(dc, *this).cx;
  // Beside the output header, behind the on/off button.
  dc.FillSolidRect(207, 82, w - 207, 110 - 82, GetSysColor(COLOR_BTNFACE));

  m_btnChannelHeader.MoveWindow(0, 0, w, 28, TRUE);
  m_btnOutputHeader.MoveWindow(0, 82, 207, 28, TRUE);
  m_btnOutput.MoveWindow(212, 83, 25, 25, TRUE);
  m_btnIncrease.MoveWindow(110, 204, 20, 20, TRUE);
  m_btnDecrease.MoveWindow(110, 224, 20, 20, TRUE);
  m_staticValue.MoveWindow(10, 204, 100, 40, TRUE);

  DrawSeparators(dc, w, {28, 81, 110, 260});
}

HBRUSH CDaDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
  if (ctlColor != CTLCOLOR_STATIC || !wnd) return brush;
  switch (wnd->GetDlgCtrlID()) {
    case IDC_DA_VALUE:
      dc->SetTextColor(kReadoutText);
      dc->SetBkMode(TRANSPARENT);
      return m_brushValue;
    case IDC_DA_CHANNEL0:
    case IDC_DA_CHANNEL1:
    case IDC_DA_STEP_GROUP:
    case IDC_DA_STEP_1MV:
    case IDC_DA_STEP_10MV:
    case IDC_DA_STEP_100MV:
    case IDC_DA_STEP_1V:
      dc->SetBkMode(TRANSPARENT);
      return m_brushBackground;
    default:
      return brush;
  }
}

void CDaDlg::OnDestroy() {
  CDialog::OnDestroy();
  // The output is parked at 0 V on both channels but stays marked on, so the next press of
  // the switch on a reopened page turns it off.
  if (m_pDoc->m_daOutputOn) {
    AppLink().WriteDaValue(0, 0);
    AppLink().WriteDaValue(1, 0);
  }
  m_fontChannelHeader.DeleteObject();
  m_fontOutputHeader.DeleteObject();
  m_fontRadios.DeleteObject();
  m_fontValue.DeleteObject();
  m_brushValue.DeleteObject();
  m_brushBackground.DeleteObject();
}

void CDaDlg::OnOutput() {
  const int channel = m_pDoc->m_daChannel;
  if (m_pDoc->m_daOutputOn) {
    if (!AppLink().WriteDaValue(channel, 0)) return;  // still on
    m_pDoc->SetDaOutputOn(0);
  } else {
    // Only the selected channel; the other keeps what it was last given.
    if (!AppLink().WriteDaValue(channel, DaValueToCode(m_pDoc->m_daVolts))) return;  // still off
    m_pDoc->SetDaOutputOn(1);
  }
  m_btnOutput.Redraw();
}

void CDaDlg::OnIncrease() {
  double volts = m_pDoc->m_daVolts;
  if (!(volts < kMaxVolts)) return;
  if (m_pDoc->m_daStep >= 0 && m_pDoc->m_daStep <= 3) volts += kSteps[m_pDoc->m_daStep];
  if (volts > kMaxVolts) volts = kMaxVolts;
  ShowAndSend(volts);
}

void CDaDlg::OnDecrease() {
  double volts = m_pDoc->m_daVolts;
  if (!(volts > 0.0)) return;
  if (m_pDoc->m_daStep >= 0 && m_pDoc->m_daStep <= 3) volts -= kSteps[m_pDoc->m_daStep];
  if (volts < 0.0) volts = 0.0;
  ShowAndSend(volts);
}

void CDaDlg::ShowAndSend(double volts) {
  // Kept as summed, not snapped to the step grid: three steps of 0.1 are 0.30000000000000004.
  m_pDoc->SetDaVolts(volts);
  CString text;
  text.Format(L"%.3fv", volts);
  m_staticValue.SetWindowText(text);
  // A failed write has been reported; the value stays as stepped.
  if (m_pDoc->m_daOutputOn) AppLink().WriteDaValue(m_pDoc->m_daChannel, DaValueToCode(volts));
}

void CDaDlg::SelectChannel(int channel) {
  m_pDoc->SetDaChannel(channel);
  if (!m_pDoc->m_daOutputOn) return;
  // The other channel goes to 0 only once the selected one took the value.
  if (AppLink().WriteDaValue(channel, DaValueToCode(m_pDoc->m_daVolts))) {
    AppLink().WriteDaValue(1 - channel, 0);
  }
}

void CDaDlg::OnChannel0() { SelectChannel(0); }
void CDaDlg::OnChannel1() { SelectChannel(1); }
void CDaDlg::OnStep1mV() { m_pDoc->SetDaStep(0); }
void CDaDlg::OnStep10mV() { m_pDoc->SetDaStep(1); }
void CDaDlg::OnStep100mV() { m_pDoc->SetDaStep(2); }
void CDaDlg::OnStep1V() { m_pDoc->SetDaStep(3); }
