// The values of an XML property list's leaf elements, decoded from their text. Each gives
// nullptr, or the reason the text was refused.
#pragma once

#include <cstdint>
#include <string>

#include "plutil/xml_lexer.h"

// Decimal or 0x-hexadecimal, with a sign; the magnitude must fit 64 bits (63 for negatives
// past -2^63 excluded).
const char* ParseXmlInteger(XmlText text, uint64_t& magnitude, bool& negative);

// A decimal real, or nan, inf and infinity in any case, with a sign.
const char* ParseXmlReal(XmlText text, double& value);

// YYYY[-MM[-DD[THH[:MM[:SS]]]]]Z in UTC, as seconds since 2001. The year may be longer or
// negative, as the dates we write far from now are.
const char* ParseXmlDate(XmlText text, double& seconds_since_2001);

// Base64 with white space anywhere.
const char* ParseXmlData(XmlText text, std::string& bytes);
