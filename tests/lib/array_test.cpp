/*
 * Checks how Array<T> takes, resizes, indexes and prints its storage. The tests build arrays that
 * own their memory or lie over a caller's buffer, then read count, base, owns and data directly.
 * Contents are often compared through text(), which streams the array into a string, so those
 * checks depend on operator<< too.
 */
#include "lib/array.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

template <typename T>
std::string text(const Array<T>& a) {
  std::ostringstream os;
  os << a;
  return os.str();
}

}  // namespace

TEST(Array, ConstructionWithACount) {
  Array<float> a(1000);
  EXPECT_EQ(a.count, 1000);
  EXPECT_EQ(a.base, 0);
  EXPECT_EQ(a.owns, 1);
  ASSERT_NE(a.data, nullptr);
  Array<std::uint32_t> d;
  EXPECT_EQ(d.count, 1);
  EXPECT_EQ(d.base, 0);
  // The default constructor gives one element, not none. It is filled before printing so the text
  // does not depend on what new storage holds.
  d.fill(0);
  EXPECT_EQ(text(d), "[0]");
}

TEST(Array, ResizeFollowsKeepAndExact) {
  struct Case {
    std::uint16_t n;
    bool keep, exact;
    std::uint16_t count;
    int kept;  // leading elements that must survive
    bool new_storage;
  };
  const Case cases[] = {
      {5, true, false, 5, 3, true},   // grows, keeps 0..2
      {2, true, false, 3, 3, false},  // never shrinks without exact
      {2, true, true, 2, 2, true},    // shrinks to the first two
      {3, true, true, 3, 3, false},   // same count: nothing
      {3, false, true, 3, 3, false}, {0, true, true, 0, 0, true},
  };
  for (const Case& c : cases) {
    Array<int> a(3);
    for (int i = 0; i < 3; ++i) a[i] = 10 + i;
    // Only compared below, never read through, since resize may release this block. With {2, true,
    // false} it must still equal a.data.
    int* before = a.data;
    a.resize(c.n, c.keep, c.exact);
    EXPECT_EQ(a.count, c.count) << c.n << c.keep << c.exact;
    EXPECT_EQ(a.data != before, c.new_storage) << c.n << c.keep << c.exact;
    for (int i = 0; i < c.kept; ++i) EXPECT_EQ(a[i], 10 + i);
  }
}

TEST(Array, ResizeWithoutKeepCopiesNothingAndTheCallerWritesAll) {
  Array<std::uint32_t> colours;
  colours.fill(0);
  colours.resize(4, false, true);
  ASSERT_EQ(colours.count, 4);
  for (int i = 0; i < 4; ++i) colours[i] = 0x10u * i;
  EXPECT_EQ(text(colours), "[0, 16, 32, 48]");
}

TEST(Array, StorageOfAnotherOwnerIsNeverGrown) {
  int storage[4] = {1, 2, 3, 4};
  Array<int> view(storage, 4);
  testing::internal::CaptureStderr();
  // Only this call asks for more than the 4 elements present. The exact shrink to 2 is ignored
  // without a message.
  view.resize(10, true, false);
  view.resize(2, true, true);
  view.resize(4, false, true);
  std::string err = testing::internal::GetCapturedStderr();
  // One box, only for the growth.
  EXPECT_EQ(err.find("Array: Cannot extend non-deletable array: 10 to 4"), 0u) << err;
  EXPECT_EQ(err.find("Array:", 1), std::string::npos) << err;
  EXPECT_EQ(view.count, 4);
  EXPECT_EQ(view.data, storage);
  EXPECT_EQ(text(view), "[1, 2, 3, 4]");
}

TEST(Array, BaseShiftsTheIndexButNotTheText) {
  int storage[3] = {0, 0, 0};
  Array<int> a(storage, 3, 1);
  // Base 1 makes the valid indices 1 to 3, so a[1] is storage[0] and a[3] is storage[2].
  a[1] = 7;
  a[3] = 9;
  EXPECT_EQ(storage[0], 7);
  EXPECT_EQ(storage[2], 9);
  EXPECT_EQ(text(a), "[7, 0, 9]");
}

TEST(Array, PrintsInTheStreamsFormat) {
  Array<float> a(3);
  a[0] = 0.5f;
  a[1] = 0.25f;
  a[2] = 2;
  EXPECT_EQ(text(a), "[0.5, 0.25, 2]");
  std::ostringstream os;
  os.precision(3);
  os.setf(std::ios::fixed);
  a[1] = 1.0f / 3;
  os << a;
  EXPECT_EQ(os.str(), "[0.500, 0.333, 2.000]");
  Array<float> empty(0);
  EXPECT_EQ(text(empty), "[]");
}
