// The history list inside the main dialog under Wine: sorting, colours, custom draw, column
// widths, the header, tooltips and what the screen shows of a cell.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/list_ctrl.h"
#include "tests/app/app_test_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class ListTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    OpenDialog();
  }
  CEnhancedListCtrl& List() { return In().m_listHistory; }
  HWND Header() { return List().GetHeaderCtrl(); }
  // Which header items carry a sort arrow bitmap.
  std::vector<int> ArrowColumns() {
    std::vector<int> columns;
    const int count = static_cast<int>(::SendMessageA(Header(), HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      HDITEMA item = {};
      item.mask = HDI_FORMAT | HDI_BITMAP;
      ::SendMessageA(Header(), HDM_GETITEMA, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&item));
      if ((item.fmt & HDF_BITMAP) && (item.fmt & HDF_BITMAP_ON_RIGHT) && item.hbm)
        columns.push_back(i);
    }
    return columns;
  }
};

TEST_F(ListTest, SetUpGivesColumnsSortKindsAndLockedColumns) {
  EXPECT_EQ(::SendMessageA(Header(), HDM_GETITEMCOUNT, 0, 0), 7);
  const char* headings[] = {"Website URL",     "Website Title",  "Visits", "Visited Date", "",
                            "Back Color Code", "Text Color Code"};
  const int widths[] = {310, 210, 60, 135, 0, 0, 0};
  for (int i = 0; i < 7; ++i) {
    char text[64] = {};
    HDITEMA item = {};
    item.mask = HDI_TEXT | HDI_FORMAT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ::SendMessageA(Header(), HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(text, headings[i]);
    EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_LEFT) << i;
    EXPECT_EQ(List().GetColumnWidth(i), widths[i]) << i;
  }
  EXPECT_THAT(
      std::vector<int>(List().m_nSortKind, List().m_nSortKind + 7),
      ElementsAre(SORT_TEXT, SORT_TEXT, SORT_NUMBER, SORT_DATE, SORT_NONE, SORT_NONE, SORT_NONE));
  EXPECT_EQ(List().m_nLockedCount, 1);
  EXPECT_EQ(List().m_nLockedColumns[0], COL_BLANK);
  EXPECT_EQ(List().m_nBackColorColumn, COL_BACK_COLOR);
  EXPECT_EQ(List().m_nTextColorColumn, COL_TEXT_COLOR);
  EXPECT_EQ(
      List().GetExtendedStyle() & (LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP),
      static_cast<DWORD>(LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP));
  // Under Wine the header draws bitmap arrows; the first column shows one from the start.
  EXPECT_THAT(ArrowColumns(), ElementsAre(0));
}

