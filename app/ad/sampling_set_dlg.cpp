#include "app/ad/sampling_set_dlg.h"

#include "app/ad/ad_resource.h"
#include "app/shell/adapter_app.h"
#include "app/shell/page_style.h"

namespace {

// These counts bound both the stored values shown on opening and the positions accepted from the
// lists. No code here fills the lists, so a list that gains or loses entries needs its count
// changed too.
constexpr int kInputModes = 2;
constexpr int kPeriods = 9;  // 1.02 to 510: mantissa = index mod 3, decade = index div 3
constexpr int kUnits = 2;
constexpr int kMemoryLengths = 5;  // the sixth code the adapter knows is never offered
constexpr int kTriggerSources = 7;
constexpr int kFirstGpioTrigger = 5;  // 5 and 6: the edges of port B, an input then
constexpr unsigned int kPortB = 1;

// The combo box position for a stored value, or no selection for a value it does not list.
int Position(int value, int count) { return value >= 0 && value < count ? value : -1; }

}  // namespace

BEGIN_MESSAGE_MAP(CSamplingSetDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
  ON_WM_DESTROY()
  ON_BN_CLICKED(IDC_ADSET_CHANNEL0, OnChannel0)
  ON_BN_CLICKED(IDC_ADSET_CHANNEL1, OnChannel1)
  ON_CBN_SELCHANGE(IDC_ADSET_INPUT, OnInputChange)
  ON_CBN_SELCHANGE(IDC_ADSET_PERIOD, OnPeriodChange)
  ON_CBN_SELCHANGE(IDC_ADSET_UNIT, OnUnitChange)
  ON_CBN_SELCHANGE(IDC_ADSET_MEMORY, OnMemoryChange)
  ON_CBN_SELCHANGE(IDC_ADSET_TRIGGER, OnTriggerChange)
END_MESSAGE_MAP()

CSamplingSetDlg::CSamplingSetDlg(CKRVMX10Doc* doc, CWnd* parent)
    : CDialog(IDD_AD_SETTINGS, parent), m_pDoc(doc) {}

void CSamplingSetDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_ADSET_CHANNEL_HEADER, m_btnChannelHeader);
  DDX_Control(dx, IDC_ADSET_SAMPLING_HEADER, m_btnSamplingHeader);
  DDX_Control(dx, IDC_ADSET_CHANNEL0, m_radioChannel0);
  DDX_Control(dx, IDC_ADSET_CHANNEL1, m_radioChannel1);
  DDX_Control(dx, IDC_ADSET_INPUT_LABEL, m_staticInput);
  DDX_Control(dx, IDC_ADSET_PERIOD_LABEL, m_staticPeriod);
  DDX_Control(dx, IDC_ADSET_MEMORY_LABEL, m_staticMemory);
  DDX_Control(dx, IDC_ADSET_TRIGGER_LABEL, m_staticTrigger);
  DDX_Control(dx, IDC_ADSET_INPUT, m_comboInput);
  DDX_Control(dx, IDC_ADSET_PERIOD, m_comboPeriod);
  DDX_Control(dx, IDC_ADSET_UNIT, m_comboUnit);
  DDX_Control(dx, IDC_ADSET_MEMORY, m_comboMemory);
  DDX_Control(dx, IDC_ADSET_TRIGGER, m_comboTrigger);
}

