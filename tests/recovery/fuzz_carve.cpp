// libFuzzer target for the recovery (built and run by fuzz_carve.sh, not by the test run): the
// input is cut into a database, a log and a journal (fuzz_split.h) and carved from memory.
// Besides crashes and sanitizer reports it stops on broken promises: records from a file that
// could not be read, text that is not UTF-8, a record without its page.
#include <cstdint>

#include "core/utf8.h"
#include "recovery/carve.h"
#include "tests/recovery/fuzz_split.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzParts parts = SplitFuzzInput(data, size);
  const MemoryBytes db(parts.db.data(), parts.db.size());
  const MemoryBytes wal(parts.wal.data(), parts.wal.size());
  const MemoryBytes journal(parts.journal.data(), parts.journal.size());
  const CarveResult r =
      CarveDatabase(db, parts.has_wal ? &wal : nullptr, parts.has_journal ? &journal : nullptr);
  if (!r.readable && !r.records.empty()) __builtin_trap();
  for (const RecoveredRecord& record : r.records) {
    if (record.place.page == 0 || record.copies == 0) __builtin_trap();
    for (const Value& v : record.values)
      if (v.kind == ValueKind::Text && !IsValidUtf8(v.bytes)) __builtin_trap();
    if (RecordJson(record).empty() || DescribePlace(record.place).empty()) __builtin_trap();
  }
  return 0;
}
