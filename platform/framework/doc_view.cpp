/*
 * Ties a document, its view and a frame window together. OpenDocumentFile makes the document, then
 * the frame, whose OnCreate makes the view and joins it to the document through the CCreateContext
 * passed as creation parameter; after that the document is initialised and the view updated and
 * shown. The template owns its documents, while views and frames delete themselves in
 * PostNcDestroy and so must live on the heap. Documents and views hold plain pointers to each
 * other, which their destructors undo. Commands go from the view to its document, then the frame,
 * then the application.
 */
#include "platform/framework/doc_view.h"

#include <algorithm>

#include "platform/core/resources.h"
#include "platform/framework/app.h"
#include "platform/framework/internal.h"
#include "platform/ui/runtime.h"
#include "platform/ui/shell.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CFormView, CView)
IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)

// ---- CDocument ----

CDocument::~CDocument() {
  // A view may outlive its document; with the pointer cleared, its destructor does not call
  // RemoveView on a deleted object.
  for (CView* view : m_views) view->m_pDocument = nullptr;
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::DeleteContents() {}

void CDocument::AddView(CView* view) {
  // A view is listed once however often it is added.
  if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CDocument::RemoveView(CView* view) { std::erase(m_views, view); }

BOOL CDocument::OnCmdMsg(UINT id, int code) { return CCmdTarget::OnCmdMsg(id, code); }

// ---- CView ----

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

void CView::AttachDocument(void* context) {
  auto* create = static_cast<CCreateContext*>(context);
  // A view made without a context, or with one that names no document, simply has none; the other
  // methods check m_pDocument before using it.
  if (!create || !create->m_pCurrentDoc) return;
  m_pDocument = create->m_pCurrentDoc;
  m_pDocument->AddView(this);
}

BOOL CView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                   CWnd* parent, UINT id, void* context) {
  // Comes before the window is made, so that handlers running during creation already find the
  // document.
  AttachDocument(context);
  return CWnd::Create(className, windowName, style, rect, parent, id, context);
}

void CView::OnInitialUpdate() { OnUpdate(nullptr); }

void CView::OnUpdate(CView*) { Invalidate(TRUE); }

BOOL CView::OnCmdMsg(UINT id, int code) {
  if (CWnd::OnCmdMsg(id, code)) return TRUE;
  return m_pDocument && m_pDocument->OnCmdMsg(id, code);
}

// The view ends with its window, so no pointer to it may be used after the window is destroyed.
void CView::PostNcDestroy() { delete this; }

void CView::OnPaint() {
  CPaintDC dc(this);
  OnDraw(&dc);
}

// ---- CFormView ----

BOOL CFormView::Create(LPCTSTR, LPCTSTR, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       void* context) {
  const krv::DialogTemplate* form = krv::FindDialogTemplate(m_nIDTemplate);
  if (!form || !parent) {
    PostNcDestroy();  // as after a window that failed: the view is gone
    return FALSE;
  }
  // The form is a child of its frame whatever the template says, and shows with it.
  krv::DialogTemplate child = *form;
  // Changes a copy, so the registered template keeps its own style. WS_POPUP must go because it
  // cannot be combined with WS_CHILD; WS_VISIBLE is added when the caller asks for it.
  child.style = (child.style & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD | (style & WS_VISIBLE);
  AttachDocument(context);
  bool attached = false;
  HWND hwnd = krv::framework::CreateAttached(
      this,
      [&] {
        return CreateDialogIndirectParam(AfxGetInstanceHandle(), &child, parent->m_hWnd, nullptr,
                                         0);
      },
      attached);
  if (!hwnd) {
    // Once attached, the failed window has already run PostNcDestroy and deleted the view, so
    // calling it again would delete it twice. Either way the object is gone here, and no member
    // may be touched before returning.
    if (!attached) PostNcDestroy();
    return FALSE;
  }
  // The frame looks its pane up by child id in RecalcLayout, so the form has to be given the
  // caller's id.
  SetDlgCtrlID(static_cast<int>(id));
  MoveWindow(&rect, FALSE);
  return TRUE;
}

void CFormView::OnInitialUpdate() {
  UpdateData(FALSE);
  CView::OnInitialUpdate();
}

void CFormView::OnDraw(CDC*) {}

// ---- CCommandBar ----

BOOL CCommandBar::Create(CWnd* parent, DWORD /*style*/, UINT id) {
  if (!parent || m_hWnd) return FALSE;
  HWND bar = CommandBar_Create(AfxGetInstanceHandle(), parent->m_hWnd, static_cast<int>(id));
  if (!bar || !Attach(bar)) return FALSE;
  // The bar lies along the bottom of the screen on the handheld, whatever it is asked for.
  if (auto* frame = dynamic_cast<CFrameWnd*>(parent)) frame->RecalcLayout();
  return TRUE;
}

BOOL CCommandBar::InsertMenuBar(UINT menuId, int button) {
  return CommandBar_InsertMenubar(m_hWnd, AfxGetInstanceHandle(), static_cast<WORD>(menuId),
                                  static_cast<WORD>(button));
}

BOOL CCommandBar::AddAdornments(DWORD flags) { return CommandBar_AddAdornments(m_hWnd, flags, 0); }

BOOL CCommandBar::SetToolTips(UINT count, LPTSTR* tips) {
  return CommandBar_AddToolTips(m_hWnd, count, tips);
}

// ---- CFrameWnd ----

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
END_MESSAGE_MAP()

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
  m_nIDResource = resourceId;
  CString title;
  if (context && context->m_pNewDocTemplate) {
    // The title comes from the template's string resource, and from the application's name when
    // that field is missing or empty.
    context->m_pNewDocTemplate->GetDocString(title, CDocTemplate::windowTitle);
  }
  if (title.IsEmpty() && AfxGetApp()) title = AfxGetApp()->m_pszAppName;
  // FWS_ADDTOTITLE is a framework flag, not a window style, so it is masked out. The context
  // travels as the creation parameter and comes back in OnCreate as lpCreateParams.
  return CreateEx(0, nullptr, title, style & ~FWS_ADDTOTITLE, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                  parent ? parent->m_hWnd : nullptr, nullptr, context);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) { return CWnd::PreCreateWindow(cs); }

int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
  if (Default() == -1) return -1;
  auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
  // Returning -1 from WM_CREATE makes the whole window creation fail, so a frame whose view cannot
  // be made does not come into being.
  if (!OnCreateClient(cs, context)) return -1;
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
  // A frame without a view class is valid and counts as success.
  if (!context || !context->m_pNewViewClass) return TRUE;
  return CreateView(context) != nullptr;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
  CObject* made = context->m_pNewViewClass->CreateObject();
  // The class is known only at run time, so an object that is not a view is deleted and reported
  // as a failure; deleting null is harmless when nothing was made.
  auto* view = dynamic_cast<CView*>(made);
  if (!view) {
    delete made;
    return nullptr;
  }
  RECT client{};
  GetClientRect(&client);
  // On failure the view has deleted itself (PostNcDestroy) if a window was made at all.
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, this, id, context)) {
    return nullptr;
  }
  // The first view made becomes the active one, and later views do not replace it.
  if (!m_pViewActive) m_pViewActive = view;
  return view;
}

