#include "app/ad/sampling_dlg.h"

#include <iterator>
#include <vector>

#include "app/ad/ad_resource.h"
#include "app/ad/sampling_set_dlg.h"
#include "app/shell/adapter_app.h"
#include "app/shell/page_style.h"

namespace {

constexpr UINT_PTR kRefreshTimer = 2;
constexpr UINT kAfterInputMs = 500;       // after a tap, a key or a press of 1038 or 1001
constexpr UINT kAfterGraphPaintMs = 200;  // after the system painted over the graph

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The sampling period's figures by period index, and its unit by unit index.
constexpr const wchar_t* kPeriods[] = {L"1.02 ", L"2.04 ", L"5.1 ", L"10.2 ", L"20.4 ",
                                       L"51 ",   L"102 ",  L"204 ", L"510 "};
constexpr const wchar_t* kUnits[] = {L"\u03BC\uFF53", L"\uFF4D\uFF53"};  // μｓ, ｍｓ

// Notices of a run.
constexpr unsigned char kNotice = 0x02;
// The second byte of a notice: armed and filling keep WaitReadAndPlay reading, complete lets it
// fetch the block, and any other pair of bytes ends the run.
constexpr unsigned char kArmed = 0x01;
constexpr unsigned char kFilling = 0x02;
constexpr unsigned char kComplete = 0x03;

// Whether `index` names an entry of `table`.
template <class T>
bool IsIndexOf(const T& table, int index) {
  // Guards the table lookups in ShowSettings: kPeriods has 9 entries, so 0 to 8 pass while -1 and
  // 9 fail.
  return index >= 0 && index < static_cast<int>(std::size(table));
}

}  // namespace

BEGIN_MESSAGE_MAP(CSamplingDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_KEYUP()
  ON_BN_CLICKED(IDC_AD_START_STOP, OnStartStop)
  ON_BN_CLICKED(IDC_AD_SETTINGS, OnSettings)
  ON_BN_CLICKED(IDC_AD_SINGLE_SAMPLE, OnSingleSample)
  ON_BN_CLICKED(IDC_AD_SINGLE_HEADER, OnSingleHeader)
END_MESSAGE_MAP()

CSamplingDlg::CSamplingDlg(CKRVMX10Doc* doc, CWnd* parent)
    : CDialog(IDD_AD_SAMPLING, parent), m_pDoc(doc) {}

void CSamplingDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_AD_HEADER, m_btnHeader);
  DDX_Control(dx, IDC_AD_SINGLE_HEADER, m_btnSingleHeader);
  DDX_Control(dx, IDC_AD_SETTINGS, m_btnSettings);
  DDX_Control(dx, IDC_AD_START_STOP, m_btnStartStop);
  DDX_Control(dx, IDC_AD_SINGLE_SAMPLE, m_btnSingleSample);
  DDX_Control(dx, IDC_AD_CHANNEL_LINE, m_staticChannel);
  DDX_Control(dx, IDC_AD_RATE_LINE, m_staticRate);
  DDX_Control(dx, IDC_AD_GRAPH, m_staticGraph);
  DDX_Control(dx, IDC_AD_CAPTION0, m_staticCaption0);
  DDX_Control(dx, IDC_AD_READING0, m_staticReading0);
  DDX_Control(dx, IDC_AD_CAPTION1, m_staticCaption1);
  DDX_Control(dx, IDC_AD_READING1, m_staticReading1);
  // Relies on the six axis labels having consecutive ids from IDC_AD_AXIS_FIRST; OnCtlColor tests
  // the same range.
  for (int i = 0; i < 6; ++i) DDX_Control(dx, IDC_AD_AXIS_FIRST + i, m_staticAxis[i]);
}

