/*
 * Exercises String, whose handles share a reference-counted StringRep, and the block list that
 * supplies memory for both. Sharing is checked by comparing rep() and text() pointers and refs()
 * counts, since equal characters alone would not show whether a copy was made. The scrambling
 * tests feed the output of scramble(), whole, altered or cut, back into unscramble() and expect
 * either the old text or an untouched string. The pool tests count blocks(), so they depend on the
 * fixture's sweeps and on their strings being locals, destroyed before the closing sweep.
 */
#include "lib/string.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every test starts from an empty block list, so block counts are its own.
class StringTest : public testing::Test {
 protected:
  void SetUp() override { sweep_block_list(); }
  void TearDown() override { sweep_block_list(); }
};

}  // namespace

TEST_F(StringTest, CopiesShareOneRepresentation) {
  String a("hello");
  EXPECT_EQ(a.refs(), 1u);
  {
    String b(a);
    String c;
    c = b;
    EXPECT_EQ(a.rep(), b.rep());
    EXPECT_EQ(a.rep(), c.rep());
    EXPECT_EQ(a.text(), c.text());  // no characters copied
    EXPECT_EQ(a.refs(), 3u);
  }
  EXPECT_EQ(a.refs(), 1u);
  EXPECT_STREQ(a.text(), "hello");
}

TEST_F(StringTest, AssigningTheSameRepresentationChangesNothing) {
  String a("same");
  String b(a);
  const StringRep* rep = a.rep();
  // Assigning from a holder of the same representation has to be neutral: a lost or extra
  // reference would make the count something other than 2.
  a = a;
  a = b;
  EXPECT_EQ(a.rep(), rep);
  EXPECT_EQ(a.refs(), 2u);
}

TEST_F(StringTest, TextAssignmentReusesAnUnsharedBufferThatIsLongEnough) {
  String a("abcd");
  const StringRep* rep = a.rep();
  const char* buffer = a.text();
  // With a single holder and three characters fitting where four were, the new text is written in
  // place, so both addresses stay the same.
  a = "abc";
  EXPECT_EQ(a.rep(), rep);
  EXPECT_EQ(a.text(), buffer);
  EXPECT_STREQ(a.text(), "abc");
  // The length in the buffer now stands for its capacity.
  a = "abcd";
  // The memory was made for four characters but now reads as length 3, and 4 > 3 forces a new
  // representation.
  EXPECT_NE(a.rep(), rep);
  EXPECT_STREQ(a.text(), "abcd");

  String b("abcd");
  b = "abcde";
  EXPECT_STREQ(b.text(), "abcde");
  EXPECT_EQ(b.refs(), 1u);
}

TEST_F(StringTest, TextAssignmentToASharedStringLeavesTheOthersAlone) {
  String a("long text");
  String b(a);
  // "x" would fit in the old buffer, but writing there would change a as well. So b takes a new
  // representation and the old count drops from 2 to 1.
  b = "x";
  EXPECT_NE(a.rep(), b.rep());
  EXPECT_STREQ(a.text(), "long text");
  EXPECT_STREQ(b.text(), "x");
  EXPECT_EQ(a.refs(), 1u);
}

TEST_F(StringTest, TextAssignmentFromItsOwnBuffer) {
  String a("abcdef");
  // The source lies inside the buffer being overwritten. Four characters fit in place of six, so
  // positions 2 to 5 go to 0 to 3, and the copy must cope with the overlap.
  a = a.text() + 2;
  EXPECT_STREQ(a.text(), "cdef");
}

TEST_F(StringTest, LowerChangesEveryHolder) {
  String a("MiXeD 123 \xc4Z");
  String b(a);
  // Unlike text assignment, lower() does not detach a shared string first: it edits the common
  // buffer, so b changes too. The non-ASCII byte 0xC4 must come through as it was.
  a.lower();
  EXPECT_STREQ(a.text(), "mixed 123 \xc4z");
  EXPECT_STREQ(b.text(), "mixed 123 \xc4z");
  EXPECT_EQ(a.rep(), b.rep());
}

TEST_F(StringTest, FromSixteenBitIntegers) {
  // -32768 is the edge case: its positive counterpart does not fit in 16 bits, so the sign cannot
  // simply be dropped within that type.
  const std::pair<std::int16_t, const char*> cases[] = {
      {-5, "-5"}, {0, "0"}, {32767, "32767"}, {-32768, "-32768"}};
  for (auto [value, text] : cases) EXPECT_STREQ(String(value).text(), text);
}

