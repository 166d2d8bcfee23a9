// SHA-256 against the standard's vectors and against Python's hashlib, whole, streamed in
// uneven pieces and read from files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/file_read.h"
#include "core/sha256.h"

namespace {

namespace fs = std::filesystem;

// Passes the length along with the data, so zero bytes in the text are hashed like any others.
std::string Hex(const std::string& text) { return Sha256Hex(Sha256Of(text.data(), text.size())); }

TEST(Sha256, StandardVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // Padding adds at least 9 bytes, a marker and an 8-byte length, so the 56-byte text spills into
  // a second 64-byte block. The million letters fill 15625 blocks exactly, and their padding takes
  // a block of its own.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.input), c.digest) << c.input.size() << " bytes";
}

// If the four bytes of junk, or their count, outlived the first Final, the second digest would not
// be that of "abc" alone.
TEST(Sha256, FinalStartsAfresh) {
  Sha256 hash;
  hash.Update("junk", 4);
  hash.Final();
  hash.Update("abc", 3);
  EXPECT_EQ(Sha256Hex(hash.Final()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The same size and seed give the same bytes on every run. The unsigned arithmetic wraps at 32
// bits by definition, and the byte is taken from bits 16 to 23 because the lowest bits of such a
// generator repeat after very few steps.
std::string Generated(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return bytes;
}

// Lengths around every block and padding edge, and one of several pieces of the file reader.
TEST(Sha256, AgreesWithHashlibWholeStreamedAndFromFiles) {
  // The process id keeps runs at the same time apart; a folder left behind under the same id is
  // cleared first.
  const fs::path folder = fs::temp_directory_path() / ("wg-sha256-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<size_t> sizes;
  // With 9 bytes of padding at least, 55 and 119 are the last lengths to fit one and two blocks,
  // so this range crosses both edges as well as 64 and 128. In the next list 183 does the same for
  // three blocks.
  for (size_t n = 0; n <= 130; ++n) sizes.push_back(n);
  for (size_t n : {183, 191, 192, 1000, 4095, 4096, 65599}) sizes.push_back(n);
  sizes.push_back((1 << 20) * 2 + 77);  // three pieces of the file reader
  std::vector<std::string> data;
  std::string names;
  for (size_t i = 0; i < sizes.size(); ++i) {
    data.push_back(Generated(sizes[i], static_cast<uint32_t>(i)));
    const fs::path file = folder / std::to_string(i);
    std::ofstream(file, std::ios::binary)
        .write(data[i].data(), static_cast<std::streamsize>(data[i].size()));
    // The paths keep the order of sizes, which is how the digest lines are matched to their data
    // later. The quotes hold a path with spaces together in the shell.
    names += " \"" + file.string() + "\"";
  }
  // The line break inside the script is needed, as Python does not accept a for statement after a
  // semicolon.
  const std::string command =
      "python3 -c \"import hashlib,sys\nfor p in sys.argv[1:]: "
      "print(hashlib.sha256(open(p,'rb').read()).hexdigest())\"" +
      names;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // The output has been read to its end by now, so the child cannot be stuck on a full pipe. A
  // status other than 0 means that Python did not start or that the script failed.
  ASSERT_EQ(pclose(pipe), 0);
  std::istringstream lines(out);

  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string expected;
    ASSERT_TRUE(std::getline(lines, expected));
    EXPECT_EQ(Hex(data[i]), expected) << sizes[i] << " bytes whole";
    Sha256 streamed;
    // Pieces run 1, 4, 13, 40, 24, 73 and so on, between 1 and 97 bytes, so they keep splitting
    // blocks at different places. The added 1 keeps a piece from being empty, and the minimum
    // trims the last one. Empty data skips the loop and tests Final with no Update.
    for (size_t at = 0, piece = 1; at < data[i].size(); at += piece, piece = piece * 3 % 97 + 1)
      streamed.Update(data[i].data() + at, std::min(piece, data[i].size() - at));
    EXPECT_EQ(Sha256Hex(streamed.Final()), expected) << sizes[i] << " bytes streamed";
    Sha256Digest digest;
    uint64_t size = 0;
    std::string error;
    ASSERT_TRUE(Sha256OfFile((folder / std::to_string(i)).string(), digest, size, error)) << error;
    EXPECT_EQ(Sha256Hex(digest), expected) << sizes[i] << " bytes from the file";
    EXPECT_EQ(size, sizes[i]);
  }
  fs::remove_all(folder);
}

TEST(FileRead, RefusesWhatIsNoRegularFileWithAReason) {
  const fs::path folder = fs::temp_directory_path() / ("wg-fileread-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  // A pipe with no writer would block an ordinary open for ever.
  const fs::path fifo = folder / "History.db";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Sha256Digest digest;
  uint64_t size;
  std::string error;
  EXPECT_FALSE(Sha256OfFile(fifo.string(), digest, size, error));
  EXPECT_EQ(error, "not a regular file");
  // A folder is refused too, but only the refusal is checked, not its wording.
  EXPECT_FALSE(Sha256OfFile(folder.string(), digest, size, error));
  EXPECT_FALSE(Sha256OfFile((folder / "missing").string(), digest, size, error));
  EXPECT_EQ(error, "No such file or directory");

  std::ofstream(folder / "small", std::ios::binary) << "0123456789";
  std::string start;
  // A limit below the file's size cuts the text, and one above it is no error. The second call
  // reuses the string, so its old contents must be replaced, not added to.
  ASSERT_TRUE(ReadFileStart((folder / "small").string(), 4, start, error));
  EXPECT_EQ(start, "0123");
  ASSERT_TRUE(ReadFileStart((folder / "small").string(), 100, start, error));
  EXPECT_EQ(start, "0123456789");
  fs::remove_all(folder);
}

}  // namespace
