/*
 * Turns a URL cell into one escaped web address and hands it to the shell.
 */
#include "commands/website.h"

#include "core/text.h"

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace

std::string WebsiteAddress(std::string_view url_cell) {
  const std::string decoded = DecodeXmlReferences(url_cell.substr(0, kUrlCellLimit));
  // Tested after decoding, so the scheme checked is that of the text opened.
  if (!StartsWithNoCase(decoded, "http://") && !StartsWithNoCase(decoded, "https://"))
    return std::string();
  static const char kHex[] = "0123456789ABCDEF";
  std::string address;
  address.reserve(decoded.size());
  for (const char ch : decoded) {
    // Where char is signed, bytes from 0x80 up would be negative, pass as control bytes and index
    // kHex below zero.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || c == '"') {
      address += '%';
      // A blank, 0x20, becomes %20.
      address += kHex[c >> 4];
      address += kHex[c & 0xF];
    } else {
      address += ch;
    }
  }
  return address;
}

bool LaunchWebsite(std::string_view url_cell, const ShellOps& ops) {
  const std::string address = WebsiteAddress(url_cell);
  if (address.empty() || !ops.open) return false;
  return ops.open(address);
}
