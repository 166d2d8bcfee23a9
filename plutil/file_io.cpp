// The steps of the output file that do not depend on the platform.
#include "plutil/file_io.h"

bool PlistOutputFile::Commit(std::string& error) {
  // The file's last writes can fail as it closes: that fails the conversion too.
  if (!m_file.reset() || !MoveOver(m_temp, m_target)) {
    error = LastErrorText();
    RemoveTemporary(m_temp);
    m_temp.clear();
    return false;
  }
  m_temp.clear();
  return true;
}

void PlistOutputFile::Discard() {
  m_file.reset();
  if (!m_temp.empty()) RemoveTemporary(m_temp);
  m_temp.clear();
}
