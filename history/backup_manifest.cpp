/*
 * Asks the Files table one bounded query and sorts its rows into files and a count of malformed
 * ones. The SQL text holds only numbered placeholders; the domains and globs are bound to them
 * afterwards. The status starts as Damaged and becomes Read only when nothing was asked for or the
 * rows ran to their end; the other exits hand back no files.
 */
#include "history/backup_manifest.h"

#include "history/bounded_sqlite.h"

namespace {

// A backup holds a handful of Safari's files; no real manifest comes near these.
constexpr size_t kMaxRows = 10000;
constexpr size_t kMaxPathBytes = 4096;

bool IsFileId(const std::string& id) {
  if (id.size() != 40) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Two placeholders from 1 give "?1, ?2".
std::string Placeholders(size_t count, int first) {
  std::string list;
  for (size_t i = 0; i < count; ++i)
    list += (i ? ", ?" : "?") + std::to_string(first + static_cast<int>(i));
  return list;
}

}  // namespace

BackupManifest ReadBackupManifest(const std::string& copy_path,
                                  const std::vector<std::string>& domains,
                                  const std::vector<std::string>& path_globs) {
  BackupManifest manifest;
  // Without globs the SQL would end in an empty "AND ()", a syntax error that would pass for
  // NotThisKind.
  if (domains.empty() || path_globs.empty()) {
    manifest.status = SmallDbStatus::Read;
    return manifest;
  }
  BoundedDb db;
  if (!db.Open(copy_path)) return manifest;

  std::string sql = "SELECT fileID, domain, relativePath FROM Files WHERE domain IN (" +
                    Placeholders(domains.size(), 1) + ") AND (";
  // Globs are numbered on from the domains: after two domains the first glob is ?3, the order the
  // binding below follows.
  for (size_t i = 0; i < path_globs.size(); ++i)
    sql += (i ? " OR relativePath GLOB ?" : "relativePath GLOB ?") +
           std::to_string(domains.size() + i + 1);
  sql += ") ORDER BY domain, relativePath";
  BoundedStatement query(db, sql.c_str());
  if (query.prepared() != SQLITE_OK) {
    manifest.status =
        query.prepared() == SQLITE_ERROR ? SmallDbStatus::NotThisKind : SmallDbStatus::Damaged;
    return manifest;
  }
  int parameter = 1;
  for (const std::vector<std::string>* list : {&domains, &path_globs})
    for (const std::string& value : *list)
      sqlite3_bind_text(query.get(), parameter++, value.c_str(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT);

  int step;
  while ((step = sqlite3_step(query.get())) == SQLITE_ROW) {
    // Malformed rows count too, so a table full of them also stops at the 10001st match.
    if (manifest.files.size() + manifest.malformed >= kMaxRows) {
      manifest.files.clear();
      manifest.status = SmallDbStatus::TooLarge;
      return manifest;
    }
    BackupManifestFile file{query.Text(0), query.Text(1), query.Text(2)};
    if (!IsFileId(file.file_id) || file.relative_path.size() > kMaxPathBytes) {
      ++manifest.malformed;
      continue;
    }
    manifest.files.push_back(std::move(file));
  }
  // A failure part way drops the rows already read; running out of the step budget
  // (SQLITE_INTERRUPT) is reported as Damaged.
  if (step != SQLITE_DONE) {
    manifest.files.clear();
    manifest.malformed = 0;
    manifest.status = step == SQLITE_TOOBIG ? SmallDbStatus::TooLarge : SmallDbStatus::Damaged;
    return manifest;
  }
  manifest.status = SmallDbStatus::Read;
  return manifest;
}
