// What a list cell shows on the screen. Cells keep the converted file's bytes: UTF-8 text with
// XML references such as "&amp;" or "&#233;" left as written. Only the screen decodes them;
// sorting and the reports keep working on the bytes.
#pragma once

#include <string>
#include <string_view>

// The characters a cell stands for: its references decoded, its UTF-8 read as UTF-16. False
// when the cell is not UTF-8, and the caller shows its bytes in the system's ANSI code page
// instead.
bool DecodeCellForScreen(std::string_view cell, std::u16string& out);