TEST_F(ListTest, HeaderStaysTwentyEightPixelsHighWhateverItsFont) {
  RECT rect;
  ::GetWindowRect(Header(), &rect);
  EXPECT_EQ(rect.bottom - rect.top, 28);
  EXPECT_EQ(List().m_header.m_bSubclassed, 1);

  CFont big;
  big.CreateFont(40, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Shell Dlg");
  ::SendMessageA(Header(), WM_SETFONT, reinterpret_cast<WPARAM>(big.GetSafeHandle()), TRUE);
  // The list lays its header out again when its size changes.
  RECT list;
  ::GetWindowRect(List().m_hWnd, &list);
  ::SetWindowPos(List().m_hWnd, nullptr, 0, 0, list.right - list.left + 1, list.bottom - list.top,
                 SWP_NOMOVE | SWP_NOZORDER);
  ::GetWindowRect(Header(), &rect);
  EXPECT_EQ(rect.bottom - rect.top, 28);
  List().m_header.SetFont(In().m_fontHeader);
}

TEST_F(ListTest, SortDirectionFlipsAtEverySortableClickWhateverTheColumn) {
  AddRows({{"https://b.example/", "beta", "12", "05-03-2021  08:00:00"},
           {"https://a.example/", "Alpha", "9", "31-01-2020  23:59:59"},
           {"https://c.example/", "gamma", "300", "01-02-2020  00:00:00"}});

  ClickHeader(COL_VISITS);  // the first sort after start-up is descending
  EXPECT_THAT(Column(COL_VISITS), ElementsAre("300", "12", "9"));
  EXPECT_FALSE(List().SortAscending());
  EXPECT_THAT(ArrowColumns(), ElementsAre(COL_VISITS));

  ClickHeader(COL_VISITS);
  EXPECT_THAT(Column(COL_VISITS), ElementsAre("9", "12", "300"));
  EXPECT_TRUE(List().SortAscending());

  ClickHeader(COL_TITLE);  // the direction belongs to the program: Z to A now
  EXPECT_THAT(Column(COL_TITLE), ElementsAre("gamma", "beta", "Alpha"));
  EXPECT_THAT(ArrowColumns(), ElementsAre(COL_TITLE));

  // A click on a column without a sort kind changes nothing at all.
  ::SetFocus(Item(IDC_HISTORY_FILE));
  ClickHeader(COL_BLANK);
  EXPECT_THAT(Column(COL_TITLE), ElementsAre("gamma", "beta", "Alpha"));
  EXPECT_FALSE(List().SortAscending());
  EXPECT_EQ(::GetFocus(), Item(IDC_HISTORY_FILE));
  EXPECT_THAT(ArrowColumns(), ElementsAre(COL_TITLE));

  ClickHeader(COL_DATE);  // goes on from where the direction stood: ascending
  EXPECT_THAT(Column(COL_DATE),
              ElementsAre("31-01-2020  23:59:59", "01-02-2020  00:00:00", "05-03-2021  08:00:00"));
  EXPECT_EQ(::GetFocus(), List().m_hWnd);
  EXPECT_EQ(List().GetItemCount(), 3);
}

// Where themes and version 6 of the common controls are on, the header draws the system's own
// arrow, on one item only.
TEST_F(ListTest, ThemedHeaderShowsTheSystemArrowOnTheSortedColumnOnly) {
  List().SetThemeCheck([]() -> BOOL { return TRUE; });
  auto formats = [this] {
    std::vector<int> arrows;
    for (int i = 0; i < 7; ++i) {
      HDITEMA item = {};
      item.mask = HDI_FORMAT;
      ::SendMessageA(Header(), HDM_GETITEMA, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&item));
      arrows.push_back(item.fmt & (HDF_SORTUP | HDF_SORTDOWN));
    }
    return arrows;
  };
  List().ShowSortIndicator(COL_VISITS, FALSE);
  EXPECT_THAT(formats(), ElementsAre(0, 0, HDF_SORTDOWN, 0, 0, 0, 0));
  List().ShowSortIndicator(COL_TITLE, TRUE);
  EXPECT_THAT(formats(), ElementsAre(0, HDF_SORTUP, 0, 0, 0, 0, 0));
  List().SetThemeCheck(nullptr);
}

