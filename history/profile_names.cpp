#include "history/profile_names.h"

#include "core/text.h"
#include "core/utf8.h"
#include "history/bounded_sqlite.h"

namespace {

// A person has a handful of profiles; a tabs database never holds more than this many.
constexpr size_t kMaxProfiles = 10000;

// The title as one line a person can read: control characters become spaces, an invalid title
// is none, and a long one is cut at a character's start.
std::string CleanTitle(const std::string& raw) {
  if (!IsValidUtf8(raw)) return {};
  std::string title;
  for (char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    title += byte < 0x20 || byte == 0x7F ? ' ' : c;
  }
  title = std::string(TrimWhiteSpace(title));
  if (title.size() > kMaxProfileTitle) {
    size_t cut = kMaxProfileTitle;
    while (cut > 0 && IsUtf8Continuation(static_cast<unsigned char>(title[cut]))) --cut;
    title.resize(cut);
  }
  return title;
}

bool SameUuid(const std::string& a, const std::string& b) { return CompareNoCase(a, b) == 0; }

}  // namespace

ProfileNames ReadProfileNames(const std::string& copy_path) {
  ProfileNames names;
  BoundedDb::Limits limits;
  limits.max_value_bytes = 1 << 16;
  BoundedDb db;
  if (!db.Open(copy_path, limits)) return names;
  BoundedStatement query(db,
                         "SELECT external_uuid, title FROM bookmarks "
                         "WHERE subtype = 2 AND external_uuid IS NOT NULL");
  if (query.prepared() != SQLITE_OK) {
    names.status =
        query.prepared() == SQLITE_ERROR ? SmallDbStatus::NotThisKind : SmallDbStatus::Damaged;
    return names;
  }
  int step;
  while ((step = sqlite3_step(query.get())) == SQLITE_ROW) {
    if (names.profiles.size() >= kMaxProfiles) {
      names.profiles.clear();
      names.status = SmallDbStatus::TooLarge;
      return names;
    }
    names.profiles.push_back({query.Text(0), CleanTitle(query.Text(1))});
  }
  if (step != SQLITE_DONE) {
    names.profiles.clear();
    names.status = step == SQLITE_TOOBIG ? SmallDbStatus::TooLarge : SmallDbStatus::Damaged;
    return names;
  }
  names.status = SmallDbStatus::Read;
  return names;
}

std::string FindProfileTitle(const ProfileNames& names, const std::string& uuid) {
  for (const ProfileName& profile : names.profiles)
    if (SameUuid(profile.uuid, uuid)) return profile.title;
  return {};
}
