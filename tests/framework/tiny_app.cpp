/*
 * A minimal single-document program whose handlers leave traces in one shared Record, which the
 * framework tests read. InitInstance registers the resources, adds the document template and
 * processes the command line, and that makes the document, frame and view. The view's button opens
 * a modal dialog with two owner-drawn buttons, and the frame's exit command ends the message loop,
 * after which ExitInstance runs. The global application object at the end has to exist before the
 * program's entry point is called.
 */
#include "tests/framework/tiny_app.h"

#include "platform/core/resources.h"

namespace tiny {

// Built on first use, so it is ready whatever order the statics of the different files are
// constructed in.
Record& TheRecord() {
  static Record record;
  return record;
}

namespace {

void Note(std::string event) { TheRecord().events.push_back(std::move(event)); }

// The template string has seven parts split by newlines: window title, document name, new-file
// name, filter name, filter extension, registered type id and type name. Empty parts keep their
// newline, or the later ones would shift.
const StringResource kStrings[] = {
    {kTemplate, L"Tiny\n\nTiny\n\n\nTiny.Document\nTiny Document"},
};

void RegisterResources() {
  krv::RegisterStringTable(kStrings);
  krv::RegisterMenuTemplate(
      {.id = kMenu, .popups = {{.text = L"File", .items = {{kExitCommand, L"Exit"}}}}});
  // A form view's template must be a child without a caption, because the frame places it as its
  // pane. Rectangles are in dialog units, not pixels.
  krv::RegisterDialogTemplate({
      .id = kFormTemplate,
      .style = WS_CHILD,
      .rect = {0, 0, 106, 132},
      .pointSize = 12,
      .faceName = L"ＭＳ Ｐゴシック",
      .items = {{.id = static_cast<int>(kLabel),
                 .className = WC_STATIC,
                 .text = L"Label",
                 .style = WS_VISIBLE,
                 .rect = {4, 4, 60, 10}},
                {.id = static_cast<int>(kOpenButton),
                 .className = WC_BUTTON,
                 .text = L"Open",
                 .style = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP,
                 .rect = {4, 20, 40, 14}}},
  });
  // BS_OWNERDRAW sends the painting of both buttons to DrawItem. A is listed first, which makes it
  // the first tab stop and the one that gets the focus on opening.
  krv::RegisterDialogTemplate({
      .id = kDialogTemplate,
      .caption = L"Tiny - Dialog",
      .style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
      .rect = {0, 0, 106, 132},
      .pointSize = 12,
      .faceName = L"ＭＳ ゴシック",
      .items = {{.id = static_cast<int>(kButtonA),
                 .className = WC_BUTTON,
                 .text = L"A",
                 .style = BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP,
                 .rect = {4, 4, 40, 14}},
                {.id = static_cast<int>(kButtonB),
                 .className = WC_BUTTON,
                 .text = L"B",
                 .style = BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP,
                 .rect = {50, 4, 40, 14}}},
  });
}

}  // namespace

// ---- document ----

IMPLEMENT_DYNCREATE(CTinyDoc, CDocument)

BEGIN_MESSAGE_MAP(CTinyDoc, CDocument)
ON_COMMAND(kDocumentCommand, OnDocumentCommand)
END_MESSAGE_MAP()

CTinyDoc::CTinyDoc() { Note("document"); }

BOOL CTinyDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  Note("OnNewDocument");
  m_value = 7;
  return TRUE;
}

void CTinyDoc::OnDocumentCommand() { ++TheRecord().documentCommands; }

// ---- frame ----

IMPLEMENT_DYNCREATE(CTinyFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CTinyFrame, CFrameWnd)
ON_WM_CREATE()
ON_COMMAND(kExitCommand, OnExit)
END_MESSAGE_MAP()

CTinyFrame::CTinyFrame() { Note("frame"); }

BOOL CTinyFrame::PreCreateWindow(CREATESTRUCT& cs) { return CFrameWnd::PreCreateWindow(cs); }

int CTinyFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  // The bar must exist before the menu goes in, and || stops at the first step that fails.
  // Returning -1 makes the creation of the frame fail.
  if (!m_wndCommandBar.Create(this) || !m_wndCommandBar.InsertMenuBar(kMenu) ||
      !m_wndCommandBar.AddAdornments() || !m_wndCommandBar.SetToolTips(0, nullptr)) {
    return -1;
  }
  return 0;
}

// Only ends the message loop; the windows are still there when ExitInstance runs.
void CTinyFrame::OnExit() { PostQuitMessage(0); }

// ---- dialog ----

void CLabelButton::DrawItem(LPDRAWITEMSTRUCT item) {
  // B is painted the same way but not logged, so the tests see the sequence of a single button.
  if (GetDlgCtrlID() == static_cast<int>(kButtonA))
    TheRecord().drawActions.push_back(item->itemAction);
  CDC* dc = CDC::FromHandle(item->hDC);
  dc->FillSolidRect(&item->rcItem, (item->itemState & ODS_SELECTED) ? kButtonPressed : kButtonFace);
}

