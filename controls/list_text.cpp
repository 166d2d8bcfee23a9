/*
 * Turns a cell's bytes into UTF-16 text for display.
 */
#include "controls/list_text.h"

#include "core/utf8.h"
#include "core/xml_refs.h"

// References are expanded first, while the text is still UTF-8.
bool DecodeCellForScreen(std::string_view cell, std::u16string& out) {
  return Utf8ToUtf16(DecodeXmlReferences(cell), out);
}
