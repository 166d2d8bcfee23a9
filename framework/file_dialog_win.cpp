/*
 * Asks the user for a file name through an installed handler or, without one, through the system's
 * dialogs. DoModal hands over a copy of its request; whoever answers writes the chosen path and
 * filter into that copy, and they are kept only on IDOK. The COM dialog is tried first, and its
 * result -1, meaning that it could not be created, leads to the classic one. Text is UTF-8 on this
 * side and wide on the system's.
 */
#include "framework/file_dialog.h"

#include <shobjidl.h>

#include <mutex>
#include <utility>
#include <vector>

#include "core/handle_win.h"
#include "core/path_win.h"
#include "framework/app.h"
#include "framework/wnd.h"

namespace {

// Guards g_handler, and is held just long enough to swap or copy it, not while a dialog is open.
std::mutex g_handlerMutex;
FileDialogHandler g_handler;

// Gives names and patterns in turn, always an even number of parts. "Text|*.txt|All|*.*||" gives
// four: after the last pattern the next bar is found at `start` itself, which ends the loop.
std::vector<std::string> SplitFilter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < filter.size()) {
    const size_t bar = filter.find('|', start);
    const size_t end = bar == std::string::npos ? filter.size() : bar;
    if (end == start) break;  // "||" ends the filter
    parts.push_back(filter.substr(start, end - start));
    start = end + 1;
  }
  // A name without a pattern is dropped, so "Text|*.txt|All" keeps its first two parts.
  if (parts.size() % 2) parts.pop_back();
  return parts;
}

// Holds one COM reference and releases it at the end of the scope. Taking its address does not
// release what it holds, so fill it once, while empty, and do not copy it, or the reference would
// be released twice.
template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

// The Vista-style dialog. Gives -1 when the system has none.
INT_PTR ShowVistaDialog(FileDialogRequest& request) {
  // This fails when the thread already uses another COM threading model; the dialog is still tried
  // then, but that failed call must not be balanced below.
  const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  INT_PTR result = -1;
  {
    // The inner block makes the interfaces go before CoUninitialize is called.
    ComPtr<IFileDialog> dialog;
    const HRESULT created =
        request.open ? ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IFileDialog, reinterpret_cast<void**>(&dialog))
                     : ::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IFileDialog, reinterpret_cast<void**>(&dialog));
    if (SUCCEEDED(created)) {
      const std::vector<std::string> parts = SplitFilter(request.filter);
      std::vector<std::wstring> wide;
      wide.reserve(parts.size());
      for (const std::string& part : parts) wide.push_back(Utf8ToWide(part));
      // These entries point into the strings of `wide`, which is therefore complete before the
      // first pointer is taken and must outlive the SetFileTypes call.
      std::vector<COMDLG_FILTERSPEC> file_types;
      for (size_t i = 0; i + 1 < wide.size(); i += 2)
        file_types.push_back({wide[i].c_str(), wide[i + 1].c_str()});
      if (!file_types.empty()) {
        dialog->SetFileTypes(static_cast<UINT>(file_types.size()), file_types.data());
        dialog->SetFileTypeIndex(
            static_cast<UINT>(request.filterIndex > 0 ? request.filterIndex : 1));
      }
      FILEOPENDIALOGOPTIONS options = 0;
      dialog->GetOptions(&options);
      options |= FOS_FORCEFILESYSTEM;
      // The system presets some of these options, so they are cleared first and the request's
      // flags alone decide. FOS_FORCEFILESYSTEM keeps the choice to items that have a file system
      // path, which is asked for below.
      options &= ~(FOS_OVERWRITEPROMPT | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
      if (request.flags & OFN_OVERWRITEPROMPT) options |= FOS_OVERWRITEPROMPT;
      if (request.flags & OFN_FILEMUSTEXIST) options |= FOS_FILEMUSTEXIST;
      if (request.flags & OFN_PATHMUSTEXIST) options |= FOS_PATHMUSTEXIST;
      if (request.flags & OFN_NOCHANGEDIR) options |= FOS_NOCHANGEDIR;
      dialog->SetOptions(options);
      if (!request.defaultExt.empty())
        dialog->SetDefaultExtension(Utf8ToWide(request.defaultExt).c_str());
      if (!request.fileName.empty()) dialog->SetFileName(Utf8ToWide(request.fileName).c_str());

      // Once the dialog exists, a failure counts as a cancel; leaving -1 here would open the
      // classic dialog after the user had closed this one.
      result = IDCANCEL;
      if (SUCCEEDED(dialog->Show(request.owner))) {
        ComPtr<IShellItem> item;
        wchar_t* raw = nullptr;
        const bool named = SUCCEEDED(dialog->GetResult(&item)) &&
                           SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &raw));
        const CTaskMemory<wchar_t> path(raw);
        if (named && path) {
          request.fileName = WideToUtf8(path.get());
          UINT index = 1;
          if (SUCCEEDED(dialog->GetFileTypeIndex(&index)))
            request.filterIndex = static_cast<int>(index);
          result = request.fileName.empty() ? IDCANCEL : IDOK;
        }
      }
    }
  }
  // S_FALSE, for COM already initialized on this thread, is a success too and needs its own
  // CoUninitialize.
  if (SUCCEEDED(init)) ::CoUninitialize();
  return result;
}

