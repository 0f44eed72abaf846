/*
 * Makes a dialog's window from its template and attaches it to the C++ object, then runs a modal
 * loop on it or leaves it modeless. DoModal and Create both go through MakeWindow. WM_INITDIALOG
 * reaches OnInitDialog through the message map, and OnOK and OnCancel finish through EndDialog.
 */
#include "platform/framework/dialog.h"

#include "platform/framework/app.h"
#include "platform/framework/internal.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

HWND CDialog::MakeWindow(UINT templateId, CWnd* parent) {
  m_nIDTemplate = templateId;
  m_pParentWnd = parent;
  const krv::DialogTemplate* dialog = krv::FindDialogTemplate(templateId);
  // An unknown template, or an object that already has a window, gives null; DoModal reports that
  // as -1 and Create as FALSE.
  if (!dialog || m_hWnd) return nullptr;
  // Without a parent the dialog belongs to the main window, as the framework's dialogs do.
  CWnd* owner = parent ? parent : (AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr);
  bool attached = false;
  return krv::framework::CreateAttached(
      this,
      [&] {
        return CreateDialogIndirectParam(AfxGetInstanceHandle(), dialog,
                                         owner ? owner->m_hWnd : nullptr, nullptr, 0);
      },
      attached);
}

INT_PTR CDialog::DoModal() {
  HWND hwnd = MakeWindow(m_nIDTemplate, m_pParentWnd);
  return hwnd ? krv::ui::RunModalDialog(hwnd) : -1;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  return MakeWindow(templateId, parent) != nullptr;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // The members are filled before the dialog ends, while its controls still exist to be read.
  UpdateData(TRUE);
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }
