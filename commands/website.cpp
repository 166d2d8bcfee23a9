#include "commands/website.h"

#include <cstdint>

#include "core/text.h"

namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The code point of a numeric reference's body ("#65", "#x41"), or 0 when it is not valid.
uint32_t NumericReference(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return 0;
  const bool hex = body[1] == 'x';
  const size_t first = hex ? 2 : 1;
  if (first >= body.size()) return 0;
  uint32_t cp = 0;
  for (size_t i = first; i < body.size(); ++i) {
    const char c = body[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else return 0;
    cp = cp * (hex ? 16 : 10) + digit;
    if (cp > 0x10FFFF) return 0;
  }
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return cp;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace

std::string DecodeXmlReferences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t semicolon = text[i] == '&' ? text.find(';', i + 1) : std::string_view::npos;
    if (semicolon != std::string_view::npos && semicolon - i <= 10) {
      const std::string_view body = text.substr(i + 1, semicolon - i - 1);
      char named = 0;
      if (body == "amp") named = '&';
      else if (body == "lt") named = '<';
      else if (body == "gt") named = '>';
      else if (body == "quot") named = '"';
      else if (body == "apos") named = '\'';
      if (named) {
        out += named;
        i = semicolon + 1;
        continue;
      }
      if (const uint32_t cp = NumericReference(body)) {
        AppendUtf8(out, cp);
        i = semicolon + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string WebsiteAddress(std::string_view url_cell) {
  const std::string decoded = DecodeXmlReferences(url_cell.substr(0, kUrlCellLimit));
  if (!StartsWithNoCase(decoded, "http://") && !StartsWithNoCase(decoded, "https://"))
    return std::string();
  static const char kHex[] = "0123456789ABCDEF";
  std::string address;
  address.reserve(decoded.size());
  for (const char ch : decoded) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || c == '"') {
      address += '%';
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
