// The history list: a report-view list that presents the history table (it holds no rows of its
// own), sorts on header clicks, draws each row in the colours of its colour cells, shows one
// tooltip text, keeps some columns from being resized and keeps its header at a fixed height.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/header_ctrl.h"
#include "framework/controls.h"
#include "framework/gdi.h"
#include "history/history_table.h"
#include "history/sort.h"

// A sort that ended on an exception (kMsgOutOfMemoryAdvice follows the first).
inline constexpr const char* kMsgSortOutOfMemory =
    "The list is too large to sort in the memory available.";
inline constexpr const char* kMsgSortFailed =
    "The list could not be sorted because of an unexpected error.";

// Whether the header can draw the system's own sort arrows: themes are on and version 6 of the
// common controls is loaded. Looked up at run time.
BOOL IsThemedHeader();

class CEnhancedListCtrl : public CListCtrl, private HistoryTableObserver {
 public:
  static constexpr int kMaxSortColumns = 50;
  static constexpr int kMaxLockedColumns = 10;

  // A list of the rows of a table of `shape` (the sites', unless said otherwise).
  explicit CEnhancedListCtrl(TableShape shape = kWebsitesShape);
  ~CEnhancedListCtrl() override;

  // The direction of the list's last sort. It flips at every sorting click whatever the
  // column, so it is the list's, not a column's; each list keeps its own.
  bool SortAscending() const { return m_bSortAscending; }
  // The direction the next sorting click turns away from.
  void SetSortAscending(bool ascending) { m_bSortAscending = ascending; }

  // Shows only the rows the filter marks (see HistoryTable::SetFilter); the selection follows
  // its row, or goes when the row is no longer shown.
  void SetFilter(std::shared_ptr<const std::vector<bool>> marks, HistoryTable::RowTest test,
                 HistoryTable::ShownIds picked = {});

  // The rows this list shows. Change them on the list's thread only.
  HistoryTable& Table() { return m_table; }
  const HistoryTable& Table() const { return m_table; }

  // Set-up, once, by the dialog.
  void EnableRowColors();
  void LockColumnWidth(int column);
  void SetColumnSortKind(int column, SortKind kind);
  void ShowSortIndicator(int column, BOOL ascending);
  void SubclassHeader();
  void SetHeaderHeight(int height);
  void SetTipText(const std::string& text) { m_strTipText = text; }

  // The columns of the rows' marks (see TableShape): shown after the colour columns when some
  // row has a source, or when recovered rows are shown; gone otherwise.
  static constexpr int kSourceColumnWidth = 150;
  static constexpr int kRecoveredColumnWidth = 230;
  void ShowMarkColumns(bool source, bool recovered);

  // A column's width as designed for 96 DPI, shown at the list's DPI.
  void SetDesignWidth(int column, int width);
  // The list at another DPI: a column still at its designed width takes that width at `dpi`;
  // one the user dragged keeps the size he gave it, scaled from the DPI it had to `dpi`. The
  // sort arrow is drawn anew at its size. (The header's height is its owner's to set.) A list
  // starts at its window's DPI.
  void SetDpi(int dpi);
  int GetDpi() const { return m_nDpi; }

  // Rows. A batch's rows reach the screen together. While batches keep coming the list view is
  // told of them at most every kRowSyncMs, or four times as long as telling it took last,
  // whichever is longer (telling it costs far more than filing a batch of rows, and more on a
  // slow display), and ShowAllRows tells it at once.
  static constexpr DWORD kRowSyncMs = 100;
  // A telling due when the list view has just painted waits this long after the paint, so
  // that the thread gets back to its messages between the two.
  static constexpr DWORD kRowSyncAfterPaintMs = 30;
  void AppendRows(HistoryRowBatch&& rows);
  void ShowAllRows();
  HistoryTable::Released DeleteAllItems() { return m_table.DeleteAllItems(); }
  int GetItemCount() const { return m_table.GetItemCount(); }
  std::string GetItemText(int row, int column) const { return m_table.GetItemText(row, column); }
  int GetItemText(int row, int column, char* buffer, int size) const {
    return m_table.GetItemText(row, column, buffer, size);
  }
  void SetDefaultRowColors(int row) { m_table.SetDefaultRowColors(row); }
  // The selected row, or -1. A list view may search its rows one by one for the selected one,
  // which takes a while at a million rows: the count and the focused row answer at once.
  int GetSelectedRow() const;

