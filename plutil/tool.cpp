/*
 * Parses the command line, reads the input whole, and converts it to standard output or to a file.
 * Arguments are checked completely before any file is touched. For a file, FileSink passes the XML
 * to a PlistOutputFile, whose Commit puts it in place after the conversion has succeeded. Each
 * failure prints one reason to `err` and gives exit code 1.
 */
#include "plutil/tool.h"

#include <cstring>
#include <memory>
#include <string>

#include "plutil/convert.h"
#include "plutil/file_io.h"

namespace {

const char kUsage[] =
    "usage: plutil -convert xml1 [-s] -o OUTPUT INPUT\n"
    "  -convert xml1  convert the property list INPUT (binary or XML) to XML\n"
    "  -o OUTPUT      the file to write; - writes to standard output\n"
    "  -s             print nothing on success\n"
    "  --             ends the options (for an INPUT that starts with -)\n";

int UsageError(std::FILE* err, const std::string& reason) {
  std::fprintf(err, "plutil: %s\n%s", reason.c_str(), kUsage);
  return 1;
}

int FileError(std::FILE* err, const std::string& file, const std::string& reason) {
  std::fprintf(err, "plutil: %s: %s\n", file.c_str(), reason.c_str());
  return 1;
}

// Streams into the temporary output file and remembers whether the failure was its own.
class FileSink : public PlistXmlSink {
 public:
  explicit FileSink(PlistOutputFile& file) : m_file(file) {}
  bool Write(const char* data, size_t size, std::string& error) override {
    if (m_file.Write(data, size, error)) return true;
    // Both the input and the output can make a conversion fail with a text in `error`; this flag
    // lets RunPlutil name the right file.
    m_failed = true;
    return false;
  }
  bool failed() const { return m_failed; }

 private:
  PlistOutputFile& m_file;
  bool m_failed = false;
};

}  // namespace

int RunPlutil(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const char* format = nullptr;
  const char* output = nullptr;
  const char* input = nullptr;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" is too short to be an option, so it counts as an input name, and after "--"
    // everything does.
    const bool option = !options_done && arg.size() > 1 && arg[0] == '-';
    if (!option) {
      if (input) return UsageError(err, "only one input file can be converted at a time");
      input = argv[i];
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-convert" || arg == "-o") {
      if (i + 1 >= argc) return UsageError(err, "option " + arg + " needs a value");
      // Refers to whichever pointer the option fills, so one null check catches a repeat of
      // either.
      const char*& slot = arg == "-o" ? output : format;
      if (slot) return UsageError(err, "option " + arg + " given twice");
      // The value is taken as it stands even if it starts with '-', which is what lets "-o -"
      // work.
      slot = argv[++i];
    } else if (arg == "-s") {
      // Conversion prints nothing on success anyway; accepted for the callers that ask.
    } else if (arg == "-help" || arg == "-h") {
      std::fputs(kUsage, out);
      return 0;
    } else {
      return UsageError(err, "unknown option " + arg);
    }
  }
  if (!format) return UsageError(err, "no command given");
  if (std::strcmp(format, "xml1") != 0) {
    return UsageError(err,
                      std::string("unsupported format ") + format + " (only xml1 is supported)");
  }
  if (!output) return UsageError(err, "no output file given (-o)");
  if (!input) return UsageError(err, "no input file given");

  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  std::string error;
  // Reading comes before the output is created, so an unreadable input leaves no temporary file.
  // It also lets INPUT and OUTPUT be the same file, as the bytes are already in memory.
  if (!ReadPlistInput(input, data, size, error)) return FileError(err, input, error);

  if (std::strcmp(output, "-") == 0) {
    // Standard output cannot be taken back, so the whole text is made before any is written.
    std::string xml;
    if (!ConvertPlistToXmlString(data.get(), size, xml, error)) return FileError(err, input, error);
    // The XML no longer needs the input, so its memory is released before writing.
    data.reset();
    SetPlistStreamBinary(out);
    // The flush brings out errors that buffering would hide until after the exit code was chosen.
    if (std::fwrite(xml.data(), 1, xml.size(), out) != xml.size() || std::fflush(out) != 0) {
      return FileError(err, "-", "cannot write to standard output");
    }
    return 0;
  }

  PlistOutputFile file;
  if (!file.Create(output, error)) return FileError(err, output, error);
  FileSink sink(file);
  if (!ConvertPlistToXml(data.get(), size, sink, error)) {
    file.Discard();
    return FileError(err, sink.failed() ? output : input, error);
  }
  // Until this succeeds, a file already at the target keeps its old contents.
  if (!file.Commit(error)) return FileError(err, output, error);
  return 0;
}
