#include "history/history_table.h"

#include <cstring>

namespace {
const std::string kEmpty;
constexpr const char* kDefaultBackColor = "16777215";  // white as a COLORREF
constexpr const char* kDefaultTextColor = "0";         // black
}  // namespace

void HistoryTable::AddHistoryRow(const std::string& url, const std::string& title,
                                 const std::string& visits, const std::string& date) {
  if (!url.empty()) AppendRow(url, title, visits, date);
}

void HistoryTable::AppendRow(std::string url, std::string title, std::string visits,
                             std::string date) {
  if (url.empty()) return;
  Row row;
  row[COL_URL] = std::move(url);
  row[COL_TITLE] = std::move(title);
  row[COL_VISITS] = std::move(visits);
  row[COL_DATE] = std::move(date);
  m_rows.push_back(std::move(row));
  const int index = GetItemCount() - 1;
  SetDefaultRowColors(index);
  if (m_pObserver) m_pObserver->OnRowsAppended(index, 1);
}

void HistoryTable::SetDefaultRowColors(int row) {
  if (!m_bRowColors || !InRange(row, 0)) return;
  m_rows[static_cast<size_t>(row)][COL_TEXT_COLOR] = kDefaultTextColor;
  m_rows[static_cast<size_t>(row)][COL_BACK_COLOR] = kDefaultBackColor;
  if (m_pObserver) m_pObserver->OnRowsChanged(row, row);
}

int HistoryTable::GetItemText(int row, int column, char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  const std::string& text = GetItemText(row, column);
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

const std::string& HistoryTable::GetItemText(int row, int column) const {
  return InRange(row, column) ? m_rows[static_cast<size_t>(row)][static_cast<size_t>(column)]
                              : kEmpty;
}

bool HistoryTable::SetItemText(int row, int column, std::string text) {
  if (!InRange(row, column)) return false;
  m_rows[static_cast<size_t>(row)][static_cast<size_t>(column)] = std::move(text);
  if (m_pObserver) m_pObserver->OnRowsChanged(row, row);
  return true;
}

void HistoryTable::DeleteAllItems() {
  m_rows.clear();
  m_rows.shrink_to_fit();
  m_nSelected = -1;
  if (m_pObserver) m_pObserver->OnAllRowsDeleted();
}
