/*
 * Copies a list of files as one unit: the first copy that fails has the whole folder removed, and
 * the caller gets an empty result.
 */
#include "sources/private_copy.h"

PrivateCopy MakePrivateCopy(LoaderPlatform& platform, const std::vector<CopySource>& files) {
  PrivateCopy copy;
  if (files.empty()) return copy;
  copy.folder = platform.MakePrivateFolder();
  if (copy.folder.empty()) return copy;
  copy.main = copy.folder + files.front().copy_name;
  for (const CopySource& file : files) {
    if (platform.CopyFileBytes(file.path, copy.folder + file.copy_name) != CopyResult::Copied) {
      RemovePrivateCopy(platform, copy);
      return copy;
    }
  }
  copy.complete = true;
  return copy;
}

void RemovePrivateCopy(LoaderPlatform& platform, PrivateCopy& copy) {
  if (!copy.folder.empty()) platform.RemoveFolder(copy.folder);
  // Emptied so that a second removal does nothing.
  copy = PrivateCopy();
}