// Each case: the cells of one column in file order, the order an ascending sort gives, and the
// order the next click (descending) makes of that: rows that differ swap ends, tied rows keep
// their order.
TEST_F(ListTest, ComparisonsOrderTheRows) {
  struct Case {
    const char* name;
    int column;
    std::vector<std::string> cells;
    std::vector<std::string> ascending;
    std::vector<std::string> descending;
  };
  const Case cases[] = {
      {"letter case is ignored, ties keep their order",
       COL_TITLE,
       {"APPLE", "apple", "Apple"},
       {"APPLE", "apple", "Apple"},
       {"APPLE", "apple", "Apple"}},
      {"text by bytes after folding A-Z",
       COL_TITLE,
       {"Zebra", "ax", "apple", "_x"},
       {"_x", "apple", "ax", "Zebra"},
       {"Zebra", "ax", "apple", "_x"}},
      {"numbers by value",
       COL_VISITS,
       {"12", "9", "", "12abc", "-3"},
       {"-3", "", "9", "12", "12abc"},
       {"12", "12abc", "9", "", "-3"}},
      {"numbers beyond 32 bits do not wrap",
       COL_VISITS,
       {"2147483647", "-2147483648", "5"},
       {"-2147483648", "5", "2147483647"},
       {"2147483647", "5", "-2147483648"}},
      {"dates by year, month, day",
       COL_DATE,
       {"01-02-2020  00:00:00", "31-01-2020  23:59:59", "15-06-2019  12:00:00"},
       {"15-06-2019  12:00:00", "31-01-2020  23:59:59", "01-02-2020  00:00:00"},
       {"01-02-2020  00:00:00", "31-01-2020  23:59:59", "15-06-2019  12:00:00"}},
      {"the time of day does not count",
       COL_DATE,
       {"05-03-2021  22:10:00", "05-03-2021  08:00:00"},
       {"05-03-2021  22:10:00", "05-03-2021  08:00:00"},
       {"05-03-2021  22:10:00", "05-03-2021  08:00:00"}},
      {"a short date cell is the lowest date",
       COL_DATE,
       {"01-01-2001  00:00:00", "", "1-1-99"},
       {"", "1-1-99", "01-01-2001  00:00:00"},
       {"01-01-2001  00:00:00", "", "1-1-99"}},
  };
  for (const Case& c : cases) {
    List().DeleteAllItems();
    for (size_t i = 0; i < c.cells.size(); ++i) {
      HistoryEntry e{"https://row" + std::to_string(i) + ".example/", "t", "1",
                     "01-01-2000  00:00:00"};
      (c.column == COL_TITLE    ? e.title
       : c.column == COL_VISITS ? e.visits
                                : e.dateSeconds) = c.cells[i];
      AddRows({e});
    }
    List().SetSortAscending(false);  // the next click sorts ascending
    ClickHeader(c.column);
    EXPECT_THAT(Column(c.column), ElementsAreArray(c.ascending)) << c.name;
    ClickHeader(c.column);
    EXPECT_THAT(Column(c.column), ElementsAreArray(c.descending)) << c.name;
  }
}

TEST_F(ListTest, SelectionFollowsItsRowThroughASort) {
  AddRows({{"https://a.example/", "a", "1", ""},
           {"https://b.example/", "b", "2", ""},
           {"https://c.example/", "c", "3", ""}});
  List().SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ClickHeader(COL_VISITS);  // descending: a moves to the end
  EXPECT_EQ(List().GetSelectedRow(), 2);
  EXPECT_EQ(List().GetItemText(List().GetSelectedRow(), COL_URL), "https://a.example/");
}

// The selected row is found whether or not it has the focus.
TEST_F(ListTest, SelectedRowIsFoundWithOrWithoutTheFocus) {
  AddRows({{"https://a.example/", "", "1", ""},
           {"https://b.example/", "", "2", ""},
           {"https://c.example/", "", "3", ""}});
  EXPECT_EQ(List().GetSelectedRow(), -1);
  List().SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
  EXPECT_EQ(List().GetSelectedRow(), -1);
  List().SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);  // the focus stays on the first row
  EXPECT_EQ(List().GetSelectedRow(), 2);
  List().SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(List().GetSelectedRow(), 1);
}

