#include "app/gpio/gpio_set_dlg.h"

#include "app/gpio/gpio_resource.h"
#include "app/shell/adapter_app.h"
#include "app/shell/page_style.h"

namespace {

// The highest mode of each port: only port A can be an A/D input.
constexpr int kHighestModeA = PORT_MODE_ANALOG;
constexpr int kHighestModeBCD = PORT_MODE_PUSH_PULL;

// The A/D trigger sources on an edge of port B; the port must then stay an input.
constexpr int kTriggerPortBRising = 5;
constexpr int kTriggerPortBFalling = 6;

void SetDocumentMode(CKRVMX10Doc& doc, int port, int mode) {
  switch (port) {
    case 0:
      doc.SetGpioModeA(mode);
      break;
    case 1:
      doc.SetGpioModeB(mode);
      break;
    case 2:
      doc.SetGpioModeC(mode);
      break;
    default:
      doc.SetGpioModeD(mode);
      break;
  }
}

}  // namespace

BEGIN_MESSAGE_MAP(CGpioSetDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
  ON_WM_DESTROY()
  ON_CBN_SELCHANGE(IDC_GPIO_SET_MODE_A, OnSelChangePortA)
  ON_CBN_SELCHANGE(IDC_GPIO_SET_MODE_B, OnSelChangePortB)
  ON_CBN_SELCHANGE(IDC_GPIO_SET_MODE_C, OnSelChangePortC)
  ON_CBN_SELCHANGE(IDC_GPIO_SET_MODE_D, OnSelChangePortD)
END_MESSAGE_MAP()

CGpioSetDlg::CGpioSetDlg(CKRVMX10Doc* document, CWnd* parent)
    : CDialog(IDD_GPIO_SETTINGS, parent), m_pDoc(document), m_brushBackground(kPageBackground) {}

void CGpioSetDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_GPIO_SET_HEADER, m_btnHeader);
  for (int port = 0; port < 4; ++port) {
    DDX_Control(dx, IDC_GPIO_SET_LABEL_A + port, m_staticPort[port]);
    DDX_Control(dx, IDC_GPIO_SET_MODE_A + port, m_comboMode[port]);
  }
}

BOOL CGpioSetDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_btnHeader.SetOwner(m_pDoc);

  CreatePageFont(m_fontHeader, -15, FW_BOLD);
  CreatePageFont(m_fontLabels, -13, FW_BOLD);
  CreatePageFont(m_fontLists, -12, FW_NORMAL);
  m_btnHeader.SetFont(&m_fontHeader, TRUE);
  for (CStatic& label : m_staticPort) label.SetFont(&m_fontLabels, TRUE);
  for (CComboBox& list : m_comboMode) list.SetFont(&m_fontLists, TRUE);

  // A list's item index is the port's mode; a mode the list lacks selects nothing.
  const PortMode modeA = m_pDoc->m_gpioMode[0];
  if (modeA >= 0 && modeA <= kHighestModeA) m_comboMode[0].SetCurSel(modeA);
  // A model without an A/D converter has no analog mode for port A.
  if (!ModelHasAnalogPortA(m_pDoc->m_model)) m_comboMode[0].DeleteString(PORT_MODE_ANALOG);
  // Port B carries the A/D trigger: it stays an input.
  if (m_pDoc->m_triggerSource == kTriggerPortBRising ||
      m_pDoc->m_triggerSource == kTriggerPortBFalling) {
    m_comboMode[1].DeleteString(PORT_MODE_PUSH_PULL);
    m_comboMode[1].DeleteString(PORT_MODE_OPEN_DRAIN);
  }
  for (int port = 1; port < 4; ++port) {
    const PortMode mode = m_pDoc->m_gpioMode[port];
    if (mode >= 0 && mode <= kHighestModeBCD) m_comboMode[port].SetCurSel(mode);
  }

  // Nothing is sent until a choice is made.
  ShowWindow(SW_SHOW);
  return TRUE;
}

void CGpioSetDlg::ChangeMode(int port, int highest) {
  const int mode = m_comboMode[port].GetCurSel();
  if (mode < 0 || mode > highest) return;
  // Refused: the document and the link keep the old mode, the list shows the refused choice.
  if (!AppLink().SetPortMode(static_cast<unsigned>(port), mode)) return;
  SetDocumentMode(*m_pDoc, port, mode);
  // A new output drives the level it was last given; its failure has been reported and the
  // mode stays changed.
  if (mode == PORT_MODE_OPEN_DRAIN || mode == PORT_MODE_PUSH_PULL) {
    AppLink().SetPortOutput(static_cast<unsigned>(port), (m_pDoc->m_gpioOutputs >> port) & 1);
  }
}

void CGpioSetDlg::OnSelChangePortA() { ChangeMode(0, kHighestModeA); }
void CGpioSetDlg::OnSelChangePortB() { ChangeMode(1, kHighestModeBCD); }
void CGpioSetDlg::OnSelChangePortC() { ChangeMode(2, kHighestModeBCD); }
void CGpioSetDlg::OnSelChangePortD() { ChangeMode(3, kHighestModeBCD); }

void CGpioSetDlg::OnPaint() {
  CPaintDC dc(this);
  const int w = PaintPageBackground(dc, *this).cx;
  m_btnHeader.MoveWindow(0, 0, w, 28, TRUE);

  DrawSeparators(dc, w, {28, 220});
}

HBRUSH CGpioSetDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (ctlColor == CTLCOLOR_STATIC && id >= IDC_GPIO_SET_LABEL_A && id <= IDC_GPIO_SET_LABEL_D) {
    dc->SetBkMode(TRANSPARENT);
    return m_brushBackground;
  }
  return brush;
}

void CGpioSetDlg::OnDestroy() {
  CDialog::OnDestroy();
  // The modes stay as chosen: nothing is sent.
  m_fontHeader.DeleteObject();
  m_fontLabels.DeleteObject();
  m_fontLists.DeleteObject();
  m_brushBackground.DeleteObject();
}