BEGIN_MESSAGE_MAP(CTinyDlg, CDialog)
ON_BN_CLICKED(kButtonA, OnA)
ON_WM_LBUTTONDOWN()
ON_WM_KEYUP()
END_MESSAGE_MAP()

void CTinyDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // Attaches the member to the control's window; from then on the button's draw requests reach
  // CLabelButton::DrawItem.
  DDX_Control(dx, static_cast<int>(kButtonA), m_buttonA);
  DDX_Control(dx, static_cast<int>(kButtonB), m_buttonB);
}

BOOL CTinyDlg::OnInitDialog() {
  // The base class runs the data exchange, so the two buttons are bound before the dialog is shown
  // and first painted.
  CDialog::OnInitDialog();
  Note("OnInitDialog");
  ShowWindow(SW_SHOW);
  // TRUE leaves the focus to the framework, which gives it to the first tab stop.
  return TRUE;
}

void CTinyDlg::OnA() { ++TheRecord().clicksOnA; }

void CTinyDlg::OnLButtonDown(UINT flags, CPoint point) {
  TheRecord().dialogTap = point;
  CDialog::OnLButtonDown(flags, point);
}

void CTinyDlg::OnKeyUp(UINT key, UINT repeat, UINT flags) {
  TheRecord().dialogKeyUp = key;
  CDialog::OnKeyUp(key, repeat, flags);
}

BOOL CTinyDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  TheRecord().dialogNotifyFrom = reinterpret_cast<NMHDR*>(lParam)->idFrom;
  return CDialog::OnNotify(wParam, lParam, result);
}

// ---- view ----

IMPLEMENT_DYNCREATE(CTinyView, CFormView)

BEGIN_MESSAGE_MAP(CTinyView, CFormView)
ON_WM_TIMER()
ON_WM_CTLCOLOR()
ON_BN_CLICKED(kOpenButton, OnOpen)
ON_COMMAND(kViewCommand, OnViewCommand)
END_MESSAGE_MAP()

CTinyView::CTinyView() : CFormView(kFormTemplate) { Note("view"); }

CTinyView::~CTinyView() { Note("~view"); }

void CTinyView::OnInitialUpdate() {
  CFormView::OnInitialUpdate();
  Note("OnInitialUpdate");
  // The brush is a member because OnCtlColor returns its handle, which is used for painting after
  // the handler has returned.
  m_labelBrush.CreateSolidBrush(kLabelBackground);
  SetTimer(1, 1000);
}

void CTinyView::OnDraw(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, kViewBackground);
}

void CTinyView::OnTimer(UINT_PTR id) {
  if (id == 1) ++TheRecord().ticks;
  CFormView::OnTimer(id);
}

HBRUSH CTinyView::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  HBRUSH brush = CFormView::OnCtlColor(dc, wnd, ctlColor);
  if (ctlColor == CTLCOLOR_STATIC && wnd->GetDlgCtrlID() == static_cast<int>(kLabel)) {
    // Otherwise the text would fill its own cells with the context's background colour over the
    // brush.
    dc->SetBkMode(TRANSPARENT);
    return m_labelBrush;
  }
  return brush;
}

void CTinyView::OnOpen() {
  CTinyDlg* dialog = new CTinyDlg(this);
  TheRecord().dialogResult = dialog->DoModal();
  // DoModal has destroyed the window by now, but the C++ object lives until the delete below, so
  // its members can still be asked whether they let go of their handles.
  TheRecord().buttonsDetachedAfterDialog = !dialog->m_buttonA.m_hWnd && !dialog->m_buttonB.m_hWnd;
  delete dialog;
}

void CTinyView::OnViewCommand() { ++TheRecord().viewCommands; }

// ---- application ----

BEGIN_MESSAGE_MAP(CTinyApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
END_MESSAGE_MAP()

BOOL CTinyApp::InitInstance() {
  // Comes first because creating the frame and the form looks up the string, menu and dialog
  // template by id.
  RegisterResources();
  SetRegistryKey(L"Local AppWizard-Generated Applications");
  // Leaves before the template is added, so a forced failure creates no windows; ExitInstance
  // still follows.
  if (TheRecord().failInitInstance) return FALSE;
  AddDocTemplate(new CSingleDocTemplate(kTemplate, RUNTIME_CLASS(CTinyDoc),
                                        RUNTIME_CLASS(CTinyFrame), RUNTIME_CLASS(CTinyView)));
  CCommandLineInfo info;
  ParseCommandLine(info);
  // With no arguments the command is "new file", which creates the document, frame and view and
  // sets m_pMainWnd; the two calls below depend on that.
  if (!ProcessShellCommand(info)) return FALSE;
  m_pMainWnd->ShowWindow(SW_SHOW);
  m_pMainWnd->UpdateWindow();
  return TRUE;
}

int CTinyApp::ExitInstance() {
  Note("ExitInstance");
  return CWinApp::ExitInstance();
}

void CTinyApp::OnAppAbout() { ++TheRecord().aboutCommands; }

// The CWinApp constructor makes this object the one AfxGetApp returns.
CTinyApp theApp;

}  // namespace tiny
