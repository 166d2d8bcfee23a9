// Shared helpers of the converter tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "plutil/convert.h"

inline const std::string kPlistHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
inline const std::string kPlistFoot = "</plist>\n";

struct Converted {
  bool ok;
  std::string xml;
  std::string error;
};

inline Converted ConvertText(const std::string& input, const PlistLimits& limits = PlistLimits()) {
  Converted c;
  c.ok = ConvertPlistToXmlString(reinterpret_cast<const uint8_t*>(input.data()), input.size(),
                                 c.xml, c.error, limits);
  return c;
}

// The XML of a document whose root converts to `body` (the lines between the header and
// </plist>).
inline std::string Doc(const std::string& body) { return kPlistHead + body + kPlistFoot; }

// What converting must give: the text, and the same text again when that text is converted,
// since our own output is a valid input that is already in order.
inline std::string ConvertOk(const std::string& input) {
  const Converted c = ConvertText(input);
  EXPECT_TRUE(c.ok) << c.error;
  if (c.ok) {
    const Converted again = ConvertText(c.xml);
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.xml, c.xml) << "converting the output again changed it";
  }
  return c.xml;
}

inline std::string ConvertError(const std::string& input,
                                const PlistLimits& limits = PlistLimits()) {
  const Converted c = ConvertText(input, limits);
  EXPECT_FALSE(c.ok) << "converted to:\n" << c.xml.substr(0, 2000);
  EXPECT_FALSE(c.error.empty());
  return c.error;
}
