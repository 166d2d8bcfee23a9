/*
 * Checks an owning handle wrapper whose closing function and no-handle value are template
 * arguments. The closing functions append to one global list, so a test reads from it what was
 * closed and in which order; the fixture empties the list before each test. Handles sit in inner
 * blocks where their destructors matter, so that these have run by the time the list is compared.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/unique_handle.h"

namespace {

// The closing functions record what they closed; closing kFailingHandle reports a failure.
std::vector<long> g_closed;
constexpr int kFailingHandle = 13;

bool CloseNumber(int handle) {
  g_closed.push_back(handle);
  return handle != kFailingHandle;
}

int g_objects[3];
bool CloseObject(int* object) {
  // An object is recorded as its index in the array: &g_objects[2] becomes 2 and fits the same
  // list as the descriptors.
  g_closed.push_back(object - g_objects);
  return true;
}

// Like a file descriptor: 0 is a handle, -1 is none.
using Descriptor = UniqueHandle<int, CloseNumber, -1>;
using Object = UniqueHandle<int*, CloseObject>;
// Like a Windows file handle: a pointer whose none is all bits set.
bool CloseAddress(void*) { return true; }
using FileLike = UniqueHandle<void*, CloseAddress, -1>;

class UniqueHandleTest : public ::testing::Test {
 protected:
  void SetUp() override { g_closed.clear(); }
};

TEST_F(UniqueHandleTest, TheNoHandleValueIsPartOfTheType) {
  EXPECT_EQ(Descriptor::none(), -1);
  EXPECT_EQ(Object::none(), nullptr);
  EXPECT_EQ(FileLike::none(), reinterpret_cast<void*>(std::intptr_t{-1}));
  {
    const Descriptor none, invalid(-1);
    const Object noObject;
    EXPECT_FALSE(none);
    EXPECT_FALSE(invalid);
    EXPECT_FALSE(noObject);
  }
  EXPECT_TRUE(g_closed.empty()) << "nothing held, nothing closed";

  {
    // Locals are destroyed in reverse order of declaration, so third closes before zero.
    const Descriptor zero(0);
    const Object third(&g_objects[2]);
    EXPECT_TRUE(zero);
    EXPECT_TRUE(third);
  }
  EXPECT_EQ(g_closed, (std::vector<long>{2, 0})) << "the third object, then descriptor 0";
}

TEST_F(UniqueHandleTest, MovesHandTheHandleOverAndCloseItOnce) {
  {
    Descriptor a(4);
    Descriptor b(std::move(a));
    // What a handle holds once moved from is what these lines test.
    EXPECT_EQ(a.get(), -1);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(b.get(), 4);
    Descriptor c(5);
    c = std::move(b);  // closes 5, takes 4
    EXPECT_EQ(g_closed, std::vector<long>{5});
    EXPECT_EQ(b.get(), -1);  // NOLINT(bugprone-use-after-move)
    // The reference names c itself: the assignment must neither close 4 nor lose it.
    auto& same = c;
    c = std::move(same);
    EXPECT_EQ(c.get(), 4) << "a move onto itself keeps the handle open";
    EXPECT_EQ(g_closed, std::vector<long>{5});
  }
  EXPECT_EQ(g_closed, (std::vector<long>{5, 4}));
}

TEST_F(UniqueHandleTest, ResetClosesWhatWasHeldAndReportsAFailedClose) {
  Descriptor d(kFailingHandle);
  EXPECT_TRUE(d.reset(kFailingHandle)) << "the handle already held stays open";
  EXPECT_TRUE(g_closed.empty());
  // The false is the closer's answer for the old handle, 13; the new handle, 7, is taken all the
  // same.
  EXPECT_FALSE(d.reset(7));
  EXPECT_EQ(d.get(), 7);
  EXPECT_TRUE(d.reset());
  EXPECT_FALSE(d);
  EXPECT_TRUE(d.reset()) << "with nothing held there is nothing to fail";
  EXPECT_EQ(g_closed, (std::vector<long>{kFailingHandle, 7}));
}

TEST_F(UniqueHandleTest, ReleaseGivesTheHandleUpUnclosed) {
  int released;
  {
    Descriptor d(9);
    released = d.release();
    // Being empty now, d closes nothing when the block ends.
    EXPECT_FALSE(d);
  }
  EXPECT_EQ(released, 9);
  EXPECT_TRUE(g_closed.empty());
}

}  // namespace