BOOL CSamplingDlg::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches the members to their controls, so it has to
  // come before the first SetOwner or SetFont.
  CDialog::OnInitDialog();
  for (CSamplingButton* button :
       {&m_btnHeader, &m_btnSingleHeader, &m_btnSettings, &m_btnStartStop, &m_btnSingleSample}) {
    button->SetOwner(m_pDoc);
  }

  CreatePageFont(m_fontHeader, -15, FW_BOLD);
  CreatePageFont(m_fontCaption, -10, FW_NORMAL);
  CreatePageFont(m_fontReadout, -30, FW_BOLD);
  CreatePageFont(m_fontAxis, -8, FW_NORMAL);
  m_btnHeader.SetFont(&m_fontHeader, TRUE);
  m_btnSingleHeader.SetFont(&m_fontHeader, TRUE);
  for (CStatic* caption : {&m_staticChannel, &m_staticRate, &m_staticCaption0, &m_staticCaption1}) {
    caption->SetFont(&m_fontCaption, TRUE);
  }
  m_staticReading0.SetFont(&m_fontReadout, TRUE);
  m_staticReading1.SetFont(&m_fontReadout, TRUE);
  for (CStatic& label : m_staticAxis) label.SetFont(&m_fontAxis, TRUE);
  // OnCtlColor hands these brushes to the system, which paints with them after the handler has
  // returned, so they are members that live until OnDestroy.
  m_brushBlack.CreateSolidBrush(kBlack);
  m_brushBackground.CreateSolidBrush(kPageBackground);

  ShowSettings();
  ShowWindow(SW_SHOW);
  return TRUE;
}

// Period index 4 with unit index 1 gives "SAMPLINGRATE 20.4 " and the second unit. An index
// outside its table drops that part of the text, and a channel other than 0 or 1 leaves its line
// empty.
void CSamplingDlg::ShowSettings() {
  const int channel = m_pDoc->m_channel;
  m_staticChannel.SetWindowText(channel == 0 ? L"CHANNEL 0" : channel == 1 ? L"CHANNEL 1" : L"");
  CString rate = L"SAMPLINGRATE ";
  if (IsIndexOf(kPeriods, m_pDoc->m_periodIndex)) rate += kPeriods[m_pDoc->m_periodIndex];
  if (IsIndexOf(kUnits, m_pDoc->m_periodUnit)) rate += kUnits[m_pDoc->m_periodUnit];
  m_staticRate.SetWindowText(rate);
}

// The layout is redone on each paint from the client size at that moment; a control that has to
// follow the page size must be moved here.
void CSamplingDlg::OnPaint() {
  CPaintDC dc(this);
  const CSize size = PaintPageBackground(dc, *this);
  const int w = size.cx;
  const int h = size.cy;

  const int q = 3 * w / 4;
  const int half = w / 2;
  // Left and right readings are 100 wide with one free column between them: at w = 240 they cover
  // columns 19 to 118 and 120 to 219.
  const int x0 = half - 101;
  // At h = 292 the graph is 150 high and the step is 30, so the first five labels stand at 58, 88,
  // 118, 148 and 178. The sixth is placed from the bottom, at 202 and not 208, where its 9 rows
  // would reach into the bar that starts at 212.
  const int step = (h - 142) / 5;  // between the axis labels

  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  dc.FillSolidRect(CRect(q, 0, w, 28), face);
  dc.FillSolidRect(CRect(q, h - 80, w, h - 52), face);
  DrawSeparators(dc, w, {28, h - 81, h - 52});

  m_btnHeader.MoveWindow(0, 0, q, 28, TRUE);
  m_btnSettings.MoveWindow(212, 1, 25, 25, TRUE);
  m_btnStartStop.MoveWindow(185, 1, 25, 25, TRUE);
  m_staticReading0.MoveWindow(x0, h - 40, 100, 40, TRUE);
  m_staticReading1.MoveWindow(half, h - 40, 100, 40, TRUE);
  m_staticCaption0.MoveWindow(x0, h - 52, 100, 12, TRUE);
  m_staticCaption1.MoveWindow(half, h - 52, 100, 12, TRUE);
  m_btnSingleHeader.MoveWindow(0, h - 80, q, 28, TRUE);
  m_btnSingleSample.MoveWindow(212, h - 79, 25, 25, TRUE);
  m_staticChannel.MoveWindow(x0, 28, 200, 17, TRUE);
  m_staticRate.MoveWindow(x0, 45, 200, 17, TRUE);
  m_staticGraph.MoveWindow(x0, 62, 200, h - 142, TRUE);
  // Made here and not in OnInitDialog because the graph area gets its size only from the move
  // above. Until then m_pGraph is null, which RefreshGraph and the playback allow for.
  if (!m_pGraph) {
    // The graph keeps the size the area has now.
    CRect area;
    m_staticGraph.GetClientRect(&area);
    m_pGraph =
        std::make_unique<CWaveGraph>(&m_staticGraph, area.left, area.top, area.right, area.bottom);
    m_pGraph->StartTrace(&m_staticGraph, 0.0);
  } else {
    RefreshGraph();
  }
  for (int i = 0; i < 5; ++i) m_staticAxis[i].MoveWindow(1, 58 + i * step, 18, 9, TRUE);
  m_staticAxis[5].MoveWindow(1, h - 90, 18, 9, TRUE);
}

