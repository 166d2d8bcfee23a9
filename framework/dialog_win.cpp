#include "framework/dialog.h"

#include "framework/app.h"
#include "framework/trace.h"

namespace {
// The dialog whose window is being made on this thread: its procedure binds the window to it
// at the first message, so the object sees the messages sent while the controls are created.
thread_local CDialog* t_pDialogInCreation = nullptr;
}  // namespace

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  if (!control.m_hWnd) control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd);
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {
  // Enter without a default button, Escape and the close box; a derived class may bind them
  // otherwise.
  BindCommand(IDOK, [this] { OnOK(); });
  BindCommand(IDCANCEL, [this] { OnCancel(); });
}

CDialog::~CDialog() {
  // A modeless dialog still open: take the window back first, so that no handler of the
  // already destroyed derived object runs while it goes.
  if (m_hWnd) ::DestroyWindow(UnsubclassWindow());
}

INT_PTR CALLBACK CDialog::StaticDlgProc(HWND hWnd, UINT msg, WPARAM, LPARAM lParam) {
  // As in the window procedure, an exception stops here rather than unwinding through the
  // dialog manager; FALSE leaves the message to the dialog manager's own processing (for
  // WM_INITDIALOG: the dialog still opens, and the system sets no focus in it).
  try {
    if (!FromHandlePermanent(hWnd) && t_pDialogInCreation && !t_pDialogInCreation->m_hWnd)
      t_pDialogInCreation->SubclassWindow(hWnd);
    if (msg == WM_INITDIALOG) {
      auto* dialog = reinterpret_cast<CDialog*>(lParam);
      if (dialog && dialog->m_hWnd == hWnd) return dialog->OnInitDialog();
    }
  } catch (...) {
    TraceCaughtException("a dialog procedure");
  }
  return FALSE;
}

BOOL CDialog::Create(HWND owner) {
  if (m_hWnd) return FALSE;
  CDialog* const outer = t_pDialogInCreation;
  t_pDialogInCreation = this;
  HWND hWnd = ::CreateDialogParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nIDTemplate), owner,
                                   &CDialog::StaticDlgProc, reinterpret_cast<LPARAM>(this));
  t_pDialogInCreation = outer;
  if (!hWnd) {
    if (m_hWnd) UnsubclassWindow();
    return FALSE;
  }
  return m_hWnd == hWnd;
}

HWND CDialog::OwnerForModal() const {
  HWND owner = nullptr;
  if (m_pParentWnd) {
    owner = m_pParentWnd->m_hWnd;
  } else if (CWnd* main = AfxGetMainWnd(); main && main != this) {
    owner = main->m_hWnd;
  }
  return owner ? ::GetAncestor(owner, GA_ROOT) : nullptr;
}

INT_PTR CDialog::DoModal() {
  HWND owner = OwnerForModal();
  const bool disableOwner = owner && ::IsWindowEnabled(owner);
  if (disableOwner) ::EnableWindow(owner, FALSE);

  m_bInModalLoop = true;
  m_bEndModalLoop = false;
  m_nModalResult = -1;
  if (Create(owner)) {
    // As the system's own modal dialog boxes do, show it even when its template does not
    // say WS_VISIBLE (the About box's does not).
    if (!IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
    MSG msg;
    while (!m_bEndModalLoop && m_hWnd) {
      const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
      if (got == 0) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the outer loop
        break;
      }
      if (got == -1) break;
      if (!WalkPreTranslateTree(m_hWnd, &msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
      }
    }
  }
  if (disableOwner) ::EnableWindow(owner, TRUE);
  if (m_hWnd) {
    if (owner && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
    DestroyWindow();
  }
  m_bInModalLoop = false;
  return m_nModalResult;
}

void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  if (m_bInModalLoop) {
    m_bEndModalLoop = true;
    if (m_hWnd) PostMessage(WM_NULL);  // wakes the loop
  } else if (m_hWnd) {
    ShowWindow(SW_HIDE);
  }
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx{this, saveAndValidate};
  DoDataExchange(&dx);
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  return ::IsDialogMessageA(m_hWnd, msg);
}