BOOL CSamplingSetDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_btnChannelHeader.SetOwner(m_pDoc);
  m_btnSamplingHeader.SetOwner(m_pDoc);

  CreatePageFont(m_fontHeader, -15, FW_BOLD);
  CreatePageFont(m_fontLabel, -13, FW_BOLD);
  CreatePageFont(m_fontCombo, -12, FW_NORMAL);
  m_btnChannelHeader.SetFont(&m_fontHeader, TRUE);
  m_btnSamplingHeader.SetFont(&m_fontHeader, TRUE);
  for (CWnd* label : {static_cast<CWnd*>(&m_radioChannel0), static_cast<CWnd*>(&m_radioChannel1),
                      static_cast<CWnd*>(&m_staticInput), static_cast<CWnd*>(&m_staticPeriod),
                      static_cast<CWnd*>(&m_staticMemory), static_cast<CWnd*>(&m_staticTrigger)}) {
    label->SetFont(&m_fontLabel, TRUE);
  }
  for (CComboBox* list :
       {&m_comboInput, &m_comboPeriod, &m_comboUnit, &m_comboMemory, &m_comboTrigger}) {
    list->SetFont(&m_fontCombo, TRUE);
    // Moved by the paint, the labels keep their template widths and reach into the lists
    // beside them: the lists lie above them, so their texts show whole.
    list->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  // The pseudo-differential input uses channel 0 only.
  if (m_pDoc->m_inputMode == 1) {
    // Corrects a document that pairs this mode with channel 1, so the radio button disabled next
    // is not the selected one.
    if (m_pDoc->m_channel != 0) m_pDoc->SetChannel(0);
    m_radioChannel1.EnableWindow(FALSE);
  }
  CheckChannel(m_pDoc->m_channel);

  // SetCurSel sends no selection-change notice, so filling the lists issues no adapter commands. A
  // stored value outside a list clears the selection: memory length 5 is turned into -1 by
  // Position.
  m_comboInput.SetCurSel(Position(m_pDoc->m_inputMode, kInputModes));
  m_comboPeriod.SetCurSel(Position(m_pDoc->m_periodIndex, kPeriods));
  m_comboUnit.SetCurSel(Position(m_pDoc->m_periodUnit, kUnits));
  m_comboMemory.SetCurSel(Position(m_pDoc->m_memoryLength, kMemoryLengths));
  m_comboTrigger.SetCurSel(Position(m_pDoc->m_triggerSource, kTriggerSources));

  ShowWindow(SW_SHOW);
  return TRUE;
}