// Places the bar first, because the pane gets what is left. In a client area 300 high, a visible
// bar of height h starts at 300 - h and the pane fills the rows above it; with the bar hidden or
// absent the pane gets all 300.
void CFrameWnd::RecalcLayout() {
  RECT client{};
  GetClientRect(&client);
  LONG bottom = client.bottom;
  if (CWnd* bar = GetDlgItem(AFX_IDW_TOOLBAR); bar && (bar->GetStyle() & WS_VISIBLE)) {
    bottom -= krv::ui::kCommandBarHeight;
    bar->MoveWindow(0, bottom, client.right, krv::ui::kCommandBarHeight, TRUE);
  }
  if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST)) {
    pane->MoveWindow(0, 0, client.right, bottom, TRUE);
  }
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL makeVisible) {
  // The view loads its data before the frame is shown, so the first painting already has it.
  if (m_pViewActive) m_pViewActive->OnInitialUpdate();
  if (!m_hWnd) return;
  RecalcLayout();
  if (makeVisible) {
    ShowWindow(SW_SHOW);
    UpdateWindow();
  }
}

CDocument* CFrameWnd::GetActiveDocument() const {
  return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code) {
  if (m_pViewActive && m_pViewActive->OnCmdMsg(id, code)) return TRUE;
  if (CWnd::OnCmdMsg(id, code)) return TRUE;
  return AfxGetApp() && AfxGetApp()->OnCmdMsg(id, code);
}