// Past the list's limit a sort runs on a worker: its order lands with the arrow, a later click
// wins over an earlier one still running, rows appended meanwhile stay at the end, and emptying
// the rows drops a sort that has not landed.
TEST_F(ListTest, LargeSortsRunOnAWorkerAndTheLatestClickWins) {
  List().SetSortInPlaceLimit(10);
  std::vector<HistoryEntry> rows;
  std::vector<int> counts;
  for (int i = 0; i < 300; ++i) {
    counts.push_back((i * 7919) % 1000 + 1);
    rows.push_back(
        {"https://r" + std::to_string(i) + ".example/", "t", std::to_string(counts.back()), ""});
  }
  AddRows(rows);
  List().SetSortAscending(true);
  ClickHeader(COL_VISITS);  // descending
  ClickHeader(COL_VISITS);  // ascending, overtaking the first if it has not landed
  List().Table().AddHistoryRow("https://late.example/", "", "0", "");
  ASSERT_TRUE(PumpUntil([&] { return !List().IsSorting(); }, 20000));
  std::stable_sort(counts.begin(), counts.end());
  std::vector<std::string> expected;
  for (int n : counts) expected.push_back(std::to_string(n));
  expected.emplace_back("0");
  EXPECT_THAT(Column(COL_VISITS), ElementsAreArray(expected));
  EXPECT_THAT(ArrowColumns(), ElementsAre(COL_VISITS));

  ClickHeader(COL_VISITS);
  List().DeleteAllItems();
  EXPECT_FALSE(List().IsSorting());
  AddRows({{"https://x.example/", "", "1", ""},
           {"https://y.example/", "", "3", ""},
           {"https://z.example/", "", "2", ""}});
  PumpUntil([] { return false; }, 300);  // room for a dropped order to land, if it could
  EXPECT_THAT(Column(COL_VISITS), ElementsAre("1", "3", "2"));
  List().SetSortInPlaceLimit(CEnhancedListCtrl::kSortInPlaceRows);
}

// Batches that follow each other closely reach the list view together, and none is left out.
TEST_F(ListTest, RowsAppendedInBatchesAllReachTheListView) {
  auto batch = [this](int first, int count) {
    HistoryRowBatch rows;
    for (int i = first; i < first + count; ++i)
      rows.AddHistoryRow("https://b" + std::to_string(i) + ".example/", "", "", "");
    List().AppendRows(std::move(rows));
  };
  auto shown = [this] { return ::SendMessageA(List().m_hWnd, LVM_GETITEMCOUNT, 0, 0); };
  batch(0, 5);
  EXPECT_EQ(shown(), 5) << "the first rows show at once";
  batch(5, 5);
  batch(10, 5);
  EXPECT_EQ(List().GetItemCount(), 15);
  EXPECT_TRUE(PumpUntil([&] { return shown() == 15; }, 5000)) << shown();
  batch(15, 1);
  List().ShowAllRows();
  EXPECT_EQ(shown(), 16);
}

// Past the first rows the list view is told by the timer, whose message comes only once no
// posted message waits: rows still queued are filed first, and the end of a load among them
// tells the list view once for all.
TEST_F(ListTest, LaterRowsWaitForTheTimerEvenWhenItIsOverdue) {
  auto batch = [this](int first) {
    HistoryRowBatch rows;
    rows.AddHistoryRow("https://b" + std::to_string(first) + ".example/", "", "", "");
    List().AppendRows(std::move(rows));
  };
  auto shown = [this] { return ::SendMessageA(List().m_hWnd, LVM_GETITEMCOUNT, 0, 0); };
  batch(0);
  ASSERT_EQ(shown(), 1);
  ::Sleep(2 * CEnhancedListCtrl::kRowSyncMs);
  batch(1);
  EXPECT_EQ(shown(), 1);
  EXPECT_TRUE(PumpUntil([&] { return shown() == 2; }, 5000)) << shown();
}

TEST_F(ListTest, NewRowsGetDefaultColoursAndAnEmptyUrlAddsNone) {
  List().Table().AddHistoryRow("", "title", "3", "");
  EXPECT_EQ(List().GetItemCount(), 0);
  List().Table().AddHistoryRow("https://x.example/", "", "", "");
  ASSERT_EQ(List().GetItemCount(), 1);
  EXPECT_EQ(List().GetItemText(0, COL_BACK_COLOR), "16777215");
  EXPECT_EQ(List().GetItemText(0, COL_TEXT_COLOR), "0");
  EXPECT_EQ(List().GetItemText(0, COL_BLANK), "");
}

