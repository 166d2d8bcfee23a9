// The views of the history and what narrows them: the Websites and Visits views, the search
// box, the date range and the zone of the dates shown; and the window's layout as it is sized.
#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "app/main_dialog.h"
#include "core/path_win.h"
#include "framework/thread.h"
#include "history/sort.h"

namespace {

constexpr UINT_PTR kSearchTimer = 0x5749;
// The pause after the last key before the search is applied: typing a word runs one search.
constexpr UINT kSearchPauseMs = 250;
// Tables up to this many rows are filtered at once on the dialog's thread, which takes a few
// milliseconds; larger ones on a worker, so that typing never waits.
constexpr int kFilterInPlaceRows = 20000;

struct ColumnSpec {
  const char* heading;
  int width;
};
// The Visits view's columns, the site's visit count hidden, and the blank column after them.
constexpr ColumnSpec kVisitColumns[] = {{"Visit Time", 135},
                                        {"Website URL", 310},
                                        {"Website Title", 210},
                                        {"Failed", 48},
                                        {"POST", 42},
                                        {"Made Up", 58},
                                        {"Redirected From", 200},
                                        {"Redirected To", 200},
                                        {"Origin", 80},
                                        {"", 0},
                                        {"", 0}};
static_assert(std::size(kVisitColumns) == kVisitTextColumns + 1, "every text column and the blank");

// Where a control goes when the window grows: each edge of the control follows the edge of
// the window it names, or stays; a control that follows neither edge across is centred.
enum Anchor : unsigned {
  kLeft = 1,
  kRight = 2,
  kTop = 4,
  kBottom = 8,
  kCentre = 16,
};
struct Anchored {
  int id;
  unsigned anchor;
};
constexpr Anchored kAnchors[] = {
    {IDC_UPDATE_LINK, kLeft | kTop},
    {IDC_HELP_LINK, kRight | kTop},
    {IDC_ABOUT_LINK, kRight | kTop},
    {IDC_FILE_GROUP, kLeft | kRight | kTop},
    {IDC_FILE_LABEL, kLeft | kTop},
    {IDC_HISTORY_FILE, kLeft | kRight | kTop},
    {IDC_BROWSE, kRight | kTop},
    {IDC_SHOW_HISTORY, kCentre | kTop},
    {IDC_VIEW, kLeft | kTop},
    {IDC_SEARCH, kLeft | kRight | kTop},
    {IDC_INCLUDE_DELETED, kLeft | kTop},
    {IDC_BROWSE_FOLDER, kRight | kTop},
    {IDC_SOURCES_LIST, kLeft | kRight | kTop | kBottom},
    {IDC_CLEARED_LINE, kLeft | kRight | kTop},
    {IDC_SEARCH_COUNT, kRight | kTop},
    {IDC_DATE_FROM, kRight | kTop},
    {IDC_DATE_TO, kRight | kTop},
    {IDC_TIME_ZONE, kRight | kTop},
    {IDC_HISTORY_LIST, kLeft | kRight | kTop | kBottom},
    {IDC_VISITS_LIST, kLeft | kRight | kTop | kBottom},
    {IDC_REPORT, kLeft | kBottom},
    {IDC_DOWNLOAD_LINK, kLeft | kBottom},
    {IDC_REMOVE, kRight | kBottom},
    {IDC_REMOVE_ALL, kRight | kBottom},
};

// A count with its thousands set apart: "56,789".
std::string Grouped(int count) {
  std::string digits = std::to_string(count);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

int DayOf(const SYSTEMTIME& day) { return day.wYear * 10000 + day.wMonth * 100 + day.wDay; }

}  // namespace

void CVintrelDlg::InitViews() {
  m_comboView.AddString(kViewWebsites);
  m_comboView.AddString(kViewVisits);
  m_comboView.AddString(kViewSources);
  InitSourcesList();
  m_comboView.SetCurSel(kWebsitesView);
  m_comboTimeZone.AddString(kZoneLocal);
  m_comboTimeZone.AddString(kZoneUtc);
  m_comboTimeZone.SetCurSel(0);
  m_editSearch.SetCueBanner(kSearchCue);
  // Each picker is off until its box is ticked.
  m_dateFrom.SetDay(nullptr);
  m_dateTo.SetDay(nullptr);

  // The Visits view's list, set up as the sites' list is; its rows come newest first, so the
  // arrow stands on the time, pointing down, and the first click sorts from the oldest.
  m_listVisits.SetExtendedStyle(LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
  for (int column = 0; column < static_cast<int>(std::size(kVisitColumns)); ++column) {
    m_listVisits.InsertColumn(column, kVisitColumns[column].heading, LVCFMT_LEFT,
                              Scaled(kVisitColumns[column].width));
    m_listVisits.SetDesignWidth(column, kVisitColumns[column].width);
  }
  m_listVisits.LockColumnWidth(VCOL_SITE_VISITS);
  m_listVisits.LockColumnWidth(kVisitsShape.BlankColumn());
  m_listVisits.EnableRowColors();
  for (const ColumnSort& sort : kVisitColumnSorts)
    m_listVisits.SetColumnSortKind(sort.column, sort.kind);
  m_listVisits.SetSortAscending(false);
  m_listVisits.ShowSortIndicator(VCOL_TIME, FALSE);
  m_listVisits.SubclassHeader();
  m_listVisits.SetHeaderHeight(Scaled(kHeaderHeight));
  m_listVisits.m_header.SetFont(m_fontHeader, TRUE);
  m_listVisits.SetTipText(kListTipText);

  if (m_tipFilters.Create(this)) {
    m_tipFilters.AddWindowTool(&m_comboView, kTipView);
    m_tipFilters.AddWindowTool(&m_editSearch, kTipSearch);
    m_tipFilters.AddWindowTool(&m_dateFrom, kTipDateFrom);
    m_tipFilters.AddWindowTool(&m_dateTo, kTipDateTo);
    m_tipFilters.AddWindowTool(&m_comboTimeZone, kTipTimeZone);
    m_tipFilters.AddWindowTool(&m_checkIncludeDeleted, kTipIncludeDeleted);
  }
  ShowFilterCount();
}

CWnd& CVintrelDlg::ShownViewWindow() {
  if (m_nView == kSourcesView) return m_listSources;
  return ShownList();
}

void CVintrelDlg::OnViewChanged() {
  const int chosen = m_comboView.GetCurSel();
  const int view = chosen == kVisitsView || chosen == kSourcesView ? chosen : kWebsitesView;
  if (view == m_nView) return;
  const bool focused = ::GetFocus() == ShownViewWindow().m_hWnd;
  ShownViewWindow().ShowWindow(SW_HIDE);
  m_nView = view;
  if (view != kSourcesView && m_bFilterStale[view]) ApplyFilter(view);
  ShownViewWindow().ShowWindow(SW_SHOW);
  if (focused) ShownViewWindow().SetFocus();
  ShowFilterCount();
}

void CVintrelDlg::OnIncludeDeletedChanged() {
  ShowMarkColumns();
  FiltersChanged();
}

void CVintrelDlg::ShowMarkColumns() {
  const bool recovered = m_checkIncludeDeleted.GetCheck() == BST_CHECKED;
  for (int view : {kWebsitesView, kVisitsView}) {
    const HistoryTable& table = ListOf(view).Table();
    ListOf(view).ShowMarkColumns(table.RowsWithSource() > 0,
                                 recovered && table.RecoveredRows() > 0);
  }
}

void CVintrelDlg::OnSearchChanged() {
  // Shown once the typing pauses; each key puts the search off again. A large table's filter is
  // worked out meanwhile, so that the pause and the work overlap.
  m_bSearchPausing = ::SetTimer(m_hWnd, kSearchTimer, kSearchPauseMs, nullptr) != 0;
  FiltersChanged();
}

void CVintrelDlg::OnTimer(UINT_PTR id) {
  if (id != kSearchTimer) {
    Default();
    return;
  }
  EndSearchPause();
}

void CVintrelDlg::EndSearchPause() {
  ::KillTimer(m_hWnd, kSearchTimer);
  m_bSearchPausing = false;
  if (m_nHeldRequest != 0 && m_nHeldRequest == m_nFilterRequest) {
    // The latest filter was worked out during the pause: shown now, or as soon as it comes.
    if (std::function<void()> held = std::exchange(m_fnHeldResult, nullptr)) held();
    return;
  }
  FiltersChanged();
}

void CVintrelDlg::OnDateChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  FiltersChanged();
}

void CVintrelDlg::OnZoneChanged() {
  const bool utc = m_comboTimeZone.GetCurSel() == 1;
  if (utc == m_listHistory.Table().ShowsUtc()) return;
  for (int view : {kWebsitesView, kVisitsView}) ListOf(view).Table().ShowUtc(utc);
  ShowCleared();
  ShowInventory();
  // The days of the range are days of the zone shown.
  if (FilterOf(m_nView).from_day || FilterOf(m_nView).to_day) FiltersChanged();
}

RowFilter CVintrelDlg::FilterOf(int view) const {
  RowFilter filter;
  filter.search = m_editSearch.GetWindowTextUtf8();
  SYSTEMTIME day = {};
  if (m_dateFrom.GetDay(day)) filter.from_day = DayOf(day);
  if (m_dateTo.GetDay(day)) filter.to_day = DayOf(day);
  if (view == kVisitsView) {
    filter.url_column = VCOL_URL;
    filter.title_column = VCOL_TITLE;
    filter.date_column = VCOL_TIME;
    filter.recovered_column = VCOL_RECOVERED_FROM;
  }
  filter.hide_recovered =
      m_checkIncludeDeleted.GetCheck() != BST_CHECKED && ListOf(view).Table().RecoveredRows() > 0;
  return filter;
}

void CVintrelDlg::FiltersChanged() {
  m_bFilterStale[kWebsitesView] = m_bFilterStale[kVisitsView] = true;
  ApplyFilter(m_nView == kSourcesView ? kWebsitesView : m_nView);
}

void CVintrelDlg::ApplyFilter(int view) {
  CEnhancedListCtrl& list = ListOf(view);
  const RowFilter filter = FilterOf(view);
  const bool on_worker = filter.Narrows() && list.Table().RowCount() > kFilterInPlaceRows;
  // During the search's pause only a worker starts; the rest waits for the pause's end.
  if (m_bSearchPausing && !on_worker) return;
  m_bFilterStale[view] = false;
  if (m_nWorkedView >= 0 && m_nWorkedView != view) m_bFilterStale[m_nWorkedView] = true;
  m_nWorkedView = -1;
  const unsigned request = ++m_nFilterRequest;
  m_pLatestFilter->store(request, std::memory_order_relaxed);
  m_nHeldRequest = m_bSearchPausing ? request : 0;
  m_fnHeldResult = nullptr;
  if (!filter.Narrows()) {
    list.SetFilter(nullptr, {});
    ShowFilterCount();
    return;
  }
  // Rows appended later are tested as they come, with a test of their own.
  auto test = std::make_shared<RowFilterTest>(filter);
  HistoryTable::RowTest appended = [test](const HistoryTable::Row& row) {
    return test->Passes(row);
  };
  HistoryTable& table = list.Table();
  const auto urls =
      std::make_shared<const HistoryTable::ColumnSnapshot>(table.SnapshotColumn(filter.url_column));
  const auto titles = std::make_shared<const HistoryTable::ColumnSnapshot>(
      table.SnapshotColumn(filter.title_column));
  const auto dates = std::make_shared<const HistoryTable::ColumnSnapshot>(
      table.SnapshotColumn(filter.date_column));
  const auto places = filter.hide_recovered ? std::make_shared<const HistoryTable::ColumnSnapshot>(
                                                  table.SnapshotColumn(filter.recovered_column))
                                            : nullptr;
  if (on_worker) {
    const uint64_t generation = table.Generation();
    HWND hDlg = m_hWnd;
    const std::shared_ptr<const std::atomic<unsigned>> latest = m_pLatestFilter;
    const bool started = BeginThread([hDlg, view, request, generation, filter, urls, titles, dates,
                                      places, appended, latest] {
      // A later search, or a new load, overtakes this one: it stops, and nothing of it shows.
      const auto overtaken = [&latest, request] {
        return latest->load(std::memory_order_relaxed) != request;
      };
      std::vector<bool> marked = MarkRows(filter, *urls, *titles, *dates, places.get(), overtaken);
      if (overtaken()) return UINT{0};
      auto marks = std::make_shared<const std::vector<bool>>(std::move(marked));
      // The shown rows are picked here too: over millions of rows that walk would keep the
      // dialog from its messages.
      auto picked = std::make_shared<HistoryTable::ShownIds>(urls->PickShown(*marks));
      PostTask<CVintrelDlg>(
          hDlg, [view, request, generation, marks, picked, appended](CVintrelDlg& dlg) {
            CEnhancedListCtrl& target = dlg.ListOf(view);
            if (request != dlg.m_nFilterRequest || generation != target.Table().Generation())
              return;
            auto show = [&dlg, &target, generation, marks, picked, appended] {
              dlg.m_nHeldRequest = 0;
              dlg.m_nWorkedView = -1;
              if (generation != target.Table().Generation()) return;  // a load came meanwhile
              target.SetFilter(marks, appended, std::move(*picked));
              dlg.ShowFilterCount();
            };
            if (dlg.m_bSearchPausing) dlg.m_fnHeldResult = show;
            else show();
          });
      return UINT{0};
    });
    if (started) {
      m_nWorkedView = view;
      return;
    }
    m_nHeldRequest = 0;
  }
  list.SetFilter(std::make_shared<const std::vector<bool>>(
                     MarkRows(filter, *urls, *titles, *dates, places.get())),
                 appended);
  ShowFilterCount();
}

void CVintrelDlg::ShowFilterCount() {
  const HistoryTable& table = ShownList().Table();
  // Recovered rows count only while they are shown.
  const int total = table.RowCount() - (m_checkIncludeDeleted.GetCheck() == BST_CHECKED
                                            ? 0
                                            : static_cast<int>(table.RecoveredRows()));
  SetTextOnShading(
      m_staticSearchCount,
      total == 0 ? std::string() : Grouped(table.GetItemCount()) + " of " + Grouped(total));
}

void CVintrelDlg::SetTextOnShading(CWnd& text, const std::string& value) {
  if (value == text.GetWindowTextUtf8()) return;
  if (!text.IsWindowVisible()) {
    text.SetWindowTextUtf8(value);
    return;
  }
  // A static draws a new text at once, over the old one: it is set unseen (turning drawing back
  // on shows a window again, so only a shown one), and the shading and the text are drawn at the
  // window's next paint, with whatever else it paints.
  ::SendMessageA(text.m_hWnd, WM_SETREDRAW, FALSE, 0);
  text.SetWindowTextUtf8(value);
  ::SendMessageA(text.m_hWnd, WM_SETREDRAW, TRUE, 0);
  RepaintUnder(text);
}

void CVintrelDlg::RepaintUnder(CWnd& text) {
  RECT under = {};
  ::GetWindowRect(text.m_hWnd, &under);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&under), 2);
  ::RedrawWindow(m_hWnd, &under, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

BOOL CVintrelDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    // Ctrl+F goes to the search box from anywhere in the window.
    if (msg->wParam == 'F' && (::GetKeyState(VK_CONTROL) & 0x8000) &&
        !(::GetKeyState(VK_MENU) & 0x8000)) {
      m_editSearch.SetFocus();
      m_editSearch.SetSel(0, -1);
      return TRUE;
    }
    // Escape in a search box that holds text clears it; otherwise it ends the program.
    if (msg->wParam == VK_ESCAPE && msg->hwnd == m_editSearch.m_hWnd &&
        ::GetWindowTextLengthW(m_editSearch.m_hWnd) > 0) {
      m_editSearch.SetWindowText("");
      EndSearchPause();
      return TRUE;
    }
  }
  return CDialog::PreTranslateMessage(msg);
}

