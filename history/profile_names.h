// The names of Safari's profiles. Each named profile keeps its history in a folder named by a
// UUID; the tabs database (SafariTabs.db) holds one row per profile in its table `bookmarks`,
// with `subtype` 2, the folder's UUID in `external_uuid` (`DefaultProfile` for the default
// one) and the name the user gave in `title`.
#pragma once

#include <string>
#include <vector>

#include "history/small_db.h"

inline constexpr const char* kDefaultProfileUuid = "DefaultProfile";

struct ProfileName {
  std::string uuid;   // as the database holds it
  std::string title;  // valid UTF-8 without control characters, trimmed, at most kMaxProfileTitle
                      // bytes; empty when the row has none that can be shown
};

inline constexpr size_t kMaxProfileTitle = 200;

struct ProfileNames {
  SmallDbStatus status = SmallDbStatus::Damaged;
  std::vector<ProfileName> profiles;
};

// Reads the private copy of a SafariTabs.db at `copy_path` (UTF-8), its write-ahead log beside
// it: a profile made since the last checkpoint has its row only there.
ProfileNames ReadProfileNames(const std::string& copy_path);

// The title of the profile whose folder is named `uuid` (letter case aside); empty when none.
std::string FindProfileTitle(const ProfileNames& names, const std::string& uuid);
