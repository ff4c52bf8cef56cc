#include "core/text.h"

#include <gtest/gtest.h>

#include "core/codec.h"

namespace velmarind {
namespace {

TEST(TrimView, RemovesWideSpaceOnBothEnds) {
  EXPECT_EQ(TrimView(u" \t\r\n\v\f\u3000a b\u3000 "), u"a b");
  EXPECT_EQ(TrimView(u"\u3000\u3000"), u"");
  EXPECT_EQ(TrimView(u""), u"");
  EXPECT_EQ(Trim(u"x"), u"x");
  EXPECT_FALSE(IsWideSpace(u'a'));
  EXPECT_FALSE(IsWideSpace(0));
}

TEST(CutUnits, NeverSplitsASurrogatePair) {
  // U+1F600 is the pair D83D DE00.
  const Text face = u"\U0001F600";
  struct Case {
    Text text;
    size_t limit;
    Text expected;
  } cases[] = {
      {u"abc", 5, u"abc"},                           // shorter: whole
      {u"abc", 3, u"abc"},                           // exactly the limit
      {u"abcd", 2, u"ab"},                           // plain cut
      {u"ab" + face, 3, u"ab"},                      // cut between the halves: before the pair
      {u"ab" + face, 4, u"ab" + face},               // pair ends at the limit
      {u"ab" + face + u"c", 4, u"ab" + face},        // cut after the pair
      {face + face, 1, u""},                         // nothing fits
      {face, 0, u""},
      {Text(u"ab\xD83D", 3) + u"x", 3, Text(u"ab\xD83D", 3)},  // lone high surrogate: cut as is
      {Text(u"a\xDE00", 2) + u"x", 1, u"a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(CutUnits(c.text, c.limit)), c.expected) << c.text.size() << " cut at " << c.limit;
    Text owned = c.text;
    CutTo(owned, c.limit);
    EXPECT_EQ(owned, c.expected);
  }
}

TEST(FormatInts, FillsPercentDInOrder) {
  EXPECT_EQ(FormatInts(u"你已掌握单词数:%d   还剩下:%d", {3, 27}), u"你已掌握单词数:3   还剩下:27");
  EXPECT_EQ(FormatInts(u"%d%%", {50}), u"50%");
  EXPECT_EQ(FormatInts(u"%d and %d", {1}), u"1 and %d");
  EXPECT_EQ(FormatInts(u"%d", {-5}), u"-5");
}

TEST(Utf8, RoundTripAndReplacement) {
  const Text text = u"猫ねこ cat \U0001F600 é";
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  EXPECT_EQ(ToUtf8(u"\xD800"), "\xEF\xBF\xBD");
  EXPECT_EQ(FromUtf8("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(FromUtf8("\xE7\x8C"), u"\uFFFD");
}

}  // namespace
}  // namespace velmarind
