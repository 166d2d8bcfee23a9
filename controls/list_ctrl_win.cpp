#include "controls/list_ctrl.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "controls/dpi_win.h"
#include "controls/list_text.h"
#include "core/ansi_win.h"
#include "core/handle_win.h"
#include "core/message.h"
#include "core/text.h"
#include "framework/app.h"
#include "framework/thread.h"
#include "framework/trace.h"
#include "resources/resource.h"

namespace {

// Colour cells are read as atol reads them: a 32-bit value, bits taken as they stand.
COLORREF ColorFromCell(const char* text) {
  int64_t value = ParseLeadingInt64(text);
  value = std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
  return static_cast<COLORREF>(static_cast<int32_t>(value));
}

template <typename F>
F LookUp(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Changes larger than this repaint the visible rows at once rather than row by row.
constexpr int kRedrawRowByRowLimit = 64;

constexpr UINT_PTR kRowSyncTimer = 0x5747;

// The arrow's colour in the sort bitmaps, RGB(74, 84, 94).
constexpr uint32_t kSortArrowColour = 0xFF4A545E;

}  // namespace

BOOL IsThemedHeader() {
  BOOL themed = FALSE;
  if (const CModule uxTheme{::LoadLibraryA("UxTheme.dll")}) {
    using ThemeQuery = BOOL(WINAPI*)();
    auto isAppThemed = LookUp<ThemeQuery>(uxTheme.get(), "IsAppThemed");
    auto isThemeActive = LookUp<ThemeQuery>(uxTheme.get(), "IsThemeActive");
    themed = isAppThemed && isThemeActive && isAppThemed() && isThemeActive();
  }
  if (!themed) return FALSE;
  BOOL version6 = FALSE;
  if (const CModule commonControls{::LoadLibraryA("comctl32.dll")}) {
    auto getVersion = LookUp<DLLGETVERSIONPROC>(commonControls.get(), "DllGetVersion");
    DLLVERSIONINFO info = {};
    info.cbSize = sizeof info;
    version6 = getVersion && SUCCEEDED(getVersion(&info)) && info.dwMajorVersion >= 6;
  }
  return version6;
}

CEnhancedListCtrl::CEnhancedListCtrl(TableShape shape) : m_table(shape) {
  std::fill(std::begin(m_nSortKind), std::end(m_nSortKind), SORT_NONE);
  std::fill(std::begin(m_nDesignWidth), std::end(m_nDesignWidth), -1);
  m_table.SetObserver(this);

  Bind<lvm::SetColumnWidth>(
      [this](int column, int width) { return OnSetColumnWidth(column, width); });
  BindReflectedNotify<NMLVCUSTOMDRAW>(
      NM_CUSTOMDRAW, [this](NMLVCUSTOMDRAW* draw, LRESULT* r) { OnCustomDraw(draw, r); });
  // The parent sees column clicks too.
  BindReflectedNotifyEx<NMLISTVIEW>(
      LVN_COLUMNCLICK, [this](NMLISTVIEW* click, LRESULT*) { return OnColumnClick(click); });
  for (UINT code : {HDN_BEGINTRACKA, HDN_BEGINTRACKW, HDN_DIVIDERDBLCLICKA, HDN_DIVIDERDBLCLICKW})
    BindNotifyEx<NMHEADERA>(
        0, code, [this](NMHEADERA* track, LRESULT* r) { return OnBeginTrack(track, r); });
  for (UINT code : {TTN_GETDISPINFOA, TTN_GETDISPINFOW})
    BindNotifyEx(kAnyId, code, [this](NMHDR* n, LRESULT* r) { return OnGetTipText(n, r); });
  // The rows live in the table: the list asks for what it shows.
  BindReflectedNotify<NMLVDISPINFOW>(
      LVN_GETDISPINFOW, [this](NMLVDISPINFOW* info, LRESULT*) { OnGetDispInfoW(info); });
  BindReflectedNotify<NMLVDISPINFOA>(
      LVN_GETDISPINFOA, [this](NMLVDISPINFOA* info, LRESULT*) { OnGetDispInfoA(info); });
  BindReflectedNotify<NMLVFINDITEMW>(
      LVN_ODFINDITEMW, [this](NMLVFINDITEMW* find, LRESULT* r) { OnFindItem(find, r); });
  Bind<wm::Timer>([this](UINT_PTR id) { OnTimer(id); });
  Bind<wm::Paint>([this] {
    Default();
    m_dwLastPaint = ::GetTickCount();
  });
}

CEnhancedListCtrl::~CEnhancedListCtrl() { m_table.SetObserver(nullptr); }

void CEnhancedListCtrl::SetFilter(std::shared_ptr<const std::vector<bool>> marks,
                                  HistoryTable::RowTest test, HistoryTable::ShownIds picked) {
  if (!marks && !m_table.Filtered()) return;
  m_nFollowedId = m_table.RowIdAt(GetSelectedRow());
  m_table.SetFilter(std::move(marks), std::move(test), std::move(picked));
}

void CEnhancedListCtrl::PreSubclassWindow() {
  m_nDpi = WindowDpi(m_hWnd);
  // Cells are UTF-8: the list takes its texts in UTF-16 to show every character.
  SendMessage(LVM_SETUNICODEFORMAT, TRUE);
  m_nShownCount = m_table.GetItemCount();
  SetItemCountEx(m_nShownCount, LVSICF_NOSCROLL);
}

void CEnhancedListCtrl::EnableRowColors() {
  if (m_bRowColors) return;
  m_bRowColors = 1;
  const int n = static_cast<int>(::SendMessageA(GetHeaderCtrl(), HDM_GETITEMCOUNT, 0, 0));
  m_nBackColorColumn = n;
  m_nTextColorColumn = n + 1;
  InsertColumn(n, "Back Color Code", LVCFMT_LEFT, 0);
  InsertColumn(n + 1, "Text Color Code", LVCFMT_LEFT, 0);
  m_table.EnableRowColors(true);
}

void CEnhancedListCtrl::LockColumnWidth(int column) {
  if (m_nLockedCount < kMaxLockedColumns) m_nLockedColumns[m_nLockedCount++] = column;
}

void CEnhancedListCtrl::SetColumnSortKind(int column, SortKind kind) {
  if (column >= 0 && column < kMaxSortColumns) m_nSortKind[column] = kind;
}

void CEnhancedListCtrl::SubclassHeader() {
  if (!m_header.m_bSubclassed && m_header.SubclassWindow(GetHeaderCtrl()))
    m_header.m_bSubclassed = 1;
}

void CEnhancedListCtrl::SetHeaderHeight(int height) {
  // Showing the list again makes it lay out its header anew, with the new height; a list that
  // is hidden (another view's) is laid out when it is shown.
  const bool shown = (GetStyle() & WS_VISIBLE) != 0;
  ShowWindow(SW_HIDE);
  m_header.m_nHeight = height;
  if (shown) ShowWindow(SW_SHOWNORMAL);
}

void CEnhancedListCtrl::SetDesignWidth(int column, int width) {
  if (column < 0 || column >= kMaxSortColumns) return;
  m_nDesignWidth[column] = width;
  // Setting a width, even the one it has, repaints the header (and under Wine each themed
  // header item is a dozen trips to the Wine server; on Windows only the repaint is left, still
  // work for nothing): the end of every load sets this one.
  const int scaled = ScaleForDpi(width, m_nDpi);
  if (GetColumnWidth(column) != scaled) SetColumnWidth(column, scaled);
}

void CEnhancedListCtrl::SetDpi(int dpi) {
  if (dpi <= 0 || dpi == m_nDpi) return;
  const int from = std::exchange(m_nDpi, dpi);
  const int columns = std::min<int>(
      kMaxSortColumns, static_cast<int>(::SendMessageA(GetHeaderCtrl(), HDM_GETITEMCOUNT, 0, 0)));
  for (int column = 0; column < columns; ++column) {
    if (IsColorColumn(column)) continue;
    const int width = GetColumnWidth(column);
    const int design = m_nDesignWidth[column];
    if (design >= 0 && width == ScaleForDpi(design, from))
      SetColumnWidth(column, ScaleForDpi(design, dpi));
    else if (width > 0) SetColumnWidth(column, RescaleForDpi(width, from, dpi));
  }
  if (m_nArrowColumn >= 0 && !m_pfnIsThemed()) ShowSortIndicator(m_nArrowColumn, m_bArrowAscending);
}

// The arrow bitmap of the unthemed header: the program's own at 96 DPI; at other DPIs the same
// arrow drawn at the device's pixels, on the face colour the bitmap's ground maps to.
HBITMAP CEnhancedListCtrl::LoadSortArrow(BOOL ascending) const {
  if (m_nDpi == kDesignDpi) {
    const UINT bitmapId = ascending ? IDB_SORT_ASCENDING : IDB_SORT_DESCENDING;
    return static_cast<HBITMAP>(::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(bitmapId),
                                             IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
  }
  const SortArrowShape shape = SortArrowAt(m_nDpi, ascending != FALSE);
  const COLORREF ground = ::GetSysColor(COLOR_3DFACE);
  const uint32_t face =
      0xFF000000u | GetRValue(ground) << 16 | GetGValue(ground) << 8 | GetBValue(ground);
  ArgbPicture picture{shape.size, shape.size,
                      std::vector<uint32_t>(static_cast<size_t>(shape.size) * shape.size, face)};
  for (const ArrowRow& row : shape.rows)
    for (int x = row.left; x < row.right; ++x)
      picture.pixels[static_cast<size_t>(row.y) * shape.size + x] = kSortArrowColour;
  return CreatePictureBitmap(picture);
}

void CEnhancedListCtrl::ShowSortIndicator(int column, BOOL ascending) {
  HWND header = GetHeaderCtrl();
  if (!header) return;
  m_nArrowColumn = column;
  m_bArrowAscending = ascending;
  auto count = [header] {
    return static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
  };
  auto getItem = [header](int i, HDITEMA& item) {
    ::SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  };
  auto setItem = [header](int i, HDITEMA& item) {
    ::SendMessageA(header, HDM_SETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  };

  if (m_pfnIsThemed()) {
    for (int i = 0; i < count(); ++i) {
      HDITEMA item = {};
      item.mask = HDI_FORMAT;
      getItem(i, item);
      item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
      if (i == column) item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
      setItem(i, item);
    }
    return;
  }

  for (int i = 0; i < count(); ++i) {
    HDITEMA item = {};
    item.mask = HDI_FORMAT | HDI_BITMAP;
    getItem(i, item);
    if ((item.fmt & HDF_BITMAP) && (item.fmt & HDF_BITMAP_ON_RIGHT)) {
      // The header frees no bitmap of its own: the one it showed goes here.
      const CBitmap shown(item.hbm);
      if (item.hbm == m_bmpSort.GetSafeHandle()) m_bmpSort.Detach();
      item.hbm = nullptr;
      item.fmt &= ~(HDF_BITMAP | HDF_BITMAP_ON_RIGHT);
      setItem(i, item);
    }
    if (i == column) {
      item.fmt |= HDF_BITMAP | HDF_BITMAP_ON_RIGHT;
      item.hbm = LoadSortArrow(ascending);
      if (item.hbm) {
        m_bmpSort.Detach();  // one still on a later column is freed when the loop gets there
        m_bmpSort.Attach(item.hbm);
      }
      setItem(i, item);
    }
  }
}

int CEnhancedListCtrl::GetSelectedRow() const {
  if (GetSelectedCount() == 0) return -1;
  // One row at most is selected: when the focused row is, it is the one.
  const int focused = GetNextItem(-1, LVNI_FOCUSED);
  if (focused >= 0 && (GetItemState(focused, LVIS_SELECTED) & LVIS_SELECTED)) return focused;
  return GetNextItem(-1, LVNI_SELECTED);
}

void CEnhancedListCtrl::AppendRows(HistoryRowBatch&& rows) {
  BeginAppend();
  m_table.AppendRows(std::move(rows));
  EndAppend();
}

void CEnhancedListCtrl::BeginAppend() { ++m_nAppendDepth; }

void CEnhancedListCtrl::EndAppend() {
  if (m_nAppendDepth == 0 || --m_nAppendDepth > 0 || !m_hWnd) return;
  // The first rows show at once, later ones by the timer. The system makes a timer's message
  // only once no posted message waits: rows still on their way are filed first, and when the
  // end of the load is among them, it tells the list view of them all once (ShowAllRows).
  if (m_nShownCount == 0) {
    SyncItemCount();
  } else if (!m_bSyncPending) {
    const DWORD waited = ::GetTickCount() - m_dwLastSync;
    const DWORD wait = waited < m_dwSyncGap ? m_dwSyncGap - waited : USER_TIMER_MINIMUM;
    m_bSyncPending = ::SetTimer(m_hWnd, kRowSyncTimer, wait, nullptr) != 0;
    if (!m_bSyncPending) SyncItemCount();
  }
}

void CEnhancedListCtrl::ShowAllRows() {
  if (m_nShownCount != m_table.GetItemCount()) SyncItemCount();
  if (m_bSyncPending && m_hWnd) ::KillTimer(m_hWnd, kRowSyncTimer);
  m_bSyncPending = false;
}

void CEnhancedListCtrl::SyncItemCount() {
  if (!m_hWnd) return;
  m_nShownCount = m_table.GetItemCount();
  m_dwLastSync = ::GetTickCount();
  SetItemCountEx(m_nShownCount, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  m_dwSyncGap = std::max(kRowSyncMs, 4 * (::GetTickCount() - m_dwLastSync));
}

void CEnhancedListCtrl::OnRowsAppended(int, int) {
  if (m_nAppendDepth == 0) SyncItemCount();
}

void CEnhancedListCtrl::OnRowsChanged(int first, int last) {
  if (!m_hWnd) return;
  // Rows the list has not been told of yet are drawn when it is.
  last = std::min(last, m_nShownCount - 1);
  if (first > last) return;
  if (last - first > kRedrawRowByRowLimit) Invalidate(FALSE);
  else RedrawItems(first, last);
}

void CEnhancedListCtrl::OnRowsReplaced() {
  if (!m_hWnd) return;
  // The list view's selection and focus stand on rows that have moved. Only the rows that hold
  // them are cleared: clearing every row (-1) makes Wine's list view visit each of them, which
  // is seconds at a million rows. Windows' list view was not measured; clearing the two rows
  // that hold them costs next to nothing on either, so the choice stands for both. Looking for
  // a selected row walks every row too (30 ms at three million under Wine), so it is looked
  // for only when there is one; the focused row the list view knows.
  for (const UINT which : {LVNI_SELECTED, LVNI_FOCUSED}) {
    if (which == LVNI_SELECTED && GetSelectedCount() == 0) continue;
    const int row = static_cast<int>(SendMessage(LVM_GETNEXTITEM, WPARAM(-1), which));
    if (row >= 0) SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
  }
  m_nShownCount = m_table.GetItemCount();
  SetItemCountEx(m_nShownCount, LVSICF_NOSCROLL);
  // The selection follows its row, or goes when the row is no longer shown.
  const int selected = m_table.ShownRowOf(std::exchange(m_nFollowedId, HistoryTable::kNoRowId));
  if (selected >= 0)
    SetItemState(selected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  Invalidate(FALSE);
}

void CEnhancedListCtrl::OnAllRowsDeleted() {
  // A sort still running was of rows that are gone.
  ++m_nSortGeneration;
  m_bSorting = false;
  m_nShownCount = 0;
  if (!m_hWnd) return;
  // A list of no items of its own is emptied by its count: deleting its items would make Wine's
  // list view visit every one of them (tens of milliseconds for millions of rows).
  SendMessage(LVM_SETITEMCOUNT, 0, 0);
  SendMessage(LVM_SETSELECTIONMARK, 0, -1);
}

bool CEnhancedListCtrl::IsColorColumn(int column) const {
  return m_bRowColors && (column == m_nBackColorColumn || column == m_nTextColorColumn);
}

bool CEnhancedListCtrl::IsLockedColumn(int column) const {
  return std::find(m_nLockedColumns, m_nLockedColumns + m_nLockedCount, column) !=
         m_nLockedColumns + m_nLockedCount;
}

// The colour columns stay hidden: no one can give them a width.
BOOL CEnhancedListCtrl::OnSetColumnWidth(int column, int) {
  if (IsColorColumn(column)) return FALSE;
  return static_cast<BOOL>(Default());
}

void CEnhancedListCtrl::OnTimer(UINT_PTR id) {
  if (id != kRowSyncTimer) {
    Default();
    return;
  }
  // The system makes a timer's message as soon as nothing else waits, which is often the moment
  // a paint of the list ends: both at once would keep the thread away from its messages for
  // their sum (a hundred milliseconds and more under Wine while a load's worker runs).
  const DWORD since_paint = ::GetTickCount() - m_dwLastPaint;
  if (m_bSyncPending && since_paint < kRowSyncAfterPaintMs &&
      ::SetTimer(m_hWnd, kRowSyncTimer, kRowSyncAfterPaintMs - since_paint, nullptr))
    return;
  ShowAllRows();
}

// Neither dragging nor double-clicking a divider changes a locked or colour column.
BOOL CEnhancedListCtrl::OnBeginTrack(NMHEADERA* track, LRESULT* result) {
  const int item = track->iItem;
  if (IsColorColumn(item) || IsLockedColumn(item) || IsHiddenMarkColumn(item)) {
    *result = 1;
    return TRUE;
  }
  return FALSE;
}

BOOL CEnhancedListCtrl::OnColumnClick(NMLISTVIEW* click) {
  const int column = click->iSubItem;
  if (column < 0 || column >= kMaxSortColumns || m_nSortKind[column] == SORT_NONE) return FALSE;

  SetFocus();
  SortRows(column, !m_bSortAscending);
  return FALSE;
}

void CEnhancedListCtrl::SortBy(int column, BOOL ascending) {
  if (column < 0 || column >= kMaxSortColumns || m_nSortKind[column] == SORT_NONE) return;
  SortRows(column, ascending);
}

void CEnhancedListCtrl::SortRows(int column, BOOL ascending) {
  m_bSortAscending = ascending != FALSE;
  const SortKind kind = static_cast<SortKind>(m_nSortKind[column]);
  const unsigned generation = ++m_nSortGeneration;
  // The snapshot is read on the worker while the table goes on changing.
  auto seen = std::make_shared<const HistoryTable::ColumnSnapshot>(m_table.SnapshotColumn(column));
  if (m_table.GetItemCount() > m_nSortInPlaceRows) {
    HWND list = m_hWnd;
    m_bSorting = BeginThread([list, seen, kind, ascending, generation, column] {
      std::shared_ptr<HistoryTable::RowOrder> order;
      std::string failure;
      try {
        order =
            std::make_shared<HistoryTable::RowOrder>(SortSnapshot(*seen, kind, ascending != FALSE));
      } catch (const std::bad_alloc&) {
        failure = std::string(kMsgSortOutOfMemory) + kMsgOutOfMemoryAdvice;
      } catch (...) {
        TraceCaughtException("a sort");
        failure = kMsgSortFailed;
      }
      PostTask<CEnhancedListCtrl>(
          list, [order, failure, generation, column, ascending](CEnhancedListCtrl& self) {
            // Two counters refuse a stale order, each in a case that the other cannot see. This
            // one is the list's: two clicks in a row start two sorts of the same rows, whose
            // orders the table cannot tell apart, and only the later click may land. The
            // table's order version refuses an order whose snapshot was taken before the rows
            // were reordered or emptied by any road (a sort in place, a load, Remove All): its
            // ids would land on rows it never saw.
            if (generation != self.m_nSortGeneration) return;
            self.m_bSorting = false;
            if (!order) {
              ShowMessage(failure, WG_MB_OK | WG_MB_ICONERROR);
              return;
            }
            self.ApplySortOrder(std::move(*order), column, ascending);
          });
      return UINT{0};
    });
    if (m_bSorting) return;
  }
  try {
    ApplySortOrder(SortSnapshot(*seen, kind, ascending != FALSE), column, ascending);
  } catch (const std::bad_alloc&) {
    ShowMessage(std::string(kMsgSortOutOfMemory) + kMsgOutOfMemoryAdvice,
                WG_MB_OK | WG_MB_ICONERROR);
  }
}

void CEnhancedListCtrl::ApplySortOrder(HistoryTable::RowOrder&& order, int column, BOOL ascending) {
  // The selection follows its row.
  const int selected = GetSelectedRow();
  const uint32_t selectedId = m_table.RowIdAt(selected);
  // The rows were put in another order meanwhile, or emptied: this sort is of the past.
  if (!m_table.Reorder(std::move(order))) return;
  const int moved = m_table.ShownRowOf(selectedId);
  if (selected >= 0 && moved >= 0 && moved != selected)
    SetItemState(moved, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ShowSortIndicator(column, ascending);
}

void CEnhancedListCtrl::OnCustomDraw(NMLVCUSTOMDRAW* draw, LRESULT* result) {
  const int row = static_cast<int>(draw->nmcd.dwItemSpec);
  *result = CDRF_DODEFAULT;
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; break;
    case CDDS_ITEMPREPAINT: {
      *result = CDRF_NOTIFYPOSTPAINT;
      if (!m_bRowColors) break;
      char text[512], back[512];
      m_table.GetItemText(row, m_nTextColorColumn, text, sizeof text);
      m_table.GetItemText(row, m_nBackColorColumn, back, sizeof back);
      if (text[0] && back[0]) {
        draw->clrText = ColorFromCell(text);
        draw->clrTextBk = ColorFromCell(back);
      }
      break;
    }
    case CDDS_ITEMPOSTPAINT: {
      // The selected row shows its icon untinted by the selection.
      HIMAGELIST images = GetImageList(LVSIL_SMALL);
      if (!images) break;
      LVITEMA item = {};
      item.mask = LVIF_IMAGE | LVIF_STATE;
      item.iItem = row;
      item.stateMask = LVIS_SELECTED;
      SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
      if (!(item.state & LVIS_SELECTED)) break;
      RECT icon;
      if (GetItemRect(row, &icon, LVIR_ICON)) {
        ImageList_Draw(images, item.iImage, draw->nmcd.hdc, icon.left, icon.top, ILD_TRANSPARENT);
        *result = CDRF_SKIPDEFAULT;
      }
      break;
    }
    default: break;
  }
}

BOOL CEnhancedListCtrl::OnGetTipText(NMHDR* header, LRESULT* result) {
  if (header->hwndFrom != GetToolTips() || m_strTipText.empty()) return FALSE;
  if (header->code == TTN_GETDISPINFOA) {
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(header);
    ::lstrcpynA(info->szText, m_strTipText.c_str(), static_cast<int>(std::size(info->szText)));
    info->lpszText = info->szText;
  } else {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    // Up to the text's first NUL, as the ANSI form copied above.
    const std::wstring wide = AnsiToWide(m_strTipText.c_str(), CP_THREAD_ACP);
    const size_t keep = std::min(wide.size(), std::size(info->szText) - 1);
    std::copy_n(wide.begin(), keep, info->szText);
    info->szText[keep] = L'\0';
    info->lpszText = info->szText;
  }
  *result = 0;
  return TRUE;
}

std::wstring CEnhancedListCtrl::ScreenText(int row, int column) const {
  const HistoryCell cell = m_table.CellText(row, column);
  std::u16string decoded;
  if (DecodeCellForScreen(cell, decoded)) return std::wstring(decoded.begin(), decoded.end());
  // Not UTF-8: the bytes as the system's code page reads them.
  return AnsiToWide(cell);
}

void CEnhancedListCtrl::OnGetDispInfoW(NMLVDISPINFOW* info) {
  LVITEMW& item = info->item;
  if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
    const std::wstring text = ScreenText(item.iItem, item.iSubItem);
    const size_t keep = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
    std::copy_n(text.begin(), keep, item.pszText);
    item.pszText[keep] = L'\0';
  }
  if ((item.mask & LVIF_IMAGE) && item.iSubItem == 0) item.iImage = RowImage(item.iItem);
}

// A live row shows the list's row icon; a recovered one, the second image, where there is one.
int CEnhancedListCtrl::RowImage(int row) const {
  return row >= 0 && row < m_table.GetItemCount() && m_table.GetRow(row).Recovered() ? 1 : 0;
}

void CEnhancedListCtrl::ShowMarkColumns(bool source, bool recovered) {
  const TableShape& shape = m_table.Shape();
  HWND header = GetHeaderCtrl();
  if (!header) return;
  auto count = [header] {
    return static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
  };
  m_bSourceShown = source;
  m_bRecoveredShown = recovered;
  if (!source && !recovered) {
    // Without marks the list is as it always was: the columns go.
    while (count() > shape.SourceColumn()) DeleteColumn(count() - 1);
    return;
  }
  if (count() == shape.SourceColumn()) {
    InsertColumn(shape.SourceColumn(), "Source", LVCFMT_LEFT, 0);
    InsertColumn(shape.RecoveredColumn(), "Recovered from", LVCFMT_LEFT, 0);
    SetColumnSortKind(shape.SourceColumn(), SORT_TEXT);
    SetColumnSortKind(shape.RecoveredColumn(), SORT_TEXT);
  }
  if (count() != shape.ColumnCount()) return;
  SetDesignWidth(shape.SourceColumn(), source ? kSourceColumnWidth : 0);
  SetDesignWidth(shape.RecoveredColumn(), recovered ? kRecoveredColumnWidth : 0);
}

bool CEnhancedListCtrl::IsHiddenMarkColumn(int column) const {
  const TableShape& shape = m_table.Shape();
  return (column == shape.SourceColumn() && !m_bSourceShown) ||
         (column == shape.RecoveredColumn() && !m_bRecoveredShown);
}

void CEnhancedListCtrl::OnGetDispInfoA(NMLVDISPINFOA* info) {
  LVITEMA& item = info->item;
  if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
    const std::wstring text = ScreenText(item.iItem, item.iSubItem);
    const int n = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()),
                                        item.pszText, item.cchTextMax - 1, nullptr, nullptr);
    item.pszText[n > 0 ? n : 0] = '\0';
  }
  if ((item.mask & LVIF_IMAGE) && item.iSubItem == 0) item.iImage = RowImage(item.iItem);
}

// Typing in the list jumps to the next row whose first column starts with what was typed.
void CEnhancedListCtrl::OnFindItem(NMLVFINDITEMW* find, LRESULT* result) {
  *result = -1;
  if (!(find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find->lvfi.psz) return;
  const std::wstring wanted = find->lvfi.psz;
  const bool partial = (find->lvfi.flags & LVFI_PARTIAL) != 0;
  const int count = m_table.GetItemCount();
  const int start = std::clamp(find->iStart, 0, count);
  const int span = (find->lvfi.flags & LVFI_WRAP) ? count : count - start;
  for (int k = 0; k < span; ++k) {
    const int row = (start + k) % count;
    const std::wstring text = ScreenText(row, 0);
    if (text.size() < wanted.size() || (!partial && text.size() != wanted.size())) continue;
    if (::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, text.c_str(),
                         static_cast<int>(wanted.size()), wanted.c_str(),
                         static_cast<int>(wanted.size())) == CSTR_EQUAL) {
      *result = row;
      return;
    }
  }
}
