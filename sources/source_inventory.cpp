/*
 * Builds the inventory lines from a finished search and later compares them with the disk.
 * InventoryOf copies each file's path, size and time from the search, and RecheckOriginal measures
 * the file again against those values and any hash the load has added. The two run in that order
 * with the load between them, since the hash is the load's to fill in.
 */
#include "sources/source_inventory.h"

#include <string>

#include "core/sha256.h"

namespace {

InventoryLine LineOf(const FoundSource& source, const SourceFile& file) {
  InventoryLine line;
  line.path = file.path;
  line.relative_path = file.relative_path;
  line.what = file.what;
  if (source.IsHistory()) line.source = source.label;
  line.have_facts = true;
  line.size = file.facts.size;
  line.modified = file.facts.modified;
  line.not_read_because = source.reason;
  return line;
}

const char* WhatOfSource(SourceKind kind) {
  switch (kind) {
    case SourceKind::EncryptedBackup: return "encrypted backup";
    case SourceKind::OldFormatBackup: return "backup in the format of iOS 9 and earlier";
    case SourceKind::UnreadableBackup: return "backup with an unreadable Manifest.db";
    case SourceKind::MissingFromBackup: return "history listed in a backup's Manifest.db";
    case SourceKind::Link: return "symbolic link or junction under a history's name";
    default: return "file under a history's name";
  }
}

}  // namespace

std::vector<InventoryLine> InventoryOf(const Discovery& discovery) {
  std::vector<InventoryLine> lines;
  for (const FoundSource& source : discovery.sources) {
    if (source.files.empty()) {
      InventoryLine line;
      line.relative_path = source.relative_path;
      line.what = WhatOfSource(source.kind);
      line.not_read_because = source.reason;
      lines.push_back(std::move(line));
      continue;
    }
    for (const SourceFile& file : source.files) lines.push_back(LineOf(source, file));
  }
  // Appended last because LoadFolder finds a source's lines by counting from the start: one per
  // file, or one for a source without files.
  lines.insert(lines.end(), discovery.read_while_searching.begin(),
               discovery.read_while_searching.end());
  return lines;
}

void RecheckOriginal(FolderPlatform& folders, InventoryLine& line) {
  if (line.path.empty()) return;
  std::string change;
  // Joins the differences found: a new size and a new time give "size, modification time".
  auto note = [&](const char* what) { change += (change.empty() ? "" : ", ") + std::string(what); };
  PathFacts facts;
  // A folder or link now standing at the path counts as gone too.
  if (!folders.Facts(line.path, facts) || facts.type != EntryType::File) {
    line.check = InventoryCheck::Changed;
    line.change = "gone";
    return;
  }
  if (line.have_facts && facts.size != line.size) note("size");
  if (line.have_facts && facts.modified != line.modified) note("modification time");
  // Without a hash only size and time are compared.
  if (!line.sha256.empty()) {
    Sha256Digest digest;
    uint64_t size;
    std::string error;
    if (!Sha256OfFile(line.path, digest, size, error)) note("no longer readable");
    else if (Sha256Hex(digest) != line.sha256) note("content");
  }
  line.check = change.empty() ? InventoryCheck::Unchanged : InventoryCheck::Changed;
  line.change = change;
}