TEST_F(StringTest, JoiningMakesNewRepresentations) {
  String a("tr");
  String b(a);
  String c = a + "0.txt";
  EXPECT_STREQ(c.text(), "tr0.txt");
  EXPECT_STREQ(a.text(), "tr");
  a += String("1");
  EXPECT_STREQ(a.text(), "tr1");
  EXPECT_STREQ(b.text(), "tr");
  // The right-hand side is the target itself, so both halves must be read before the old
  // representation is let go: 3 + 3 characters give 6.
  a += a;
  EXPECT_STREQ(a.text(), "tr1tr1");
  EXPECT_EQ(std::strlen(a.text()), 6u);
  std::ostringstream os;
  os << a;
  EXPECT_EQ(os.str(), "tr1tr1");
}

TEST_F(StringTest, ScrambledForm) {
  String s("AB");
  ASSERT_TRUE(s.scramble(String("k")));
  // 'A' ^ 'k' = 0x2a, 'B' ^ 'k' = 0x29, checksum 0x41 + 0x42 = 0x83.
  EXPECT_STREQ(s.text(), "2a 29 83");
  String empty("");
  ASSERT_TRUE(empty.scramble(String("key")));
  EXPECT_STREQ(empty.text(), "00");
  // An empty text scrambles to a bare checksum, and unscramble() wants at least one data group
  // before it, so this one case does not round trip.
  EXPECT_FALSE(empty.unscramble(String("key")));
  EXPECT_STREQ(empty.text(), "00");
}

TEST_F(StringTest, ScrambleRoundTrips) {
  const char* texts[] = {"a", "secret", "Pass Word 42!", "\x80\xff\xe9t\xe9",
                         "a much longer text than the key is"};
  const char* keys[] = {"k", "key", "\xff\x80", "a key longer than some texts"};
  for (const char* text : texts) {
    for (const char* key : keys) {
      String s(text);
      ASSERT_TRUE(s.scramble(String(key)));
      // Each character becomes two digits and a space, followed by a two-digit checksum: "a" gives
      // 3 * 1 + 2 = 5. The bytes of "secret" add up to 646, so the sum has to be cut down to fit
      // two digits.
      EXPECT_EQ(std::strlen(s.text()), 3 * std::strlen(text) + 2);
      EXPECT_STRNE(s.text(), text);
      EXPECT_TRUE(s.unscramble(String(key))) << text << " / " << key;
      EXPECT_STREQ(s.text(), text);
    }
  }
}

TEST_F(StringTest, UppercaseDigitsAreRead) {
  String s("AB");
  s.scramble(String("k"));
  std::string upper = s.text();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  String t(upper.c_str());
  EXPECT_TRUE(t.unscramble(String("k")));
  EXPECT_STREQ(t.text(), "AB");
}

TEST_F(StringTest, UnscrambleFailuresLeaveTheText) {
  String scrambled("password");
  scrambled.scramble(String("right"));
  std::string stored = scrambled.text();
  // A checksum that does not match, and a plain byte below 32.
  std::string bad_sum = stored;
  // The last digit is swapped for another valid one, so the text still parses and only the
  // comparison of the sums can refuse it.
  bad_sum.back() = bad_sum.back() == '0' ? '1' : '0';
  String control("x");
  control.scramble(String("k"));                                   // "13 78"
  // "6b 13 78" decodes to the bytes 0 and 0x78, whose sum 0x78 matches the checksum. Only the test
  // for control bytes can reject it.
  std::string with_control = std::string("6b ") + control.text();  // 'k' ^ 'k' = 0

  const std::pair<std::string, const char*> cases[] = {
      {"", "k"},          {"ab", "k"},       {"2a ", "k"},        {"2a 29 83", ""},
      {bad_sum, "right"}, {stored, "wrong"}, {with_control, "k"}, {"not scrambled at all", "k"},
  };
  for (const auto& [text, key] : cases) {
    String s(text.c_str());
    const StringRep* rep = s.rep();
    EXPECT_FALSE(s.unscramble(String(key))) << '"' << text << "\" / " << key;
    // A refused text must keep its very representation, not just equal characters, so other
    // holders would notice nothing.
    EXPECT_EQ(s.rep(), rep);
    EXPECT_EQ(s.text(), text);
  }
}

TEST_F(StringTest, CutTextsAreReadWithinTheirEnd) {
  // Four characters: one data group, then a checksum group of one digit.
  String s("2a 4");
  // The full form of "A" under this key is "2a 41". With the last digit gone, reading two digits
  // for the checksum would run onto the terminator.
  EXPECT_FALSE(s.unscramble(String("k")));
  EXPECT_STREQ(s.text(), "2a 4");
}

TEST_F(StringTest, EmptyKeyIsRefused) {
  String s("text");
  EXPECT_FALSE(s.scramble(String("")));
  EXPECT_STREQ(s.text(), "text");
}