  // Sorting on a header click. Up to SortInPlaceLimit() rows are sorted at once on the list's
  // thread, which takes a few milliseconds; more are sorted on a worker from a copy of the
  // column's cells, and their order is put in place (with the arrow) when it is done, so the
  // list answers input meanwhile. Rows appended meanwhile stay at the end; a sort overtaken by
  // another click, or by the rows being emptied, is dropped.
  static constexpr int kSortInPlaceRows = 20000;
  void SetSortInPlaceLimit(int rows) { m_nSortInPlaceRows = rows; }
  int SortInPlaceLimit() const { return m_nSortInPlaceRows; }
  bool IsSorting() const { return m_bSorting; }
  // Sorts as a click on the column would that leaves it in the direction given.
  void SortBy(int column, BOOL ascending);

  // Tests choose which kind of sort arrow the header draws; null restores the run-time check.
  void SetThemeCheck(BOOL (*check)()) { m_pfnIsThemed = check ? check : &IsThemedHeader; }

  CHeaderCtrlEx m_header;
  int m_bRowColors = 0;
  int m_nBackColorColumn = -1;
  int m_nTextColorColumn = -1;
  int m_nSortKind[kMaxSortColumns];
  int m_nLockedColumns[kMaxLockedColumns] = {};
  int m_nLockedCount = 0;
  bool m_bSourceShown = false, m_bRecoveredShown = false;
  std::string m_strTipText;

 protected:
  void PreSubclassWindow() override;

 private:
  // Appends between the two reach the screen together.
  void BeginAppend();
  void EndAppend();

  // HistoryTableObserver
  void OnRowsAppended(int first, int count) override;
  void OnRowsChanged(int first, int last) override;
  void OnAllRowsDeleted() override;
  void OnRowsReplaced() override;

  BOOL OnSetColumnWidth(int column, int width);
  void OnCustomDraw(NMLVCUSTOMDRAW* draw, LRESULT* result);
  BOOL OnColumnClick(NMLISTVIEW* click);
  void SortRows(int column, BOOL ascending);
  // The ANSI and the Unicode notification alike: they differ only past the item's index.
  BOOL OnBeginTrack(NMHEADERA* track, LRESULT* result);
  // The tooltip asks in ANSI or in Unicode.
  BOOL OnGetTipText(NMHDR* header, LRESULT* result);
  void OnGetDispInfoW(NMLVDISPINFOW* info);
  void OnGetDispInfoA(NMLVDISPINFOA* info);
  void OnFindItem(NMLVFINDITEMW* find, LRESULT* result);
  void OnTimer(UINT_PTR id);

  bool IsColorColumn(int column) const;
  bool IsLockedColumn(int column) const;
  bool IsHiddenMarkColumn(int column) const;
  int RowImage(int row) const;
  std::wstring ScreenText(int row, int column) const;

  void SyncItemCount();
  HBITMAP LoadSortArrow(BOOL ascending) const;
  // Puts the rows in the order a sort found for them, the selection following its row.
  void ApplySortOrder(HistoryTable::RowOrder&& order, int column, BOOL ascending);

  HistoryTable m_table;
  int m_nAppendDepth = 0;
  int m_nShownCount = 0;  // rows the list view has been told of
  DWORD m_dwLastSync = 0;
  DWORD m_dwSyncGap = kRowSyncMs;  // the least time between two tellings while rows come
  DWORD m_dwLastPaint = 0;         // when the list view last finished painting
  bool m_bSyncPending = false;
  BOOL (*m_pfnIsThemed)() = &IsThemedHeader;
  CBitmap m_bmpSort;                    // the arrow the unthemed header shows now
  int m_nDesignWidth[kMaxSortColumns];  // -1 for a column without a designed width
  int m_nArrowColumn = -1;              // where ShowSortIndicator put the arrow last
  BOOL m_bArrowAscending = TRUE;
  int m_nDpi = 96;
  int m_nSortInPlaceRows = kSortInPlaceRows;
  bool m_bSorting = false;
  unsigned m_nSortGeneration = 0;  // the latest sort; results of earlier ones are dropped
  bool m_bSortAscending = true;
  uint32_t m_nFollowedId = HistoryTable::kNoRowId;  // the selected row's, while a filter changes
};
