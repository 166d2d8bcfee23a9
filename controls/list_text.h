// What a list cell shows on the screen. Cells keep the converted file's bytes: UTF-8 text with
// XML references such as "&amp;" or "&#233;" left as written. Only the screen decodes them;
// sorting and the reports keep working on the bytes.
#pragma once

#include <string>
#include <string_view>

// Replaces &amp; &lt; &gt; &quot; &apos; &#NNN; and &#xHH; by the UTF-8 of the character they
// stand for. A reference that names no valid character, or is not closed by ';', stays as
// written.
std::string DecodeXmlReferences(std::string_view text);

// Reads UTF-8 into UTF-16; false (and `out` empty) when the bytes are not valid UTF-8.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& out);

// Both steps: the characters a cell stands for. False when the cell is not UTF-8, and the
// caller shows its bytes in the system's ANSI code page instead.
bool DecodeCellForScreen(std::string_view cell, std::u16string& out);
