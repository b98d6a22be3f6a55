// Names without regard to case and the one UTF-8 decoder.
#include "platform/kernel/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextTest, NamesMatchWithoutRegardToAsciiCase) {
  EXPECT_TRUE(plat::same_name("Screen Saver.Orvale", "screen saver.ORVALE"));
  EXPECT_FALSE(plat::same_name("trace", "traces"));
  EXPECT_FALSE(plat::same_name("\xc3\xa9", "\xc3\x89"));  // only A-Z fold
  EXPECT_FALSE(plat::same_name(static_cast<const char*>(nullptr), "x"));
  EXPECT_TRUE(plat::same_name("", ""));
}

TEST(TextTest, DecodesWellFormedUtf8AndRefusesTheRest) {
  struct Case {
    std::string bytes;
    std::size_t length;
    char32_t code;
  } cases[] = {
      {"A", 1, U'A'},
      {"\xc3\xa9", 2, U'\u00e9'},
      {"\xe2\x82\xac", 3, U'\u20ac'},
      {"\xf0\x9f\x98\x80", 4, U'\U0001F600'},
      {"\xc3", 0, 0},                  // cut short
      {"\x80", 0, 0},                  // a stray continuation byte
      {"\xc0\xaf", 0, 0},              // overlong
      {"\xed\xa0\x80", 0, 0},          // a surrogate
      {"\xf4\x90\x80\x80", 0, 0},      // beyond U+10FFFF
      {"\xe2\x28\xa1", 0, 0},          // a broken sequence
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    char32_t got = 0;
    EXPECT_EQ(plat::utf8_decode(c.bytes, &got), c.length) << c.bytes;
    if (c.length) {
      EXPECT_EQ(got, c.code) << c.bytes;
      std::string back;
      plat::utf8_append(got, back);
      EXPECT_EQ(back, c.bytes);
    }
  }
}

}  // namespace