// What the list's painting asks, and what it is told for each row.
TEST_F(ListTest, CustomDrawUsesTheRowColourCells) {
  AddRows(MakeEntries(4));
  List().Table().SetItemText(1, COL_BACK_COLOR, "65535");  // yellow
  List().Table().SetItemText(1, COL_TEXT_COLOR, "255");    // red
  List().Table().SetItemText(2, COL_TEXT_COLOR, "");
  List().Table().SetItemText(3, COL_TEXT_COLOR, "12abc");

  auto draw = [this](DWORD stage, int row, NMLVCUSTOMDRAW& cd) {
    cd = {};
    cd.nmcd.hdr.hwndFrom = List().m_hWnd;
    cd.nmcd.hdr.idFrom = IDC_HISTORY_LIST;
    cd.nmcd.hdr.code = NM_CUSTOMDRAW;
    cd.nmcd.dwDrawStage = stage;
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    const CClientDC dc(List().m_hWnd);
    cd.nmcd.hdc = dc;
    cd.clrText = 0x123456;
    cd.clrTextBk = 0x654321;
    return ::SendMessageA(dlg->m_hWnd, WM_NOTIFY, IDC_HISTORY_LIST, reinterpret_cast<LPARAM>(&cd));
  };
  NMLVCUSTOMDRAW cd;
  EXPECT_EQ(draw(CDDS_PREPAINT, 0, cd), CDRF_NOTIFYITEMDRAW);

  struct Case {
    int row;
    COLORREF text, back;
  };
  const Case cases[] = {
      {0, RGB(0, 0, 0), RGB(255, 255, 255)},  // the defaults: black on white
      {1, RGB(255, 0, 0), RGB(255, 255, 0)},  // red on yellow
      {2, 0x123456, 0x654321},                // an empty cell leaves the list's colours
      {3, 12, RGB(255, 255, 255)},            // read as atol reads it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(draw(CDDS_ITEMPREPAINT, c.row, cd), CDRF_NOTIFYPOSTPAINT) << c.row;
    EXPECT_EQ(cd.clrText, c.text) << c.row;
    EXPECT_EQ(cd.clrTextBk, c.back) << c.row;
  }

  // After painting, only the selected row has its icon drawn again.
  List().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(draw(CDDS_ITEMPOSTPAINT, 1, cd), CDRF_SKIPDEFAULT);
  EXPECT_EQ(draw(CDDS_ITEMPOSTPAINT, 0, cd), CDRF_DODEFAULT);
}

// The colours reach the screen: the row's background is painted in its colour.
TEST_F(ListTest, RowIsPaintedInItsBackgroundColour) {
  AddRows(MakeEntries(2));
  List().Table().SetItemText(0, COL_BACK_COLOR, "65535");
  ::RedrawWindow(List().m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  RECT row;
  ASSERT_TRUE(List().GetItemRect(0, &row, LVIR_BOUNDS));
  // Past the end of the URL text, inside the first column.
  const CClientDC dc(List().m_hWnd);
  const COLORREF inFirstRow = ::GetPixel(dc, row.left + 300, (row.top + row.bottom) / 2);
  RECT second;
  List().GetItemRect(1, &second, LVIR_BOUNDS);
  const COLORREF inSecondRow = ::GetPixel(dc, second.left + 300, (second.top + second.bottom) / 2);
  EXPECT_EQ(inFirstRow, RGB(255, 255, 0));
  EXPECT_EQ(inSecondRow, RGB(255, 255, 255));
}

TEST_F(ListTest, WidthRequestsForColourColumnsFailAndDividerDragsOfLockedColumnsAreRefused) {
  struct Case {
    int column;
    bool widthSettable;
    bool dragRefused;
  };
  const Case cases[] = {{0, true, false}, {1, true, false}, {2, true, false}, {3, true, false},
                        {4, true, true},  {5, false, true}, {6, false, true}};
  for (const Case& c : cases) {
    const int before = List().GetColumnWidth(c.column);
    EXPECT_EQ(::SendMessageA(List().m_hWnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c.column),
                             MAKELPARAM(77, 0)) != 0,
              c.widthSettable)
        << c.column;
    EXPECT_EQ(List().GetColumnWidth(c.column), c.widthSettable ? 77 : before) << c.column;
    List().SetColumnWidth(c.column, before);

    for (UINT code :
         {HDN_BEGINTRACKA, HDN_BEGINTRACKW, HDN_DIVIDERDBLCLICKA, HDN_DIVIDERDBLCLICKW}) {
      NMHEADERA track = {};
      track.hdr.hwndFrom = Header();
      track.hdr.idFrom = 0;
      track.hdr.code = code;
      track.iItem = c.column;
      const LRESULT refused =
          ::SendMessageA(List().m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&track));
      if (c.dragRefused) {
        EXPECT_EQ(refused, 1) << c.column << " " << code;
      }
    }
    if (!c.dragRefused) {
      NMHEADERA track = {};
      track.hdr.hwndFrom = Header();
      track.hdr.code = HDN_BEGINTRACKA;
      track.iItem = c.column;
      EXPECT_EQ(::SendMessageA(List().m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&track)), 0)
          << c.column;
    }
  }
}

