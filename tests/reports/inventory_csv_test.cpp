// The inventory's CSV: RFC 4180 quoting with every byte of a value kept (a file name may hold a
// line break), rows ending as every report's do, and the times in ISO 8601 UTC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/inventory_csv.h"
#include "tests/reports/report_test_util.h"
#include "tests/support/message_recorder.h"

namespace {

using report_test::ReadBytes;
using report_test::TempFolder;

// The three lines cover a file that was read, one refused although its content changed, and one
// never checked. The expected text is compared whole, so the column order, the empty cells and the
// CRLF row ends are all pinned by this one comparison.
TEST(InventoryCsv, QuotesOnlyWhatNeedsItAndKeepsEveryByte) {
  InventoryLine read;
  read.relative_path = "Users/alice/Library/Safari/History.db";
  read.what = "Safari history database of the Mac's default profile";
  read.source = "Mac: Default profile";
  read.have_facts = true;
  read.size = 28672;
  // The nanoseconds are dropped: these values come out as 2024-02-29T12:34:56Z.
  read.modified = {1709210096, 123456789};
  read.sha256 = std::string(64, 'a');
  read.schema_version = 20;
  read.rows_read = 1234;
  read.check = InventoryCheck::Unchanged;

  // Without facts, the cells from Source to Rows read stay empty instead of showing 0, which would
  // read as an empty file.
  InventoryLine odd;
  odd.relative_path = "odd\nname, \"quoted\"\r/History.plist";
  odd.what = "file named History.plist";
  odd.not_read_because = "not a property list, so not a Safari history";
  odd.check = InventoryCheck::Changed;
  odd.change = "size, content";

  // The check keeps its default here, and the last cell must then be empty: "no" would claim a
  // comparison that was not made.
  InventoryLine unchecked;
  unchecked.relative_path = "Backup/enc";
  unchecked.what = "encrypted backup";
  unchecked.not_read_because = "an encrypted backup: none read";

  TempFolder folder;
  const std::string path = folder.File("inventory.csv");
  ASSERT_EQ(WriteInventoryCsv(path, {read, odd, unchecked}), 1);
  EXPECT_EQ(ReadBytes(path),
            "Path,What,Source,Size,SHA-256,Modified (UTC),Schema version,Rows read,"
            "Not read because,Changed during load\r\n"
            "Users/alice/Library/Safari/History.db,Safari history database of the Mac's default "
            "profile,Mac: Default profile,28672," +
                std::string(64, 'a') +
                ",2024-02-29T12:34:56Z,20,1234,,no\r\n"
                "\"odd\nname, \"\"quoted\"\"\r/History.plist\",file named History.plist,,,,,,,"
                "\"not a property list, so not a Safari history\",\"yes: size, content\"\r\n"
                "Backup/enc,encrypted backup,,,,,,,an encrypted backup: none read,\r\n");
}

// Each time is given with 999999999 nanoseconds, so rounding up would fail: 0 must stay
// 1970-01-01T00:00:00Z. Before 1970 the division into days has to round down: -1 is second 86399
// of the day before, not a negative time of day.
TEST(InventoryCsv, TimesAreIsoUtcOnEitherSideOf1970) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {978307199, "2000-12-31T23:59:59Z"},
      {4107542400, "2100-03-01T00:00:00Z"},
      {-11644473600, "1601-01-01T00:00:00Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(InventoryTimeText({seconds, 999999999}), text) << seconds;
}

// The parent folder is not created for the caller: opening fails, the result is 0, and exactly one
// message is shown, even with no lines to write.
TEST(InventoryCsv, AFileThatCannotBeWrittenIsSaidSoAndLeftOut) {
  TempFolder folder;
  MessageRecorder messages;
  const std::string path = folder.File("no-such-folder/inventory.csv");
  EXPECT_EQ(WriteInventoryCsv(path, {}), 0);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kMsgInventoryFailed});
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
