// CCText: block reuse, exact-fit growth and the shared empty block.
#include "lib/cctext.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace zx {
namespace {

class CCTextTest : public ::testing::Test {};

// Capacity counts units without the terminator, so "abc" in an exact block has capacity 3. The
// last check reads one unit past the text, which must be NUL even when the text is empty.
void ExpectState(const CCText& s, std::u16string_view text, uint32_t capacity) {
  EXPECT_EQ(s.view(), text);
  EXPECT_EQ(s.length(), text.size());
  EXPECT_EQ(s.capacity(), capacity);
  EXPECT_EQ(s.text()[s.length()], u'\0');
}

// Equal addresses show that nothing was allocated: neither appending an empty text nor asking for
// a buffer of 0 may give the string a block of its own.
TEST_F(CCTextTest, NewStringsShareTheEmptyBlock) {
  CCText a, b;
  EXPECT_FALSE(a.ownsBlock());
  EXPECT_EQ(a.text(), b.text());
  ExpectState(a, u"", 0);
  a += u"";
  EXPECT_EQ(a.text(), b.text());
  EXPECT_EQ(a.buffer(0), b.text());
}

// The block is reused only when the new text is strictly shorter than the capacity: 2 units stay
// in a block of 3, while 3 units get a new one.
TEST_F(CCTextTest, AssignKeepsTheBlockOnlyForShorterTexts) {
  CCText s;
  s = u"abc";
  ExpectState(s, u"abc", 3);
  const char16_t* block = s.text();
  s = u"ab";
  ExpectState(s, u"ab", 3);
  EXPECT_EQ(s.text(), block);
  s = u"xyz";  // as long as the capacity: a new block
  ExpectState(s, u"xyz", 3);
  EXPECT_NE(s.text(), block);
}

TEST_F(CCTextTest, FirstAssignOfTheEmptyTextMakesAnOwnBlock) {
  CCText s;
  s = u"";
  EXPECT_TRUE(s.ownsBlock());
  ExpectState(s, u"", 0);
}

TEST_F(CCTextTest, AppendGrowsToAnExactFit) {
  CCText s;
  s = u"abc";
  const char16_t* block = s.text();
  s += u"de";
  ExpectState(s, u"abcde", 5);
  EXPECT_NE(s.text(), block);
}

// Appending does fill a block to the brim: 2 + 1 units fit a capacity of 3.
TEST_F(CCTextTest, AppendFitsInPlaceAfterAShorterAssign) {
  CCText s;
  s = u"abc";
  s = u"ab";
  const char16_t* block = s.text();
  s += u"c";
  ExpectState(s, u"abc", 3);
  EXPECT_EQ(s.text(), block);
}

TEST_F(CCTextTest, EmptyAndNullAppendsChangeNothing) {
  CCText s;
  s = u"abc";
  const char16_t* block = s.text();
  // The complaint goes to the debug output of the run that owns the string.
  char path[] = "/tmp/zx-cctext-log-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the unique name is wanted, since the log opens the path itself.
  close(fd);
  Output err(2);
  DebugLog log;
  ASSERT_TRUE(log.Open(path, err));
  s.Append(u"", &log);
  ExpectState(s, u"abc", 3);
  s.Append(nullptr, &log);
  s += nullptr;  // no run to tell
  ExpectState(s, u"abc", 3);
  EXPECT_EQ(s.text(), block);
  log.Close();
  std::ifstream written(path);
  std::string logged((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  // One line for three calls: the empty append is no error, and the null one through += has no log
  // to write to.
  EXPECT_EQ(logged, "Invalid String += CCText\n");
  std::remove(path);
}

TEST_F(CCTextTest, BufferGrowsOnceAndKeepsTheText) {
  CCText s;
  s = u"abc";
  char16_t* grown = s.buffer(s.length() + 1);
  ExpectState(s, u"abc", 4);
  EXPECT_EQ(s.buffer(4), grown);
  EXPECT_EQ(s.buffer(2), grown);
  ExpectState(s, u"abc", 4);
}

TEST_F(CCTextTest, ClearKeepsTheBlock) {
  CCText s;
  s = u"abc";
  const char16_t* block = s.text();
  s.clear();
  ExpectState(s, u"", 3);
  EXPECT_EQ(s.text(), block);
}

TEST_F(CCTextTest, SelfAppendAndSelfAssign) {
  CCText s;
  s = u"abc";
  s += s.text();  // reads the old block before releasing it
  ExpectState(s, u"abcabc", 6);
  // The source overlaps the target: units 3 to 5 move to 0 to 2, and the terminator then lands on
  // unit 3, where the source began. It must not be written before the copy is done. Three units
  // are fewer than the capacity of 6, so the block stays.
  s = s.text() + 3;  // a tail of the string's own block
  ExpectState(s, u"abc", 6);
}

TEST_F(CCTextTest, CopiesAreDeepAndMovesHandOver) {
  CCText a;
  a = u"abc";
  CCText b(a);
  EXPECT_NE(b.text(), a.text());
  ExpectState(b, u"abc", 3);
  b += u"d";
  ExpectState(a, u"abc", 3);

  const char16_t* block = a.text();
  CCText c(std::move(a));
  EXPECT_EQ(c.text(), block);
  EXPECT_FALSE(a.ownsBlock());  // NOLINT(bugprone-use-after-move): defined state
  ExpectState(a, u"", 0);

  // The copy needs 4 units and c has room for 3, so it gets a new exact block.
  c = b;
  ExpectState(c, u"abcd", 4);
  c = CCText();
  EXPECT_FALSE(c.ownsBlock());
}

}  // namespace
}  // namespace zx
