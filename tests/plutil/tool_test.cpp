// The command line and the files: what the loader and a user meet.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bplist_builder.h"
#include "plutil/tool.h"
#include "plutil_test_util.h"

namespace {

class PlutilTool : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/plutil-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    for (const std::string& name : Files()) std::remove(Path(name).c_str());
    rmdir(Path("folder").c_str());
    rmdir(m_dir.c_str());
  }

  std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(m_dir.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name != "folder") names.push_back(name);
      }
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs the tool in-process; gives its exit code and what it printed.
  int Run(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
    args.insert(args.begin(), "plutil");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::FILE* o = std::tmpfile();
    std::FILE* e = std::tmpfile();
    const int code = RunPlutil(static_cast<int>(argv.size()), argv.data(), o, e);
    for (auto [file, text] : {std::pair{o, out}, std::pair{e, err}}) {
      std::string s;
      std::rewind(file);
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) s.append(buffer, n);
      std::fclose(file);
      if (text) *text = s;
    }
    return code;
  }

  static std::string SmallPlist() {
    BplistBuilder b;
    b.Dict({{b.Ascii("title"), b.Ascii("R&D")}});
    return b.Build();
  }
  static std::string SmallXml() { return Doc("<dict>\n\t<key>title</key>\n\t<string>R&amp;D</string>\n</dict>\n"); }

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
      {{"-convert", "xml1", "-o", "out", "a", "b"}, "only one input file can be converted at a time"},
      {{"-convert", "xml1", "-x", "-o", "out", "in"}, "unknown option -x"},
      {{"-convert", "xml1", "-o"}, "option -o needs a value"},
      {{"-convert"}, "option -convert needs a value"},
      {{"-convert", "xml1", "-convert", "xml1", "-o", "out", "in"}, "option -convert given twice"},
  };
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
  const std::vector<std::vector<std::string>> orders = {
      {"-convert", "xml1", "-s", "-o", Path("out.xml"), Path("in.plist")},  // the loader's order
      {Path("in.plist"), "-o", Path("out.xml"), "-convert", "xml1"},
      {"-o", Path("out.xml"), "-s", Path("in.plist"), "-convert", "xml1", "-s"},
  };
  for (const auto& args : orders) {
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
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(m_dir.c_str()), 0);
  EXPECT_EQ(Run({"-convert", "xml1", "-o", "out.xml", "--", "-in.plist"}), 0);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(Read("out.xml"), SmallXml());
}

TEST_F(PlutilTool, ReplacesAnExistingOutput) {
  Write("in.plist", SmallPlist());
  Write("out.xml", std::string(100000, 'o'));
  EXPECT_EQ(Run({"-convert", "xml1", "-o", Path("out.xml"), Path("in.plist")}), 0);
  EXPECT_EQ(Read("out.xml"), SmallXml());
}

TEST_F(PlutilTool, RefusedInputLeavesNoFileBehind) {
  Write("in.plist", BadReference());
  std::string out, err;
  EXPECT_EQ(Run({"-convert", "xml1", "-s", "-o", Path("out.xml"), Path("in.plist")}, &out, &err), 1);
  EXPECT_EQ(err, "plutil: " + Path("in.plist") + ": object reference out of range\n");
  EXPECT_EQ(out, "");
  EXPECT_EQ(Files(), std::vector<std::string>{"in.plist"});
}

// A failure after much output was written (the bound is met late) must not leave the
// temporary file, nor touch an output that was there before.
TEST_F(PlutilTool, LateFailureKeepsThePreviousOutput) {
  BplistBuilder b;
  int object = b.Ascii("boom");
  for (int i = 0; i < 40; ++i) object = b.Array({object, object});
  Write("in.plist", b.Build());
  Write("out.xml", "previous");
  std::string err;
  EXPECT_EQ(Run({"-convert", "xml1", "-o", Path("out.xml"), Path("in.plist")}, nullptr, &err), 1);
  EXPECT_NE(err.find(": output would exceed "), std::string::npos) << err;
  EXPECT_EQ(Read("out.xml"), "previous");
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.plist", "out.xml"}));
}

TEST_F(PlutilTool, FileErrorsNameTheFile) {
  Write("in.plist", SmallPlist());
  mkdir(Path("folder").c_str(), 0700);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-convert", "xml1", "-o", Path("out.xml"), Path("missing.plist")},
       "plutil: " + Path("missing.plist") + ": No such file or directory\n"},
      {{"-convert", "xml1", "-o", Path("out.xml"), Path("folder")},
       "plutil: " + Path("folder") + ": is a folder, not a file\n"},
      {{"-convert", "xml1", "-o", Path("nowhere/out.xml"), Path("in.plist")},
       "plutil: " + Path("nowhere/out.xml") + ": No such file or directory\n"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(Run(c.first, nullptr, &err), 1);
    EXPECT_EQ(err, c.second);
  }
  Write("empty.plist", "");
  std::string err;
  EXPECT_EQ(Run({"-convert", "xml1", "-o", Path("out.xml"), Path("empty.plist")}, nullptr, &err), 1);
  EXPECT_EQ(err, "plutil: " + Path("empty.plist") + ": file is empty\n");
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
  EXPECT_EQ(out, "");
}

}  // namespace