void CFrameWnd::OnSize(UINT, int, int) { RecalcLayout(); }

void CFrameWnd::OnClose() { DestroyWindow(); }

void CFrameWnd::PostNcDestroy() { delete this; }

// ---- templates ----

CDocTemplate::CDocTemplate(UINT resourceId, const CRuntimeClass* docClass,
                           const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
    : m_nIDResource(resourceId),
      m_pDocClass(docClass),
      m_pFrameClass(frameClass),
      m_pViewClass(viewClass) {}

CDocTemplate::~CDocTemplate() = default;

// The resource holds several fields separated by line breaks, counted from 0: in
// "Editor\nNote\nText", index 1 gives "Note". A field that is empty gives FALSE just like one that
// is missing.
BOOL CDocTemplate::GetDocString(CString& field, DocStringIndex index) const {
  std::wstring all = krv::LoadStringResource(m_nIDResource);
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = all.find(L'\n', start);
    if (start == std::wstring::npos) {
      field.Empty();
      return FALSE;
    }
    ++start;
  }
  // For the last field find returns npos; npos - start is still larger than what remains, so
  // substr runs to the end.
  field = CString(all.substr(start, all.find(L'\n', start) - start));
  return !field.IsEmpty();
}

CDocument* CDocTemplate::CreateNewDocument() {
  CObject* made = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
  auto* document = dynamic_cast<CDocument*>(made);
  if (!document) {
    delete made;
    return nullptr;
  }
  document->m_pDocTemplate = this;
  // From here on the template owns the document, and erasing this entry deletes it.
  m_documents.emplace_back(document);
  return document;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* document) {
  CObject* made = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
  auto* frame = dynamic_cast<CFrameWnd*>(made);
  if (!frame) {
    delete made;
    return nullptr;
  }
  // The context lives on the stack for this call only. That is enough because the view is created
  // inside LoadFrame, but a view must copy what it needs and not keep the pointer.
  CCreateContext context{m_pViewClass, document, this};
  // A frame that fails has deleted itself (PostNcDestroy).
  return frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)
             ? frame
             : nullptr;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL makeVisible) {
  // Only new documents are made, and only one at a time: a path, or a document still held, gives
  // null.
  if (path || !m_documents.empty()) return nullptr;
  CDocument* document = CreateNewDocument();
  if (!document) return nullptr;
  auto forget = [&] { std::erase_if(m_documents, [&](auto& d) { return d.get() == document; }); };
  CFrameWnd* frame = CreateNewFrame(document);
  if (!frame) {
    forget();
    return nullptr;
  }
  CWinApp* app = AfxGetApp();
  // Set before OnNewDocument, so a dialog opened there without a parent already finds the main
  // window as its owner. A main window chosen earlier is kept.
  if (app && !app->m_pMainWnd) app->m_pMainWnd = frame;
  CString title;
  // The document name is preferred and the window title is the fallback; with neither, SetTitle is
  // not called.
  if (GetDocString(title, docName) || GetDocString(title, windowTitle)) document->SetTitle(title);
  if (!document->OnNewDocument()) {
    // The frame goes first and takes its view with it, while the document they refer to still
    // exists. It deletes itself, so only the document is left for forget to remove.
    frame->DestroyWindow();
    forget();
    return nullptr;
  }
  frame->InitialUpdateFrame(document, makeVisible);
  return document;
}
