// libFuzzer target for the History.db reader (built and run by fuzz_db.sh, not by the test
// run): the database image comes from memory. Besides crashes and sanitizer reports it stops on
// broken promises: rows from a read that failed, and cells that no reader of the table expects.
#include <cstdint>
#include <string_view>

#include "history/history_db.h"
#include "history/scanner.h"

namespace {

class CheckedRows : public HistoryRowSink {
 public:
  void AddHistoryRow(std::string_view url, std::string_view title, std::string_view visits,
                     std::string_view date) override {
    for (const std::string_view text : {url, title, visits})
      if (text.size() > kMaxCellValue || text.find('\0') != std::string_view::npos)
        __builtin_trap();
    if (!date.empty() && date.size() != 20) __builtin_trap();
    ++rows;
  }
  size_t rows = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckedRows sink;
  if (ReadHistoryDbImage(data, size, sink) != HistoryDbStatus::Read && sink.rows != 0)
    __builtin_trap();
  return 0;
}
