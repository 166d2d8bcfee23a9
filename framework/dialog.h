// Dialogs made from a template of the program's resources: modal (DoModal, with our own modal
// loop so that PreTranslateMessage works) or modeless (Create), with control attachment
// through DoDataExchange.
#pragma once

#include "framework/wnd.h"

class CDialog;

// What DoDataExchange is given; this program only attaches controls.
struct CDataExchange {
  CDialog* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
};

// Attaches the dialog's control `id` to `control` (once; later exchanges leave it).
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Runs the dialog modally; gives the value passed to EndDialog, or -1 when the window could
  // not be made.
  virtual INT_PTR DoModal();
  // Makes the dialog modeless (visible when its template says so).
  BOOL Create(HWND owner = nullptr);
  void EndDialog(int result);
  int GetModalResult() const { return m_nModalResult; }

  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  // Dialog keys (Tab, Enter, Escape) of this dialog's windows.
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange*) {}
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }

  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;

 private:
  static INT_PTR CALLBACK StaticDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND OwnerForModal() const;

  bool m_bInModalLoop = false;
  bool m_bEndModalLoop = false;
  int m_nModalResult = -1;
};
