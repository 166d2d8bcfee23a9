#include "reports/report_file.h"

#include <sys/stat.h>

#include <cstring>

namespace {

// Reports reach hundreds of thousands of rows; write in large pieces, never byte by byte.
constexpr size_t kFlushSize = 1 << 16;

bool IsRegularFile(std::FILE* file) {
#ifdef _WIN32
  struct _stat64 st;
  return _fstat64(_fileno(file), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat st;
  return fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

}  // namespace

bool ReportFile::Open(const std::string& path) {
  if (m_file) return false;
  // Binary mode: the line-feed translation is ours, so it is the same on every platform.
  m_file = OpenFile(path, "wb");
  if (!m_file) return false;
  m_path = path;
  m_bFailed = false;
  m_bRegularFile = IsRegularFile(m_file.get());
  m_buffer.clear();
  m_buffer.reserve(kFlushSize + 4096);
  return true;
}

void ReportFile::Write(std::string_view text) {
  if (!m_file) return;
  while (!text.empty()) {
    const void* lf = std::memchr(text.data(), '\n', text.size());
    const size_t run =
        lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    m_buffer.append(text.data(), run);
    if (!lf) break;
    m_buffer.append("\r\n", 2);
    text.remove_prefix(run + 1);
  }
  if (m_buffer.size() >= kFlushSize) Flush();
}

void ReportFile::WriteExact(std::string_view bytes) {
  if (!m_file) return;
  m_buffer.append(bytes.data(), bytes.size());
  if (m_buffer.size() >= kFlushSize) Flush();
}

void ReportFile::Flush() {
  if (!m_buffer.empty() && !m_bFailed &&
      std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file.get()) != m_buffer.size())
    m_bFailed = true;
  m_buffer.clear();
}

bool ReportFile::Close() {
  if (!m_file) return false;
  Flush();
  if (!m_file.reset()) m_bFailed = true;
  // Only a file of our making is removed: a device such as a printer port stays.
  if (m_bFailed && m_bRegularFile) RemoveFileAt(m_path);
  return !m_bFailed;
}

void ReportFile::Abandon() {
  if (!m_file) return;
  m_buffer.clear();
  m_file.reset();
  if (m_bRegularFile) RemoveFileAt(m_path);
}
