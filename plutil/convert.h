// Converting a property list, binary ("bplist00") or XML, into the XML form that the platform's
// own converter writes: the history scanner reads that text line by line, so the layout (one
// element per line, tab indentation, keys sorted by UTF-16 code units) is part of the contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where converted text goes, in pieces of up to a buffer's size.
class PlistXmlSink {
 public:
  virtual ~PlistXmlSink() = default;
  // Gives false to stop the conversion (a write failed); the reason goes into `error`.
  virtual bool Write(const char* data, size_t size, std::string& error) = 0;
};

struct PlistLimits {
  // Bytes of XML the conversion may write before it gives up; 0 means PlistDefaultOutputLimit.
  // Objects shared by reference are written out in full wherever they are referenced, so a
  // small hostile file could otherwise ask for an exponential amount of text.
  uint64_t max_output = 0;
  // Containers nested deeper than this are refused.
  int max_depth = 512;
};

// The default output bound for an input of `input_size` bytes: generous for real files
// (a history converts to about three times its binary size), small enough that a hostile
// file cannot fill a disk.
uint64_t PlistDefaultOutputLimit(size_t input_size);

// Converts `data` and streams the XML into `sink`. Gives false with a short reason in `error`
// (for example "object reference out of range") when the input is malformed or hostile; the
// sink may then have received part of the text, which the caller throws away.
bool ConvertPlistToXml(const uint8_t* data, size_t size, PlistXmlSink& sink, std::string& error,
                       const PlistLimits& limits = PlistLimits());

// The same into a string (tests, small files).
bool ConvertPlistToXmlString(const uint8_t* data, size_t size, std::string& xml, std::string& error,
                             const PlistLimits& limits = PlistLimits());