TEST_F(ListTest, EveryTooltipOfTheListReadsTheOneText) {
  HWND tips = List().GetToolTips();
  if (!tips) GTEST_SKIP() << "this list view has no tooltip window";
  NMTTDISPINFOA ansi = {};
  ansi.hdr.hwndFrom = tips;
  ansi.hdr.code = TTN_GETDISPINFOA;
  EXPECT_EQ(::SendMessageA(List().m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&ansi)), 0);
  EXPECT_STREQ(ansi.szText, "Right click here to open this website");

  NMTTDISPINFOW wide = {};
  wide.hdr.hwndFrom = tips;
  wide.hdr.code = TTN_GETDISPINFOW;
  ::SendMessageA(List().m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&wide));
  EXPECT_STREQ(wide.szText, L"Right click here to open this website");

  // A text too long for the notification's buffer is cut, not lost.
  List().SetTipText(std::string(100, 'x'));
  wide = {};
  wide.hdr.hwndFrom = tips;
  wide.hdr.code = TTN_GETDISPINFOW;
  ::SendMessageA(List().m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&wide));
  EXPECT_EQ(std::wstring(wide.szText), std::wstring(79, L'x'));
}

// The screen shows the characters; the table keeps the bytes.
TEST_F(ListTest, CellsAreShownDecodedAndKeptAsBytes) {
  const std::string title = "Caf\xC3\xA9 &amp; cr&#232;me &lt;b&gt; \xF0\x9F\x98\x80 &#x65E5;";
  AddRows({{"https://x.example/?a=1&amp;b=2", title, "1", ""}});
  wchar_t text[260] = {};
  LVITEMW item = {};
  item.iSubItem = COL_TITLE;
  item.pszText = text;
  item.cchTextMax = 260;
  ::SendMessageW(List().m_hWnd, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(text, L"Caf\u00e9 & cr\u00e8me <b> \U0001F600 \u65e5");
  item.iSubItem = COL_URL;
  ::SendMessageW(List().m_hWnd, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(text, L"https://x.example/?a=1&b=2");
  EXPECT_EQ(List().GetItemText(0, COL_TITLE), title);
  EXPECT_EQ(List().GetItemText(0, COL_URL), "https://x.example/?a=1&amp;b=2");
}

TEST_F(ListTest, TypingJumpsToTheNextRowStartingWithTheText) {
  AddRows({{"https://alpha.example/", "", "", ""},
           {"ftp://files.example/", "", "", ""},
           {"https://beta.example/", "", "", ""}});
  LVFINDINFOW find = {};
  find.flags = LVFI_PARTIAL | LVFI_STRING | LVFI_WRAP;
  find.psz = L"FTP";
  EXPECT_EQ(::SendMessageW(List().m_hWnd, LVM_FINDITEMW, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(&find)),
            1);
  find.psz = L"https://b";
  EXPECT_EQ(::SendMessageW(List().m_hWnd, LVM_FINDITEMW, 0, reinterpret_cast<LPARAM>(&find)), 2);
  find.psz = L"nothing";
  EXPECT_EQ(::SendMessageW(List().m_hWnd, LVM_FINDITEMW, 0, reinterpret_cast<LPARAM>(&find)), -1);
}

}  // namespace
