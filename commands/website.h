// Launch Website: the selected row's address handed to the user's browser. The address comes
// from a history file, which anyone can write, so only web addresses are handed on: the
// shell's "open" would run a local program or another scheme's handler.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "commands/shell_ops.h"
#include "core/xml_refs.h"

// The most bytes of a URL cell that are read.
inline constexpr size_t kUrlCellLimit = 999;

// The address to open for a URL cell: its first 999 bytes decoded as the list shows them
// (DecodeXmlReferences, so the address opened is the one the user sees), when they form an http or
// https address (any letter case); the empty text otherwise. Bytes that cannot stand in an
// address unescaped (blanks, control bytes, double quotes) are percent-encoded, so the browser
// receives one address whatever the cell holds.
std::string WebsiteAddress(std::string_view url_cell);

// Opens the cell's address in the user's browser; false when it is not a web address or the
// shell could not open it (neither is reported).
bool LaunchWebsite(std::string_view url_cell, const ShellOps& ops);
