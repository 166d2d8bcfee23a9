// The command line and the files: what the loader and a user meet. Built natively and for
// Windows, where the output is renamed over an existing file by other calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bplist_builder.h"
#include "plutil/tool.h"
#include "plutil_test_util.h"

namespace {

namespace fs = std::filesystem;

// Runs the command-line converter in-process on files in a fresh folder for each test, then checks
// the exit code, both output streams and what is left on disk. A test puts its input down with
// Write, calls Run with the arguments a shell would pass, and compares Read and Files with what it
// expects. SmallPlist and SmallXml are a matching input and output, while BadReference is an input
// that has to be refused. The file helpers share the folder path in m_dir, so SetUp must have set
// it before they are used.
class PlutilTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    m_dir = (fs::temp_directory_path() / ("plutil-test-" + std::to_string(stamp))).string();
    // create_directory gives false for a folder that already exists, so a repeated stamp stops the
    // test here instead of mixing its files with older ones.
    ASSERT_TRUE(fs::create_directory(m_dir));
  }
  void TearDown() override {
    // With an error code passed in, a file that cannot be removed does not throw, so cleaning up
    // cannot fail a test.
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
  }

  std::string Path(const std::string& name) const { return (fs::path(m_dir) / name).string(); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The files in the test folder (not folders).
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order; sorting lets the tests compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs the tool in-process; gives its exit code and what it printed.
  int Run(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
    args.insert(args.begin(), "plutil");
    std::vector<const char*> argv;
    // These pointers lead into the strings of args, so args must not change from here until
    // RunPlutil returns.
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::FILE* o = std::tmpfile();
    std::FILE* e = std::tmpfile();
    const int code = RunPlutil(static_cast<int>(argv.size()), argv.data(), o, e);
    for (auto [file, text] : {std::pair{o, out}, std::pair{e, err}}) {
      std::string s;
      // Writing left the position at the end of the text; without going back, the loop below would
      // read nothing.
      std::rewind(file);
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) s.append(buffer, n);
      std::fclose(file);
      // Replaces the caller's string rather than appending, so one string can serve several runs.
      // Null means the caller does not want the text.
      if (text) *text = s;
    }
    return code;
  }

  // Braced items are evaluated left to right, so the key becomes object 0, the value 1 and the
  // dictionary 2. Build takes the last object as the top one. The ampersand in the value makes
  // escaping visible in SmallXml.
  static std::string SmallPlist() {
    BplistBuilder b;
    b.Dict({{b.Ascii("title"), b.Ascii("R&D")}});
    return b.Build();
  }
  static std::string SmallXml() {
    return Doc("<dict>\n\t<key>title</key>\n\t<string>R&amp;D</string>\n</dict>\n");
  }

  // The file holds two objects, the boolean as 0 and the array as 1, so the array's second
  // reference, 9, lies beyond the last object.
  static std::string BadReference() {
    BplistBuilder b;
    b.Array({b.Bool(true), 9});
    return b.Build();
  }

  std::string m_dir;
};

TEST_F(PlutilTool, UsageErrors) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "no command given"},
      {{"-convert", "json", "-o", "out", "in"}, "unsupported format json (only xml1 is supported)"},
      {{"-convert", "xml1", "in"}, "no output file given (-o)"},
      {{"-convert", "xml1", "-o", "out"}, "no input file given"},
      {{"-convert", "xml1", "-o", "out", "a", "b"},
       "only one input file can be converted at a time"},
      {{"-convert", "xml1", "-x", "-o", "out", "in"}, "unknown option -x"},
      {{"-convert", "xml1", "-o"}, "option -o needs a value"},
      {{"-convert"}, "option -convert needs a value"},
      {{"-convert", "xml1", "-convert", "xml1", "-o", "out", "in"}, "option -convert given twice"},
  };
  // The reason must be the whole first line of the error stream, with the usage line after it.
  // Asking for help is different: it exits with 0 and prints the usage to standard output.
  for (const auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(Run(c.first, &out, &err), 1) << c.second;
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.substr(0, err.find('\n')), std::string("plutil: ") + c.second);
    EXPECT_NE(err.find("\nusage: plutil -convert xml1 [-s] -o OUTPUT INPUT\n"), std::string::npos);
  }
  std::string out, err;
  EXPECT_EQ(Run({"-help"}, &out, &err), 0);
  EXPECT_EQ(out.rfind("usage: plutil", 0), 0u);
  EXPECT_EQ(err, "");
}