HBRUSH CSamplingDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
  if (ctlColor != CTLCOLOR_STATIC || !wnd) return brush;
  const int id = wnd->GetDlgCtrlID();
  if (id >= IDC_AD_AXIS_FIRST && id <= IDC_AD_AXIS_LAST) {
    dc->SetBkMode(TRANSPARENT);
    return m_brushBackground;
  }
  switch (id) {
    case IDC_AD_READING0:
    case IDC_AD_READING1:
      dc->SetTextColor(kReadoutText);
      dc->SetBkMode(TRANSPARENT);
      return m_brushBlack;
    case IDC_AD_CHANNEL_LINE:
    case IDC_AD_RATE_LINE:
    case IDC_AD_CAPTION0:
    case IDC_AD_CAPTION1:
      dc->SetTextColor(kWhite);
      dc->SetBkMode(TRANSPARENT);
      return m_brushBlack;
    case IDC_AD_GRAPH:
      // The system is about to paint the area over the graph: the timer puts it back.
      ArmRefresh(kAfterGraphPaintMs);
      return brush;
    default:
      return brush;
  }
}

void CSamplingDlg::OnDestroy() {
  CDialog::OnDestroy();
  if (m_refreshTimer != 0) {
    KillTimer(m_refreshTimer);
    m_refreshTimer = 0;
  }
  // After OnOK or OnCancel the flag is already 0 and no second stop goes out; a page destroyed in
  // another way stops its run here.
  if (m_pDoc->m_sampling) {
    AppLink().StopSampling();
    m_pDoc->SetSampling(0);
  }
  // A run further down the stack returns at its next check without touching the page.
  m_runActive = 0;
  for (CFont* font : {&m_fontHeader, &m_fontAxis, &m_fontCaption, &m_fontReadout}) {
    font->DeleteObject();
  }
  m_brushBlack.DeleteObject();
  m_brushBackground.DeleteObject();
  m_pGraph.reset();
}

void CSamplingDlg::OnTimer(UINT_PTR id) {
  if (id == m_refreshTimer) {
    // While a run plays back, it draws the graph itself.
    if (!m_pDoc->m_sampling) RefreshGraph();
    // A window timer repeats until it is killed, so this is what makes the refresh happen once.
    KillTimer(m_refreshTimer);
    m_refreshTimer = 0;
  }
  CDialog::OnTimer(id);
}

void CSamplingDlg::OnLButtonDown(UINT flags, CPoint point) {
  // The first refresh restores the picture at once; the armed one repeats it after 500 ms and so
  // covers whatever was painted over the graph in between.
  RefreshGraph();
  ArmRefresh(kAfterInputMs);
  CDialog::OnLButtonDown(flags, point);
}

void CSamplingDlg::OnLButtonUp(UINT flags, CPoint point) {
  RefreshGraph();
  ArmRefresh(kAfterInputMs);
  CDialog::OnLButtonUp(flags, point);
}

void CSamplingDlg::OnKeyUp(UINT key, UINT repeat, UINT flags) {
  RefreshGraph();
  ArmRefresh(kAfterInputMs);
  CDialog::OnKeyUp(key, repeat, flags);
}

BOOL CSamplingDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && header->idFrom == static_cast<UINT_PTR>(IDC_AD_GRAPH)) RefreshGraph();
  return CDialog::OnNotify(wParam, lParam, result);
}

void CSamplingDlg::OnOK() {
  if (m_pDoc->m_sampling) EndRun();
  CDialog::OnOK();
}

void CSamplingDlg::OnCancel() {
  if (m_pDoc->m_sampling) EndRun();
  CDialog::OnCancel();
}

void CSamplingDlg::RefreshGraph() {
  if (m_pGraph) m_pGraph->Refresh(&m_staticGraph);
}

void CSamplingDlg::ArmRefresh(UINT delayMs) {
  // Setting a timer whose id is still pending replaces it, so repeated input pushes one refresh
  // back instead of piling up several. A failure returns 0, which is also the value for none
  // pending.
  m_refreshTimer = SetTimer(kRefreshTimer, delayMs, nullptr);
}

void CSamplingDlg::RedrawRunButtons() {
  m_btnSettings.Redraw();
  m_btnStartStop.Redraw();
  m_btnSingleSample.Redraw();
}

