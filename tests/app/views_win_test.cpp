// The main dialog's views under Wine, over a real History.db of every kind of visit: the view
// switch, the search, the range of days, the zone, the report of the rows shown, and the window
// as it is resized.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_dialog.h"
#include "framework/file_dialog.h"
#include "tests/app/app_test_support.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The visits database made for the Windows tests (history_db_fixtures in CTest).
// A folder of histories made for the tests (source_tree_fixtures in CTest).
std::string SourceTree(const char* name) {
  const char* folder = std::getenv("WG_SOURCE_TREES");
  std::string path = std::string("Z:") + (folder ? folder : "") + "/" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string VisitsFixture() {
  const char* folder = std::getenv("WG_DB_FIXTURES");
  std::string path = std::string("Z:") + (folder ? folder : "") + "/visits/History.db";
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

class ViewsTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    OpenDialog();
    ::SetWindowTextA(Item(IDC_HISTORY_FILE), VisitsFixture().c_str());
    Click(IDC_SHOW_HISTORY);
    WaitForWorkers();
  }
  // A choice of a drop-down list, as the user makes it.
  void Choose(int id, int index) {
    ::SendMessageA(Item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageA(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(Item(id)));
  }
  // A day ticked in a date picker (0: its box cleared), as the user does it.
  void PickDay(int id, WORD year, WORD month, WORD day) {
    SYSTEMTIME time = {};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    ::SendMessageA(Item(id), DTM_SETSYSTEMTIME, year ? GDT_VALID : GDT_NONE,
                   reinterpret_cast<LPARAM>(&time));
    NMDATETIMECHANGE change = {};
    change.nmhdr = {Item(id), static_cast<UINT_PTR>(id), DTN_DATETIMECHANGE};
    change.dwFlags = year ? GDT_VALID : GDT_NONE;
    change.st = time;
    ::SendMessageA(dlg->m_hWnd, WM_NOTIFY, static_cast<WPARAM>(id),
                   reinterpret_cast<LPARAM>(&change));
  }
  // Text typed into the search box; the search runs once the typing pauses.
  void Search(const wchar_t* text, const std::string& count) {
    ::SetWindowTextW(Item(IDC_SEARCH), text);
    ASSERT_TRUE(PumpUntil([&] { return ItemText(IDC_SEARCH_COUNT) == count; }))
        << "the count reads '" << ItemText(IDC_SEARCH_COUNT) << "', not '" << count << "'";
  }
  CEnhancedListCtrl& Visits() { return In().m_listVisits; }
  std::vector<std::string> Urls(CEnhancedListCtrl& list, int column) {
    std::vector<std::string> urls;
    for (int row = 0; row < list.GetItemCount(); ++row)
      urls.push_back(list.GetItemText(row, column));
    return urls;
  }
  RECT Rect(int id) {
    RECT r = {};
    ::GetWindowRect(Item(id), &r);
    ::MapWindowPoints(nullptr, dlg->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
};

TEST_F(ViewsTest, TheSwitchShowsEveryVisitOfTheSameLoad) {
  ASSERT_TRUE(messages->shown.empty());
  EXPECT_EQ(In().m_listHistory.GetItemCount(), 6);
  EXPECT_EQ(ItemText(IDC_SEARCH_COUNT), "6 of 6");
  EXPECT_TRUE(::IsWindowVisible(Item(IDC_HISTORY_LIST)));
  EXPECT_FALSE(::IsWindowVisible(Item(IDC_VISITS_LIST)));

  const int loads = LoadsStarted();
  Choose(IDC_VIEW, 1);
  EXPECT_EQ(LoadsStarted(), loads) << "the switch reloaded";
  EXPECT_FALSE(::IsWindowVisible(Item(IDC_HISTORY_LIST)));
  EXPECT_TRUE(::IsWindowVisible(Item(IDC_VISITS_LIST)));
  EXPECT_EQ(ItemText(IDC_SEARCH_COUNT), "7 of 7");
  ASSERT_EQ(Visits().GetItemCount(), 7);
  // Newest first, with what each visit was.
  EXPECT_EQ(Visits().GetItemText(0, VCOL_TIME), "08-03-2023  20:26:41");
  EXPECT_EQ(Visits().GetItemText(0, VCOL_REDIRECT_FROM), "http://middle.example/");
  EXPECT_EQ(Visits().GetItemText(3, VCOL_POST), "Yes");
  EXPECT_EQ(Visits().GetItemText(3, VCOL_ORIGIN), "7");
  EXPECT_EQ(Visits().GetItemText(5, VCOL_SYNTHESIZED), "Yes");

  // Each view keeps its own sort: a click in the Visits view leaves the sites' order alone.
  const std::vector<std::string> sites = Urls(In().m_listHistory, COL_URL);
  ::SendMessageA(Visits().m_hWnd, LVM_ENSUREVISIBLE, 0, FALSE);
  NMLISTVIEW click = {};
  click.hdr = {Visits().m_hWnd, IDC_VISITS_LIST, LVN_COLUMNCLICK};
  click.iItem = -1;
  click.iSubItem = VCOL_TIME;
  ::SendMessageA(dlg->m_hWnd, WM_NOTIFY, IDC_VISITS_LIST, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(Visits().GetItemText(0, VCOL_TIME), "06-01-2020  10:40:00") << "oldest first now";
  Choose(IDC_VIEW, 0);
  EXPECT_EQ(Urls(In().m_listHistory, COL_URL), sites);
}

TEST_F(ViewsTest, SearchRangeAndZoneNarrowTheRowsAndTheReport) {
  Choose(IDC_VIEW, 1);
  // Case-blind, in the text as the screen shows it.
  Search(L"THE END & <MORE>", "1 of 7");
  EXPECT_EQ(Urls(Visits(), VCOL_URL),
            std::vector<std::string>{"http://end.example/?a=1&amp;b=&lt;2&gt;"});
  // A site's words find its visits that show them: the older visit has a title of its own.
  Search(L"end.example", "2 of 7");
  // The range: one day, whole.
  PickDay(IDC_DATE_FROM, 2023, 3, 8);
  PickDay(IDC_DATE_TO, 2023, 3, 8);
  EXPECT_EQ(ItemText(IDC_SEARCH_COUNT), "1 of 7");
  // Escape in the box clears the search; the range stays.
  ::SetFocus(Item(IDC_SEARCH));
  MSG escape = {Item(IDC_SEARCH), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  EXPECT_TRUE(dlg->PreTranslateMessage(&escape));
  EXPECT_EQ(ItemText(IDC_SEARCH), "");
  EXPECT_EQ(ItemText(IDC_SEARCH_COUNT), "3 of 7");

  // The report holds the rows shown, in their order; the timeline too, one line a visit.
  const std::string report = platform.TempFolder() + "visits.csv";
  const std::string timeline = platform.TempFolder() + "visits.jsonl";
  for (const auto& [path, index] : {std::make_pair(report, 4), std::make_pair(timeline, 5)}) {
    // C++17 lets no lambda capture a structured binding by name: each goes in as a copy.
    FileDialogHandler previous =
        SetFileDialogHandler([path = path, index = index](FileDialogRequest& request) {
          request.fileName = path;
          request.filterIndex = index;
          return static_cast<INT_PTR>(IDOK);
        });
    Click(IDC_REPORT);
    SetFileDialogHandler(previous);
  }
  const std::string csv = ReadFile(report);
  EXPECT_NE(csv.find("http://end.example/"), std::string::npos) << csv;
  EXPECT_EQ(csv.find("http://form.example/"), std::string::npos) << csv;
  const std::string lines = ReadFile(timeline);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;
  EXPECT_NE(lines.find("\"timestamp\":1678307201000000"), std::string::npos) << lines;
  ::DeleteFileA(report.c_str());
  ::DeleteFileA(timeline.c_str());

  // UTC: every date cell shows its UTC form (the tests' local time is UTC too).
  Choose(IDC_TIME_ZONE, 1);
  EXPECT_TRUE(Visits().Table().ShowsUtc());
  EXPECT_TRUE(In().m_listHistory.Table().ShowsUtc());
  PickDay(IDC_DATE_FROM, 0, 0, 0);
  PickDay(IDC_DATE_TO, 0, 0, 0);
  EXPECT_EQ(ItemText(IDC_SEARCH_COUNT), "7 of 7");
}

// Rows recovered from deleted records stay out of sight until "Include deleted" is ticked; then
// they show with their own icon and the place they came from, and count in the total.
TEST_F(ViewsTest, RecoveredRowsShowOnlyWhenDeletedOnesAreIncluded) {
  CEnhancedListCtrl& sites = In().m_listHistory;
  HWND header = sites.GetHeaderCtrl();
  auto columns = [header] {
    return static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
  };
  EXPECT_EQ(columns(), COL_SOURCE) << "a single history: no marks' columns";
  sites.Table().SetRowRecoveredFrom("free page 4");
  sites.Table().AddHistoryRow("http://gone.example/", "Gone", "3", "01-02-2024  10:00:00");
  sites.Table().SetRowRecoveredFrom("");
  ::SendMessageA(Item(IDC_INCLUDE_DELETED), BM_SETCHECK, BST_CHECKED, 0);
  Click(IDC_INCLUDE_DELETED);
  EXPECT_EQ(ItemText(IDC_SEARCH_COUNT), "7 of 7");
  EXPECT_EQ(columns(), COL_RECOVERED_FROM + 1);
  EXPECT_EQ(sites.GetColumnWidth(COL_SOURCE), 0) << "no sources";
  EXPECT_GT(sites.GetColumnWidth(COL_RECOVERED_FROM), 0);
  LVITEMA item = {};
  item.mask = LVIF_IMAGE;
  item.iItem = 6;
  ::SendMessageA(sites.m_hWnd, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.iImage, 1);
  EXPECT_EQ(ImageList_GetImageCount(sites.GetImageList(LVSIL_SMALL)), 2);

  ::SendMessageA(Item(IDC_INCLUDE_DELETED), BM_SETCHECK, BST_UNCHECKED, 0);
  Click(IDC_INCLUDE_DELETED);
  EXPECT_EQ(ItemText(IDC_SEARCH_COUNT), "6 of 6");
  EXPECT_EQ(Urls(sites, COL_URL).size(), 6u);
  EXPECT_EQ(columns(), COL_SOURCE);
}

TEST_F(ViewsTest, CtrlFGoesToTheSearchBox) {
  ::SetFocus(Item(IDC_HISTORY_LIST));
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  ::SetKeyboardState(keys);
  MSG ctrlF = {Item(IDC_HISTORY_LIST), WM_KEYDOWN, 'F', 0, 0, {}};
  const BOOL taken = dlg->PreTranslateMessage(&ctrlF);
  keys[VK_CONTROL] = 0;
  ::SetKeyboardState(keys);
  EXPECT_TRUE(taken);
  EXPECT_EQ(::GetFocus(), Item(IDC_SEARCH));
}

TEST_F(ViewsTest, TheWindowGrowsWithItsListAndNoLessThanItsDesign) {
  RECT window = {};
  ::GetWindowRect(dlg->m_hWnd, &window);
  const int width = window.right - window.left, height = window.bottom - window.top;
  const RECT list = Rect(IDC_HISTORY_LIST), removeAll = Rect(IDC_REMOVE_ALL), view = Rect(IDC_VIEW);
  ::SetWindowPos(dlg->m_hWnd, nullptr, 0, 0, width + 200, height + 100, SWP_NOZORDER | SWP_NOMOVE);
  PumpPending();
  const RECT grown = Rect(IDC_HISTORY_LIST);
  EXPECT_EQ(grown.right - grown.left, list.right - list.left + 200);
  EXPECT_EQ(grown.bottom - grown.top, list.bottom - list.top + 100);
  EXPECT_EQ(Rect(IDC_REMOVE_ALL).left, removeAll.left + 200);
  EXPECT_EQ(Rect(IDC_REMOVE_ALL).top, removeAll.top + 100);
  EXPECT_EQ(Rect(IDC_VIEW).left, view.left) << "the view's choice keeps to the left";
  EXPECT_EQ(Rect(IDC_VISITS_LIST).right, grown.right);

  // No smaller than the design.
  MINMAXINFO limits = {};
  ::SendMessageA(dlg->m_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, width);
  EXPECT_EQ(limits.ptMinTrackSize.y, height);
  ::SetWindowPos(dlg->m_hWnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
  PumpPending();
  EXPECT_EQ(Rect(IDC_HISTORY_LIST).right, list.right);
}

}  // namespace

// A plist's entries come in the file's order; its visits are still shown newest first, and
// the Websites view keeps the file's order.
TEST_F(MainDialogTest, APlistsVisitsShowNewestFirst) {
  OpenDialog();
  LoadEntries({{"http://a.example/", "A", "1", "600000000.0"},
               {"http://b.example/", "B", "2", "700000000.0"},
               {"http://c.example/", "C", "3", "650000000.0"}});
  CEnhancedListCtrl& visits = In().m_listVisits;
  ASSERT_EQ(visits.GetItemCount(), 3);
  std::vector<std::string> urls;
  for (int row = 0; row < 3; ++row) urls.push_back(visits.GetItemText(row, VCOL_URL));
  EXPECT_EQ(urls, (std::vector<std::string>{"http://b.example/", "http://c.example/",
                                            "http://a.example/"}));
  EXPECT_EQ(Column(COL_URL), (std::vector<std::string>{"http://a.example/", "http://b.example/",
                                                       "http://c.example/"}));
}

// A search of a large table is worked out on a worker. When the other view's filter overtakes
// it (the view box switched before it came), the first view is filtered anew once it shows.
TEST_F(MainDialogTest, AViewWhoseFilterWasOvertakenIsFilteredWhenItShowsAgain) {
  OpenDialog();
  constexpr int kRows = 25000;  // more than the dialog's thread filters itself
  HistoryRowBatch sites(kWebsitesShape), visits(kVisitsShape);
  for (const HistoryEntry& e : MakeEntries(kRows))
    sites.AddHistoryRow(e.url, e.title, e.visits, e.dateSeconds);
  for (int i = 0; i < kRows; ++i) {
    const std::string url = "https://visit" + std::to_string(i) + ".example/";
    std::string_view cells[kVisitTextColumns + 1];
    std::fill(std::begin(cells), std::end(cells), std::string_view(""));
    cells[VCOL_TIME] = "01-02-2020  10:00:00";
    cells[VCOL_URL] = url;
    cells[VCOL_TITLE] = "Visit";
    visits.AddRow(cells, kNoVisitTime);
  }
  In().m_listHistory.AppendRows(std::move(sites));
  In().m_listVisits.AppendRows(std::move(visits));
  const auto choose_view = [this](int view) {
    ::SendMessageA(Item(IDC_VIEW), CB_SETCURSEL, static_cast<WPARAM>(view), 0);
    ::SendMessageA(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_VIEW, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(Item(IDC_VIEW)));
  };

  // The sites' search starts on a worker, held; the Visits view is chosen meanwhile.
  const int started = workers->Started();
  workers->HoldNext();
  ::SetWindowTextW(Item(IDC_SEARCH), L"site1");
  ASSERT_TRUE(PumpUntil([&] { return workers->Started() > started; }));
  choose_view(1);
  ASSERT_TRUE(PumpUntil([&] { return ItemText(IDC_SEARCH_COUNT) == "0 of 25,000"; }))
      << ItemText(IDC_SEARCH_COUNT);
  workers->ReleaseHeld();
  WaitForWorkers();
  // site1, site10 to 19, 100 to 199, 1000 to 1999 and 10000 to 19999.
  choose_view(0);
  EXPECT_TRUE(PumpUntil([&] { return ItemText(IDC_SEARCH_COUNT) == "11,111 of 25,000"; }))
      << ItemText(IDC_SEARCH_COUNT);
  EXPECT_EQ(In().m_listHistory.GetItemCount(), 11111);
}

// A Mac home folder typed into the box: every profile's history read under its source, the
// Source column shown, the Sources view listing each file with its hash; Remove All refuses to
// touch anything in a folder.
TEST_F(MainDialogTest, AFolderIsReadWholeWithItsSourcesAndInventory) {
  OpenDialog();
  const std::string home = SourceTree("mac-home");
  ::SetWindowTextA(Item(IDC_HISTORY_FILE), home.c_str());
  Click(IDC_SHOW_HISTORY);
  WaitForWorkers();
  ASSERT_TRUE(messages->shown.empty()) << messages->Texts().front();
  CEnhancedListCtrl& sites = In().m_listHistory;
  // Two sites of each of three profiles, and one more in each log beside two of them.
  ASSERT_EQ(sites.GetItemCount(), 8);
  std::vector<std::string> sources;
  for (int row = 0; row < sites.GetItemCount(); ++row)
    sources.push_back(sites.GetItemText(row, COL_SOURCE));
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  EXPECT_EQ(sources,
            (std::vector<std::string>{"Mac: Default profile", "Mac: Travel \xe2\x9c\x88 (profile)",
                                      "Mac: Work (profile)"}));
  EXPECT_GT(sites.GetColumnWidth(COL_SOURCE), 0);

  // The Sources view: a line for each file found (the histories, their logs, the tabs
  // database), each read one with the hash of what was read.
  ::SendMessageA(Item(IDC_VIEW), CB_SETCURSEL, 2, 0);
  ::SendMessageA(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_VIEW, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Item(IDC_VIEW)));
  EXPECT_TRUE(::IsWindowVisible(Item(IDC_SOURCES_LIST)));
  EXPECT_FALSE(::IsWindowVisible(Item(IDC_HISTORY_LIST)));
  const HWND list = Item(IDC_SOURCES_LIST);
  const int files = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  EXPECT_GE(files, 4);
  char text[128] = {};
  LVITEMA cell = {};
  cell.iSubItem = 3;
  cell.pszText = text;
  cell.cchTextMax = sizeof text;
  ::SendMessageA(list, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&cell));
  EXPECT_EQ(std::string(text).size(), 64u) << text;

  Click(IDC_REMOVE_ALL);
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].text, kMsgRemoveAllNotForFolder);
  EXPECT_EQ(::GetFileAttributesA((home + "\\Library\\Safari\\History.db").c_str()) !=
                INVALID_FILE_ATTRIBUTES,
            true);
}

// An encrypted backup is named as such, never taken for a folder without history.
TEST_F(MainDialogTest, AnEncryptedBackupIsNamedAsSuch) {
  OpenDialog();
  ::SetWindowTextA(Item(IDC_HISTORY_FILE), SourceTree("encrypted").c_str());
  Click(IDC_SHOW_HISTORY);
  WaitForWorkers();
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].text.rfind(kMsgNoHistoryInFolder, 0), 0u);
  EXPECT_NE(messages->shown[0].text.find("ncrypted"), std::string::npos) << messages->shown[0].text;
}