// The older dialog, where the system has no Vista-style one.
INT_PTR ShowClassicDialog(FileDialogRequest& request) {
  const std::wstring filter = Utf8ToWide(FilterToSystemForm(request.filter));
  const std::wstring defaultExt = Utf8ToWide(request.defaultExt);
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring name = Utf8ToWide(request.fileName);
  // `copy` writes no terminator; stopping one short of the zero-filled buffer's size, at 32767
  // characters, leaves one in place.
  name.copy(file.data(), file.size() - 1);
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = request.owner;
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(request.filterIndex);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
  ofn.Flags = request.flags | OFN_EXPLORER;
  const BOOL ok = request.open ? ::GetOpenFileNameW(&ofn) : ::GetSaveFileNameW(&ofn);
  // A cancel and an error both end here, with the request unchanged.
  if (!ok) return IDCANCEL;
  request.fileName = WideToUtf8(file.data());
  request.filterIndex = static_cast<int>(ofn.nFilterIndex);
  return IDOK;
}

INT_PTR ShowSystemDialog(FileDialogRequest& request) {
  const INT_PTR result = ShowVistaDialog(request);
  return result == -1 ? ShowClassicDialog(request) : result;
}

}  // namespace

// "Text|*.txt||" becomes "Text\0*.txt\0\0"; a filter without a complete pair gives an empty
// string, with no terminators.
std::string FilterToSystemForm(const std::string& filter) {
  std::string form;
  for (const std::string& part : SplitFilter(filter)) {
    form += part;
    form += '\0';
  }
  if (!form.empty()) form += '\0';
  return form;
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
  std::lock_guard<std::mutex> lock(g_handlerMutex);
  return std::exchange(g_handler, std::move(handler));
}

// Null strings become empty ones. Of m_ofn, DoModal reads back just nFilterIndex, so changing its
// other fields through GetOFN does not affect the dialog.
CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExt, const char* fileName,
                         DWORD flags, const char* filter, CWnd* parent)
    : m_pParentWnd(parent) {
  m_request.open = openFileDialog != FALSE;
  m_request.defaultExt = defaultExt ? defaultExt : "";
  m_request.fileName = fileName ? fileName : "";
  m_request.flags = flags;
  m_request.filter = filter ? filter : "";
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.Flags = flags;
  m_ofn.nFilterIndex = 1;
}

INT_PTR CFileDialog::DoModal() {
  CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  m_request.owner = owner ? owner->m_hWnd : nullptr;
  m_request.filterIndex = static_cast<int>(m_ofn.nFilterIndex);
  FileDialogHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    // The handler is copied so that it runs without the lock; it may then call
    // SetFileDialogHandler itself without a deadlock.
    handler = g_handler;
  }
  // Working on a copy lets a second DoModal start from the original file name, though the filter
  // chosen last carries over through m_ofn.
  FileDialogRequest request = m_request;
  const INT_PTR result = handler ? handler(request) : ShowSystemDialog(request);
  if (result == IDOK) {
    m_strPath = request.fileName;
    m_ofn.nFilterIndex = static_cast<DWORD>(request.filterIndex);
  }
  return result;
}

std::string CFileDialog::GetFileName() const {
  const size_t slash = m_strPath.find_last_of("\\/");
  return slash == std::string::npos ? m_strPath : m_strPath.substr(slash + 1);
}

// Searching the bare name keeps dots in folder names out of it. "C:\a.b\x.tar.gz" has the title
// "x.tar" and the extension "gz".
std::string CFileDialog::GetFileTitle() const {
  const std::string name = GetFileName();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CFileDialog::GetFileExt() const {
  const std::string name = GetFileName();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}
