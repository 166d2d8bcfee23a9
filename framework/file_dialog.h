// The open and save dialogs. The filter takes the form "Text (*.txt)|*.txt|All (*.*)|*.*||".
// Every dialog goes through one function that tests replace to answer as a user would.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <string>

class CWnd;

// What a file dialog is asked, and what the user answered.
struct FileDialogRequest {
  bool open = true;
  std::string defaultExt;  // without the dot; empty for none
  std::string fileName;    // initial name; on IDOK the full path chosen
  DWORD flags = 0;         // OFN_* flags
  std::string filter;      // in the "|" form
  int filterIndex = 1;     // from 1; on IDOK the filter chosen
  HWND owner = nullptr;
};

// Shows the dialog (or answers for the user); gives IDOK or IDCANCEL.
using FileDialogHandler = std::function<INT_PTR(FileDialogRequest&)>;
// Installs the handler; an empty one restores the system dialogs. Gives the one it replaces.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

class CFileDialog {
 public:
  // Owned by `parent`, or by the application's main window when it is null. The Vista-style
  // dialog is used where the system has it.
  CFileDialog(BOOL openFileDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
              CWnd* parent = nullptr);

  INT_PTR DoModal();

  // After IDOK: the full path, the file name, the name without its last extension, and the
  // extension without its dot.
  std::string GetPathName() const { return m_strPath; }
  std::string GetFileName() const;
  std::string GetFileTitle() const;
  std::string GetFileExt() const;
  // nFilterIndex holds the filter chosen (from 1) after IDOK.
  OPENFILENAMEA& GetOFN() { return m_ofn; }

 private:
  FileDialogRequest m_request;
  OPENFILENAMEA m_ofn = {};
  std::string m_strPath;
  CWnd* m_pParentWnd;
};

// Splits the "|" form into the system's "name\0pattern\0...\0\0" form.
std::string FilterToSystemForm(const std::string& filter);