// A history cleared in part: its deleted rows come back from the file's bytes, out of sight
// until "Include deleted" is ticked; the line over the list says what the browser recorded as
// cleared.
TEST_F(MainDialogTest, ClearedHistoryComesBackMarkedWithTheClearedLine) {
  const char* folder = std::getenv("WG_CLEARED_HISTORY");
  ASSERT_NE(folder, nullptr);
  std::string path = std::string("Z:") + folder + "/History.db";
  for (char& c : path)
    if (c == '/') c = '\\';
  OpenDialog();
  ::SetWindowTextA(Item(IDC_HISTORY_FILE), path.c_str());
  Click(IDC_SHOW_HISTORY);
  WaitForWorkers();
  ASSERT_TRUE(messages->shown.empty()) << messages->Texts().front();
  // The Visits view, whose list takes the controls' filter as it is shown.
  ::SendMessageA(Item(IDC_VIEW), CB_SETCURSEL, 1, 0);
  ::SendMessageA(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_VIEW, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Item(IDC_VIEW)));
  CEnhancedListCtrl& visits = In().m_listVisits;
  ASSERT_GT(visits.Table().RecoveredRows(), 0u);
  const int live = visits.GetItemCount();
  EXPECT_EQ(static_cast<size_t>(live), visits.Table().RowCount() - visits.Table().RecoveredRows());
  EXPECT_TRUE(::IsWindowVisible(Item(IDC_CLEARED_LINE)));
  EXPECT_NE(ItemText(IDC_CLEARED_LINE).find("was cleared"), std::string::npos)
      << ItemText(IDC_CLEARED_LINE);
  RECT line = {}, list = {};
  ::GetWindowRect(Item(IDC_CLEARED_LINE), &line);
  ::GetWindowRect(Item(IDC_VISITS_LIST), &list);
  EXPECT_LE(line.bottom, list.top) << "the line stands over the list";

  ::SendMessageA(Item(IDC_INCLUDE_DELETED), BM_SETCHECK, BST_CHECKED, 0);
  Click(IDC_INCLUDE_DELETED);
  ASSERT_EQ(visits.GetItemCount(), visits.Table().RowCount());
  int recovered = 0;
  for (int row = 0; row < visits.GetItemCount(); ++row)
    if (!visits.GetItemText(row, VCOL_RECOVERED_FROM).empty()) ++recovered;
  EXPECT_EQ(static_cast<size_t>(recovered), visits.Table().RecoveredRows());
}
