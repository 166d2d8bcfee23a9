// JSON text (RFC 8259) appended to a caller's buffer, for writers that stream millions of
// lines: no allocation but the buffer's own growth.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text as a JSON string, quotes included. '"', '\' and the control characters are escaped
// (\n, \t and the other short forms where JSON has one, else \u00XX), and so are U+2028 and
// U+2029, which JSON allows raw but JavaScript does not. A byte that does not begin a valid
// UTF-8 character stands for U+FFFD, so the output is always valid UTF-8. With
// decode_xml_references, references such as "&amp;" and "&#233;" become the characters they
// stand for, as DecodeXmlReferences decodes them.
void AppendJsonString(std::string_view text, std::string& out, bool decode_xml_references = false);

void AppendJsonInt(int64_t value, std::string& out);
// The shortest text that reads back as the same double; null for NaN and the infinities,
// which JSON cannot write.
void AppendJsonDouble(double value, std::string& out);
inline void AppendJsonBool(bool value, std::string& out) { out += value ? "true" : "false"; }
inline void AppendJsonNull(std::string& out) { out += "null"; }