TEST_F(PlutilTool, ConvertsWithOptionsInAnyOrder) {
  Write("in.plist", SmallPlist());
  // The last order also gives -s twice, which is accepted, although a second -convert is a usage
  // error.
  const std::vector<std::vector<std::string>> orders = {
      {"-convert", "xml1", "-s", "-o", Path("out.xml"), Path("in.plist")},  // the loader's order
      {Path("in.plist"), "-o", Path("out.xml"), "-convert", "xml1"},
      {"-o", Path("out.xml"), "-s", Path("in.plist"), "-convert", "xml1", "-s"},
  };
  for (const auto& args : orders) {
    // Without this, the output of the previous order could make a run that wrote nothing look
    // right.
    std::remove(Path("out.xml").c_str());
    std::string out, err;
    EXPECT_EQ(Run(args, &out, &err), 0) << err;
    EXPECT_EQ(out + err, "");
    EXPECT_EQ(Read("out.xml"), SmallXml());
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.plist", "out.xml"}));
}

TEST_F(PlutilTool, DoubleDashEndsTheOptions) {
  Write("-in.plist", SmallPlist());
  const fs::path cwd = fs::current_path();
  // The argument itself has to begin with a dash, and Path would put the folder in front of it, so
  // the test works from inside the folder. It goes back before TearDown removes that folder.
  fs::current_path(m_dir);
  EXPECT_EQ(Run({"-convert", "xml1", "-o", "out.xml", "--", "-in.plist"}), 0);
  fs::current_path(cwd);
  EXPECT_EQ(Read("out.xml"), SmallXml());
}

TEST_F(PlutilTool, ReplacesAnExistingOutput) {
  Write("in.plist", SmallPlist());
  // Much longer than the new text, so any old bytes left after it would show in the comparison.
  Write("out.xml", std::string(100000, 'o'));
  EXPECT_EQ(Run({"-convert", "xml1", "-o", Path("out.xml"), Path("in.plist")}), 0);
  EXPECT_EQ(Read("out.xml"), SmallXml());
}

TEST_F(PlutilTool, RefusedInputLeavesNoFileBehind) {
  Write("in.plist", BadReference());
  std::string out, err;
  EXPECT_EQ(Run({"-convert", "xml1", "-s", "-o", Path("out.xml"), Path("in.plist")}, &out, &err),
            1);
  EXPECT_EQ(err, "plutil: " + Path("in.plist") + ": object reference out of range\n");
  EXPECT_EQ(out, "");
  EXPECT_EQ(Files(), std::vector<std::string>{"in.plist"});
}

// A failure after much output was written (the bound is met late) must not leave the
// temporary file, nor touch an output that was there before.
TEST_F(PlutilTool, LateFailureKeepsThePreviousOutput) {
  BplistBuilder b;
  int object = b.Ascii("boom");
  // Each array refers twice to the object before it, so 41 objects in a file of 206 bytes stand
  // for 2^40 strings. With 40 levels the nesting stays under the limit of 512, which leaves the
  // output bound as the one that is met.
  for (int i = 0; i < 40; ++i) object = b.Array({object, object});
  Write("in.plist", b.Build());
  Write("out.xml", "previous");
  std::string err;
  EXPECT_EQ(Run({"-convert", "xml1", "-o", Path("out.xml"), Path("in.plist")}, nullptr, &err), 1);
  EXPECT_NE(err.find(": output would exceed "), std::string::npos) << err;
  EXPECT_EQ(Read("out.xml"), "previous");
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.plist", "out.xml"}));
}

// The reason is the system's own text, which differs between systems; natively it is known.
TEST_F(PlutilTool, FileErrorsNameTheFile) {
  Write("in.plist", SmallPlist());
  fs::create_directory(Path("folder"));
  // Each row fails at a different point: no input, a folder as input, an output folder that does
  // not exist, and an input of no bytes. The same position in named holds the path to be blamed,
  // which in the third row is the output.
  const std::vector<std::string> cases[] = {
      {"-convert", "xml1", "-o", Path("out.xml"), Path("missing.plist")},
      {"-convert", "xml1", "-o", Path("out.xml"), Path("folder")},
      {"-convert", "xml1", "-o", Path("nowhere/out.xml"), Path("in.plist")},
      {"-convert", "xml1", "-o", Path("out.xml"), Path("empty.plist")},
  };
  const std::string named[] = {Path("missing.plist"), Path("folder"), Path("nowhere/out.xml"),
                               Path("empty.plist")};
#ifdef _WIN32
  const char* reasons[] = {nullptr, "is a folder, not a file", nullptr, "file is empty"};
#else
  const char* reasons[] = {"No such file or directory", "is a folder, not a file",
                           "No such file or directory", "file is empty"};
#endif
  Write("empty.plist", "");
  for (size_t i = 0; i < 4; ++i) {
    std::string err;
    EXPECT_EQ(Run(cases[i], nullptr, &err), 1);
    const std::string prefix = "plutil: " + named[i] + ": ";
    EXPECT_EQ(err.substr(0, prefix.size()), prefix);
    // A null reason leaves only the prefix checked, for the rows where the system words the
    // message.
    if (reasons[i]) {
      EXPECT_EQ(err, prefix + reasons[i] + "\n");
    }
  }
  // The folder made above is missing from this list because Files skips folders; no out.xml may
  // appear.
  EXPECT_EQ(Files(), (std::vector<std::string>{"empty.plist", "in.plist"}));
}

TEST_F(PlutilTool, DashWritesToStandardOutput) {
  Write("in.plist", SmallPlist());
  std::string out, err;
  EXPECT_EQ(Run({"-convert", "xml1", "-o", "-", Path("in.plist")}, &out, &err), 0);
  EXPECT_EQ(out, SmallXml());
  EXPECT_EQ(err, "");
  Write("bad.plist", BadReference());
  EXPECT_EQ(Run({"-convert", "xml1", "-o", "-", Path("bad.plist")}, &out, &err), 1);
  // The first element of the bad array is valid, yet nothing of it may reach standard output. Run
  // has overwritten the text of the earlier success.
  EXPECT_EQ(out, "");
}

}  // namespace