TEST_F(StringTest, The257thObjectTakesASecondBlock) {
  std::vector<std::unique_ptr<String>> strings;
  for (int i = 0; i < 256; ++i) strings.emplace_back(new String("x"));
  // 256 handles and their 256 representations: one block each.
  EXPECT_EQ(block_list().blocks(), 2u);
  strings.emplace_back(new String("x"));
  EXPECT_EQ(block_list().blocks(), 4u);
  // Slots come back to the free lists, never to their blocks.
  strings.clear();
  EXPECT_EQ(block_list().blocks(), 4u);
  // Two blocks of 256 slots for each kind hold exactly 512 strings, so this refill runs on
  // released slots alone. The 513th string then needs one more block of each kind.
  for (int i = 0; i < 512; ++i) strings.emplace_back(new String("y"));
  EXPECT_EQ(block_list().blocks(), 4u);
  strings.emplace_back(new String("y"));
  EXPECT_EQ(block_list().blocks(), 6u);
}

TEST_F(StringTest, SlotsAreHandedOutInAddressOrder) {
  std::vector<std::unique_ptr<String>> strings;
  for (int i = 0; i < 4; ++i) strings.emplace_back(new String("z"));
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(reinterpret_cast<char*>(strings[i].get()) - reinterpret_cast<char*>(strings[i - 1].get()),
              static_cast<std::ptrdiff_t>(sizeof(String)));
  }
  // A released slot is the next one handed out.
  String* second = strings[1].get();
  strings[1].reset();
  // The slot is freed in a separate step first. In a single reset(new ...) the new object would be
  // allocated before the old one was released and would land elsewhere.
  strings[1].reset(new String("again"));
  EXPECT_EQ(strings[1].get(), second);
}

TEST_F(StringTest, StringsOnTheStackOnlyPoolTheirRepresentations) {
  std::vector<String> strings;
  // The vector builds the handles in its own buffer, bypassing String's operator new, so only
  // representations count: 256 fill one block and the next opens a second.
  strings.reserve(300);
  for (int i = 0; i < 256; ++i) strings.emplace_back(static_cast<std::int16_t>(i));
  EXPECT_EQ(block_list().blocks(), 1u);
  strings.emplace_back("one more");
  EXPECT_EQ(block_list().blocks(), 2u);
  EXPECT_STREQ(strings[255].text(), "255");
}

namespace {

struct Bigger : String {
  using String::String;
  // Makes the object larger than a String slot. The inherited operator new is asked for this
  // bigger size and must not answer with a pooled slot.
  char extra[64] = {};
};

}  // namespace

TEST_F(StringTest, ObjectsOfAnotherSizeUseTheHeap) {
  std::unique_ptr<String> s(new Bigger("derived"));
  // Only its representation is pooled.
  EXPECT_EQ(block_list().blocks(), 1u);
  EXPECT_STREQ(s->text(), "derived");
}

TEST_F(StringTest, PoolThatCannotGrowReportsOutOfMemory) {
  String before("made before");
  block_list().set_limit(block_list().blocks());
  std::vector<String> filling;
  testing::internal::CaptureStderr();
  // The first block still has room; the 256th representation finds none.
  filling.reserve(256);
  // Together with the string made before, these use up all 256 slots of the one block the limit
  // allows.
  for (int i = 0; i < 255; ++i) filling.emplace_back("fill");
  std::string quiet = testing::internal::GetCapturedStderr();
  EXPECT_EQ(quiet, "");

  testing::internal::CaptureStderr();
  String lost("lost");
  // No handle has come from the pool yet, so this needs a first block of its kind. It is refused,
  // and the null result means the constructor does not run.
  String* handle = new String("handle");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("error: Out of memory"), std::string::npos) << err;
  EXPECT_EQ(handle, nullptr);
  EXPECT_STREQ(lost.text(), "");
  EXPECT_EQ(lost.refs(), 0u);

  // Working with a string without a representation does no harm.
  testing::internal::CaptureStderr();
  lost.lower();
  lost += before;
  lost = "again";
  String copy(lost);
  // Sharing an existing representation takes no slot, so this works even with the pool full, and
  // the count of before rises to 2.
  copy = before;
  EXPECT_FALSE(lost.unscramble(String("k")));
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(copy.text(), "made before");
  EXPECT_STREQ(before.text(), "made before");
  EXPECT_EQ(before.refs(), 2u);
}

TEST_F(StringTest, SweepStartsTheListAfresh) {
  { String a("a"); }
  EXPECT_EQ(block_list().blocks(), 1u);
  sweep_block_list();
  // If the free list still offered slots of the swept block, b would take one of those and the
  // count would stay at 0.
  String b("b");
  EXPECT_EQ(block_list().blocks(), 1u);
  EXPECT_STREQ(b.text(), "b");
}
