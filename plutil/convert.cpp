/*
 * Chooses a reader from the first bytes of the input and runs it against an XML writer that
 * carries the output limit. Data starting with "bplist" goes to the binary reader, and text whose
 * first character after an optional byte-order mark and white space is '<' goes to the XML reader.
 * The string form takes the same path through a sink that appends to the caller's string.
 */
#include "plutil/convert.h"

#include <cstring>

#include "plutil/readers.h"

namespace {

class StringSink : public PlistXmlSink {
 public:
  explicit StringSink(std::string& text) : m_text(text) {}
  bool Write(const char* data, size_t size, std::string&) override {
    m_text.append(data, size);
    return true;
  }

 private:
  std::string& m_text;
};

bool LooksLikeXml(const uint8_t* data, size_t size) {
  size_t i = 0;
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) i = 3;
  while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
  return i < size && data[i] == '<';
}

}  // namespace

uint64_t PlistDefaultOutputLimit(size_t input_size) {
  // Computed in 64 bits, so a 32-bit size_t cannot wrap: a 1 MiB input gives 64 + 64 = 128 MiB, an
  // empty one 64 MiB.
  return (uint64_t(64) << 20) + uint64_t(64) * input_size;
}

bool ConvertPlistToXml(const uint8_t* data, size_t size, PlistXmlSink& sink, std::string& error,
                       const PlistLimits& limits) {
  const uint64_t limit = limits.max_output ? limits.max_output : PlistDefaultOutputLimit(size);
  const int max_depth = limits.max_depth > 0 ? limits.max_depth : 512;
  PlistXmlOut out(sink, limit);
  bool done;
  if (size >= 6 && std::memcmp(data, "bplist", 6) == 0) {
    done = ConvertBinaryPlist(data, size, out, max_depth, error);
  } else if (LooksLikeXml(data, size)) {
    done = ConvertXmlPlist(data, size, out, max_depth, error);
  } else {
    error = size == 0 ? "file is empty" : "not a binary or XML property list";
    return false;
  }
  // Finish runs only after a successful read, so a reader's own reason in `error` is not replaced.
  if (done && !out.Finish()) {
    error = out.error();
    done = false;
  }
  return done;
}

bool ConvertPlistToXmlString(const uint8_t* data, size_t size, std::string& xml, std::string& error,
                             const PlistLimits& limits) {
  xml.clear();
  StringSink sink(xml);
  return ConvertPlistToXml(data, size, sink, error, limits);
}
