// Documents, views, frames and the single-document template that makes them.
//
// Opening a new document (CWinApp::OnFileNew through ProcessShellCommand) makes, in order: the
// document (from its run-time class), the frame and, from the frame's OnCreate, the view; then
// OnNewDocument; then the view's OnInitialUpdate; then the frame is shown.
//
// On this screen the frame fills the work area below the navigation bar; its command bar lies
// along its bottom (whatever alignment it is created with) and the view fills the rest, so a
// form view is 240 x 268 pixels.
#pragma once

#include <memory>
#include <vector>

#include "platform/framework/controls.h"

class CDocTemplate;
class CDocument;
class CFrameWnd;
class CView;

inline constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
inline constexpr DWORD CBRS_TOP = 0x00001000;
inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

// What the template hands the frame while it is made.
struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
};

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)

 public:
  CDocument() = default;
  ~CDocument() override;

  virtual BOOL OnNewDocument();
  virtual void DeleteContents();
  void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
  BOOL IsModified() const { return m_bModified; }
  void SetTitle(LPCTSTR title) { m_strTitle = title; }
  const CString& GetTitle() const { return m_strTitle; }
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

  void AddView(CView* view);
  void RemoveView(CView* view);

  // Routes commands to the document after the view that got them.
  BOOL OnCmdMsg(UINT id, int code) override;

 private:
  friend class CDocTemplate;
  CDocTemplate* m_pDocTemplate = nullptr;
  CString m_strTitle;
  BOOL m_bModified = FALSE;
  std::vector<CView*> m_views;
};

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)

 public:
  ~CView() override;
  CDocument* GetDocument() const { return m_pDocument; }

  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
              UINT id, void* context) override;
  // Called once the document is ready, before the frame first shows.
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView* sender);
  virtual void OnDraw(CDC* dc) = 0;

  BOOL OnCmdMsg(UINT id, int code) override;

 protected:
  CView() = default;
  void PostNcDestroy() override;  // a view deletes itself with its window
  void AttachDocument(void* context);

  DECLARE_MESSAGE_MAP()
  afx_msg void OnPaint();

  CDocument* m_pDocument = nullptr;

 private:
  friend class CDocument;
};

// A view made from a dialog template: its controls, data exchange and message map as a dialog.
class CFormView : public CView {
  DECLARE_DYNAMIC(CFormView)

 public:
  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
              UINT id, void* context) override;
  // Exchanges the data into the controls, then the view's default update.
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;

 protected:
  explicit CFormView(UINT templateId) : m_nIDTemplate(templateId) {}
  UINT m_nIDTemplate;
};

// The handheld's command bar as the frame keeps it: a menu bar made from a menu resource.
class CCommandBar : public CWnd {
 public:
  using CWnd::Create;
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP,
              UINT id = AFX_IDW_TOOLBAR);
  BOOL InsertMenuBar(UINT menuId, int button = 0);
  BOOL AddAdornments(DWORD flags = 0);
  BOOL SetToolTips(UINT count, LPTSTR* tips);
};

class CFrameWnd : public CWnd {
  DECLARE_DYNAMIC(CFrameWnd)

 public:
  // Makes the frame window (and through OnCreate its view); the caption is the template
  // string's first field, or the application's name.
  virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* parent = nullptr, CCreateContext* context = nullptr);
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  // Lays the command bar along the bottom and the view over the rest.
  virtual void RecalcLayout();
  virtual void InitialUpdateFrame(CDocument* document, BOOL makeVisible);
  CView* GetActiveView() const { return m_pViewActive; }
  CDocument* GetActiveDocument() const;

  // Commands go to the active view (and its document), then the frame, then the application.
  BOOL OnCmdMsg(UINT id, int code) override;

 protected:
  CFrameWnd() = default;
  virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
  CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
  void PostNcDestroy() override;  // a frame deletes itself with its window

  DECLARE_MESSAGE_MAP()
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg void OnClose();

  CView* m_pViewActive = nullptr;
  UINT m_nIDResource = 0;
};

class CDocTemplate : public CCmdTarget {
 public:
  enum DocStringIndex {
    windowTitle,
    docName,
    fileNewName,
    filterName,
    filterExt,
    regFileTypeId,
    regFileTypeName,
  };
  ~CDocTemplate() override;
  // A field of the template's string resource ("\n"-separated).
  BOOL GetDocString(CString& field, DocStringIndex index) const;
  virtual CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) = 0;
  UINT ResourceId() const { return m_nIDResource; }

 protected:
  CDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
               const CRuntimeClass* viewClass);
  CDocument* CreateNewDocument();
  CFrameWnd* CreateNewFrame(CDocument* document);

  UINT m_nIDResource;
  const CRuntimeClass* m_pDocClass;
  const CRuntimeClass* m_pFrameClass;
  const CRuntimeClass* m_pViewClass;
  std::vector<std::unique_ptr<CDocument>> m_documents;
};

class CSingleDocTemplate : public CDocTemplate {
 public:
  CSingleDocTemplate(UINT resourceId, const CRuntimeClass* docClass,
                     const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
      : CDocTemplate(resourceId, docClass, frameClass, viewClass) {}
  // Only a new document is ever opened here (`path` null); null when any step fails.
  CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) override;
};