void CVintrelDlg::LayOutForSize(int cx, int cy) {
  const SIZE design = m_layout.DesignClientSize(m_nDpi);
  if (design.cx <= 0 || design.cy <= 0) return;
  const int dx = std::max(0, cx - static_cast<int>(design.cx));
  const int dy = std::max(0, cy - static_cast<int>(design.cy));
  // The cleared line, when it shows, takes the top of the lists' room.
  int below_line = 0;
  RECT line = {};
  if (m_staticCleared.m_hWnd && m_staticCleared.IsWindowVisible() &&
      m_layout.DesignRect(m_staticCleared.m_hWnd, m_nDpi, &line))
    below_line = line.bottom - line.top + Scaled(2);
  HDWP moves = ::BeginDeferWindowPos(static_cast<int>(std::size(kAnchors)));
  for (const Anchored& anchored : kAnchors) {
    HWND control = GetDlgItem(anchored.id);
    RECT r = {};
    if (!control || !m_layout.DesignRect(control, m_nDpi, &r)) continue;
    const unsigned a = anchored.anchor;
    if (a & kCentre) {
      ::OffsetRect(&r, dx / 2, 0);
    } else if (a & kRight) {
      if (!(a & kLeft)) r.left += dx;
      r.right += dx;
    }
    if (a & kBottom) {
      if (!(a & kTop)) r.top += dy;
      r.bottom += dy;
    }
    if (anchored.id == IDC_HISTORY_LIST || anchored.id == IDC_VISITS_LIST ||
        anchored.id == IDC_SOURCES_LIST)
      r.top += below_line;
    if (moves)
      moves = ::DeferWindowPos(moves, control, nullptr, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (moves) ::EndDeferWindowPos(moves);
}

void CVintrelDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
  Default();
  // The smallest size is the design's: nothing overlaps or is cut. The system would keep a
  // window that can be resized within the screen, but the design at a large DPI (or the
  // rectangle a change of DPI suggests) may be larger, as it may be for a window that cannot.
  if (m_sizeMinTrack.cx > 0) info->ptMinTrackSize = {m_sizeMinTrack.cx, m_sizeMinTrack.cy};
  if (m_bChangingDpi) {
    info->ptMaxTrackSize = {SHRT_MAX, SHRT_MAX};
  } else {
    info->ptMaxTrackSize.x = std::max(info->ptMaxTrackSize.x, info->ptMinTrackSize.x);
    info->ptMaxTrackSize.y = std::max(info->ptMaxTrackSize.y, info->ptMinTrackSize.y);
  }
}