// SetCheck neither raises a click nor unchecks the neighbour, so both buttons are written here and
// callers store the channel themselves. A channel other than 0 or 1 leaves both buttons as they
// are.
void CSamplingSetDlg::CheckChannel(int channel) {
  if (channel != 0 && channel != 1) return;
  m_radioChannel0.SetCheck(channel == 0 ? BST_CHECKED : BST_UNCHECKED);
  m_radioChannel1.SetCheck(channel == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// No command is needed: the A/D page passes the stored channel to ReadSamples when a run fetches
// its block.
void CSamplingSetDlg::OnChannel0() { m_pDoc->SetChannel(0); }

void CSamplingSetDlg::OnChannel1() { m_pDoc->SetChannel(1); }

void CSamplingSetDlg::OnInputChange() {
  switch (m_comboInput.GetCurSel()) {
    case 0:
      if (!AppLink().SetInputMode(0)) return;
      m_pDoc->SetInputMode(0);
      // Channel 1 can be chosen again, but the selection stays where it is until the user clicks.
      m_radioChannel1.EnableWindow(TRUE);
      return;
    case 1:
      if (!AppLink().SetInputMode(1)) return;
      m_pDoc->SetInputMode(1);
      // Checking the button does not call OnChannel0, so the document's channel is set separately
      // on the next line.
      CheckChannel(0);
      m_pDoc->SetChannel(0);
      m_radioChannel1.EnableWindow(FALSE);
      return;
    default:
      return;
  }
}

// Splits the list position into the adapter's two settings: position 7, the period 204, sends
// mantissa 1 (2.04) and decade 2 (times 100). With nothing selected the position is -1 and the
// handler returns.
void CSamplingSetDlg::OnPeriodChange() {
  const int position = m_comboPeriod.GetCurSel();
  if (position < 0 || position >= kPeriods) return;
  // Two commands: a refused decade leaves the adapter with the new mantissa and the document
  // with the old index.
  if (!AppLink().SetPeriodMantissa(position % 3)) return;
  if (!AppLink().SetPeriodDecade(position / 3)) return;
  m_pDoc->SetPeriodIndex(position);
}

// The unit is stored apart from the period index: 20.4 is index 4 in either unit, so changing the
// unit leaves the period list alone.
void CSamplingSetDlg::OnUnitChange() {
  const int position = m_comboUnit.GetCurSel();
  if (position < 0 || position >= kUnits) return;
  if (AppLink().SetPeriodUnit(position)) m_pDoc->SetPeriodUnit(position);
}

void CSamplingSetDlg::OnMemoryChange() {
  const int position = m_comboMemory.GetCurSel();
  if (position < 0 || position >= kMemoryLengths) return;
  if (AppLink().SetMemoryLength(position)) m_pDoc->SetMemoryLength(position);
}

void CSamplingSetDlg::OnTriggerChange() {
  const int position = m_comboTrigger.GetCurSel();
  if (position < 0 || position >= kTriggerSources) return;
  // The port command goes out only when the document does not already have port B as an input.
  // Once accepted, the new port mode stays, even if the trigger source after it is refused.
  if (position >= kFirstGpioTrigger && m_pDoc->m_gpioMode[kPortB] != PORT_MODE_INPUT) {
    // The edge comes in on port B: it must be an input first.
    if (!AppLink().SetPortMode(kPortB, PORT_MODE_INPUT)) return;
    m_pDoc->SetGpioModeB(PORT_MODE_INPUT);
  }
  // The stored source matters beyond this page: OnStartStop sends it again before each run.
  if (AppLink().SetTriggerSource(position)) m_pDoc->SetTriggerSource(position);
}

void CSamplingSetDlg::OnPaint() {
  CPaintDC dc(this);
  const int w = PaintPageBackground(dc, *this).cx;

  m_btnChannelHeader.MoveWindow(0, 0, w, 28, TRUE);
  m_btnSamplingHeader.MoveWindow(0, 82, w, 28, TRUE);
  struct Place {
    CWnd* control;
    int x;
    int y;
  };
  const Place places[] = {
      {&m_staticInput, 29, 131},  {&m_staticPeriod, 1, 161}, {&m_staticMemory, 21, 191},
      {&m_staticTrigger, 2, 221}, {&m_comboInput, 91, 130},  {&m_comboPeriod, 91, 160},
      {&m_comboUnit, 166, 160},   {&m_comboMemory, 91, 190}, {&m_comboTrigger, 91, 220},
  };
  for (const Place& place : places) {
    CRect now;
    place.control->GetWindowRect(&now);
    PlaceControl(*this, *place.control, place.x, place.y, now.Width(), now.Height());
  }

  DrawSeparators(dc, w, {28, 81, 110, 255});
}

// Radio buttons ask for their colours as static controls do, which is why both channel buttons
// pass the CTLCOLOR_STATIC test and are handled with the labels.
HBRUSH CSamplingSetDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
  if (ctlColor != CTLCOLOR_STATIC || !wnd) return brush;
  switch (wnd->GetDlgCtrlID()) {
    case IDC_ADSET_INPUT_LABEL:
    case IDC_ADSET_PERIOD_LABEL:
    case IDC_ADSET_MEMORY_LABEL:
    case IDC_ADSET_TRIGGER_LABEL:
    case IDC_ADSET_CHANNEL0:
    case IDC_ADSET_CHANNEL1:
      // The handle is null until the first label asks, so one brush is made and then shared by all
      // six controls until OnDestroy deletes it.
      if (!m_labelBrush.GetSafeHandle()) m_labelBrush.CreateSolidBrush(kPageBackground);
      dc->SetBkMode(TRANSPARENT);
      return m_labelBrush;
    default:
      return brush;
  }
}

void CSamplingSetDlg::OnDestroy() {
  CDialog::OnDestroy();
  m_fontHeader.DeleteObject();
  m_fontLabel.DeleteObject();
  m_fontCombo.DeleteObject();
  m_labelBrush.DeleteObject();
}