// Used for failed starts and reads as well as for normal ends. The document goes idle before the
// redraw, so a button that looks at it while painting finds the new state.
void CSamplingDlg::EndRun() {
  AppLink().StopSampling();  // a failed stop has shown its message and still ends the run
  m_pDoc->SetSampling(0);
  RedrawRunButtons();
  m_runActive = 0;
}

// The null window handle takes in messages for every window of this thread, and PeekMessage does
// not wait when there are none. Dispatching can run other handlers of this page, the stop button
// and OnDestroy among them, so a run has to test m_runActive after each call.
void CSamplingDlg::DrainQueue() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      if (m_runActive) EndRun();
      return;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

void CSamplingDlg::OnStartStop() {
  if (m_pDoc->m_sampling) {
    // Pressed again from one of the run's drains: the run sees it at its next check.
    EndRun();
    return;
  }
  // The stored trigger source is sent again for each run, before a flag is set, so a refusal
  // leaves nothing to undo.
  if (!AppLink().SetTriggerSource(m_pDoc->m_triggerSource)) return;
  m_pDoc->SetSampling(1);
  RedrawRunButtons();
  // Both flags are up before the adapter starts, so a failed start is cleaned up by EndRun like
  // any other end.
  m_runActive = 1;
  if (!AppLink().StartSampling()) {
    EndRun();
    return;
  }
  WaitReadAndPlay();
}

void CSamplingDlg::WaitReadAndPlay() {
  CAdapterLink& link = AppLink();
  for (;;) {
    unsigned char first = 0;
    unsigned char second = 0;
    if (!link.ReadNotice(&first, &second)) {
      // A closed line is not silence: it was reported, and nothing will come any more.
      if (link.LineClosed()) {
        EndRun();
        return;
      }
      // Silence while the adapter waits for its trigger or fills its memory.
      DrainQueue();
      // A handler inside the drain ended the run and has already sent the stop, so there is
      // nothing left to do here.
      if (!m_runActive) return;
      continue;
    }
    if (first == kNotice && (second == kArmed || second == kFilling)) continue;
    if (first == kNotice && second == kComplete) break;
    // Anything else abandons the run.
    DrainQueue();
    // The drain just above may have ended the run itself; the test keeps the stop from going out
    // twice.
    if (m_runActive) EndRun();
    return;
  }

  const auto count = static_cast<unsigned short>(m_pDoc->GetSampleCount());
  // Zeroed, so the part of a short block that never came plays back as 0 V, not as old memory.
  std::vector<double> samples(count, 0.0);
  if (!link.ReadSamples(m_pDoc->m_channel, samples.data(), count)) {
    EndRun();  // the graph keeps its picture
    return;
  }
  // An empty block leaves the old picture standing. Otherwise the first sample starts a new trace
  // and each later one scrolls it by a column: 1000 samples make one StartTrace and 999 AddSample
  // calls.
  if (count > 0) {
    if (m_pGraph) m_pGraph->StartTrace(&m_staticGraph, samples[0]);
    for (int i = 1; i < count; ++i) {
      if (m_pGraph) m_pGraph->AddSample(&m_staticGraph, samples[static_cast<std::size_t>(i)]);
      DrainQueue();
      if (!m_runActive) return;  // stopped, closed or ending: "HL" went out already
    }
  }
  EndRun();
}

void CSamplingDlg::OnSettings() {
  // The settings page sends adapter commands of its own, which must not fall between the reads of
  // a run.
  if (m_pDoc->m_sampling) return;
  auto settings = std::make_unique<CSamplingSetDlg>(m_pDoc, this);
  settings->DoModal();
  settings.reset();
  // The settings page stores accepted choices in the document and not in this page, so both lines
  // are read from there again.
  ShowSettings();
  DrainQueue();
  Invalidate(TRUE);
}

void CSamplingDlg::OnSingleSample() {
  if (!m_pDoc->m_sampling) {
    double channel0 = 0.0;
    double channel1 = 0.0;
    // Both readings change together or not at all: a failed read leaves the old texts. A value of
    // 1.25 shows as 1.250v.
    if (AppLink().ReadSingleSample(&channel0, &channel1)) {
      CString text;
      text.Format(L"%.3fv", channel0);
      m_staticReading0.SetWindowText(text);
      text.Format(L"%.3fv", channel1);
      m_staticReading1.SetWindowText(text);
    }
  }
  RefreshGraph();
  ArmRefresh(kAfterInputMs);
}

void CSamplingDlg::OnSingleHeader() {
  RefreshGraph();
  ArmRefresh(kAfterInputMs);
}
