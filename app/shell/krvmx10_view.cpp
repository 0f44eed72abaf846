/*
 * Sets up the main form and keeps its controls in step with the document. The constructor makes a
 * link button for each entry of the page list, data exchange attaches them to their controls, and
 * the first update hands out document and fonts before it connects. The port and model found are
 * then copied into the document, from which painting, link colours and clicks read.
 */
#include "app/shell/krvmx10_view.h"

#include "app/res/resource.h"
#include "app/shell/krvmx10.h"
#include "app/shell/page_style.h"
#include "app/shell/pages.h"
#include "platform/core/power.h"

namespace {

constexpr UINT_PTR kIdleResetTimer = 1;
constexpr UINT kIdleResetPeriodMs = 50000;

}  // namespace

IMPLEMENT_DYNCREATE(CKRVMX10View, CFormView)

BEGIN_MESSAGE_MAP(CKRVMX10View, CFormView)
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(IDC_EXIT, OnExitButton)
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CKRVMX10View::CKRVMX10View() : CFormView(IDD_KRVMX10_FORM) {
  for (std::size_t i = 0; i < krv::Pages().size(); ++i) {
    m_btnLinks.push_back(std::make_unique<CViewButton>());
  }
}

BOOL CKRVMX10View::PreCreateWindow(CREATESTRUCT& cs) { return CFormView::PreCreateWindow(cs); }

void CKRVMX10View::DoDataExchange(CDataExchange* dx) {
  CFormView::DoDataExchange(dx);
  DDX_Control(dx, IDC_DEVICE_INFO, m_btnDeviceInfo);
  DDX_Control(dx, IDC_SELECT, m_btnSelect);
  DDX_Control(dx, IDC_PICTURE, m_btnPicture);
  DDX_Control(dx, IDC_LOGO, m_btnLogo);
  DDX_Control(dx, IDC_MODEL_NAME, m_staticModel);
  DDX_Control(dx, IDC_PORT_NAME, m_staticPort);
  for (std::size_t i = 0; i < m_btnLinks.size(); ++i) {
    DDX_Control(dx, krv::Pages()[i].link, *m_btnLinks[i]);
  }
}

void CKRVMX10View::OnInitialUpdate() {
  CFormView::OnInitialUpdate();
  CKRVMX10Doc* doc = GetDocument();
  for (CViewButton* button : {&m_btnDeviceInfo, &m_btnSelect, &m_btnPicture, &m_btnLogo}) {
    button->SetOwner(doc);
  }
  for (const auto& link : m_btnLinks) link->SetOwner(doc);

  // A control keeps only the font's handle, so both fonts are members, deleted in OnDestroy, and
  // not locals of this function.
  CreatePageFont(m_fontHeader, -15, FW_BOLD);
  for (CWnd* control : {static_cast<CWnd*>(&m_btnDeviceInfo), static_cast<CWnd*>(&m_btnSelect),
                        static_cast<CWnd*>(&m_staticModel), static_cast<CWnd*>(&m_staticPort)}) {
    control->SetFont(&m_fontHeader, TRUE);
  }
  CreatePageFont(m_fontLink, -15, FW_BOLD, TRUE);
  for (const auto& link : m_btnLinks) link->SetFont(&m_fontLink, TRUE);

  auto* app = static_cast<CKRVMX10App*>(AfxGetApp());
  // Returns once the attempt has ended, or at once when a port number is already known. Copying
  // the two values any earlier would miss what it found.
  app->InitConnection();
  doc->SetPortNumber(app->m_portNumber);
  doc->SetModel(app->m_model);

  // The picture and the links' colours follow the model just learnt.
  m_btnPicture.SetOwner(doc);
  m_btnPicture.Redraw();
  for (const auto& link : m_btnLinks) {
    link->SetOwner(doc);
    link->Redraw();
  }

  // With a null callback the ticks arrive as WM_TIMER in OnTimer, which compares their id with the
  // one returned here.
  m_timerId = static_cast<UINT>(SetTimer(kIdleResetTimer, kIdleResetPeriodMs, nullptr));
}

void CKRVMX10View::OnDraw(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const int w = client.Width();

  CBrush background(kPageBackground);
  dc->FillRect(&client, &background);

  m_btnDeviceInfo.MoveWindow(0, 0, w, 28, TRUE);
  m_btnSelect.MoveWindow(0, 78, w, 28, TRUE);

  // 28 and 106 are the headers' lower edges (0 + 28 and 78 + 28); 77 is the row just above the
  // second header.
  DrawSeparators(*dc, w, {28, 77, 106, kMainFormLinksEndY});

  const CKRVMX10Doc* doc = GetDocument();
  CString model;
  if (const krv::model::ModelTraits* traits = krv::model::FindModel(doc->m_model)) {
    model.LoadString(traits->displayName);
  }
  m_staticModel.SetWindowText(model);

  CString port;
  port.Format(L"COM %d", doc->m_portNumber);
  m_staticPort.SetWindowText(port);
}

HBRUSH CKRVMX10View::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  HBRUSH brush = CFormView::OnCtlColor(dc, wnd, ctlColor);
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (ctlColor == CTLCOLOR_STATIC && (id == IDC_MODEL_NAME || id == IDC_PORT_NAME)) {
    // Made once and kept, because the system paints with the returned brush after this call has
    // ended.
    if (!m_staticBrush.GetSafeHandle()) m_staticBrush.CreateSolidBrush(kPageBackground);
    dc->SetBkMode(TRANSPARENT);
    return m_staticBrush;
  }
  return brush;
}

// The low word is the control's id, the high word the notification. BN_CLICKED is 0, which menu
// commands carry too, so the id must also match a page. A link whose page the model lacks counts
// as handled but opens nothing.
BOOL CKRVMX10View::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    if (const krv::PageEntry* page = krv::FindPage(LOWORD(wParam))) {
      if (page->modelHasIt(GetDocument()->m_model)) page->open(GetDocument(), this);
      return TRUE;
    }
  }
  return CFormView::OnCommand(wParam, lParam);
}

void CKRVMX10View::OnExitButton() { PostQuitMessage(0); }

void CKRVMX10View::OnDestroy() {
  CFormView::OnDestroy();
  m_fontHeader.DeleteObject();
  m_fontLink.DeleteObject();
  m_staticBrush.DeleteObject();
}

void CKRVMX10View::OnTimer(UINT_PTR id) {
  if (id == m_timerId) SystemIdleTimerReset();
  CFormView::OnTimer(id);
}

void CKRVMX10View::OnClose() {
  if (m_timerId != 0) {
    KillTimer(m_timerId);
    m_timerId = 0;
  }
  CFormView::OnClose();
}
