#include "app/data_exchange.h"
#include "core/codec.h"

#include <optional>

#include <gtest/gtest.h>

namespace velmarind {
namespace {

TEST(ReadUnsignedLikeScanfTest, LooksAtTheFirst63CharactersOnly) {
  // 62 blanks and a digit: the digit is the 63rd character, still read.
  EXPECT_EQ(ReadUnsignedLikeScanf(Text(62, u' ') + u"9"), 9u);
  // 63 blanks: the digit after them is not looked at.
  EXPECT_EQ(ReadUnsignedLikeScanf(Text(63, u' ') + u"9"), std::nullopt);
  // Digits beyond the 63rd character are cut off.
  EXPECT_EQ(ReadUnsignedLikeScanf(Text(62, u'0') + u"12"), 1u);
}

TEST(DataExchangeTextTest, MessagesAreTheDialogsOwn) {
  EXPECT_EQ(kEnterPositiveInteger, u"请输入一个正整数。");
  EXPECT_EQ(FormatIntegerBetween(1, 1000000), u"请输入一个在 1 和 1000000 之间的整数。");
  EXPECT_EQ(FormatIntegerBetween(-5, 7), u"请输入一个在 -5 和 7 之间的整数。");
}

struct Members {
  uint32_t time1 = 11;
  uint32_t time2 = 22;
  uint32_t maxWord = 33;
};

TEST(ReadEditsTest, AllValidEditsAreStored) {
  Members m;
  ExchangeResult r = ReadEdits({u"5", u" 6x", u"30"}, m.time1, m.time2, m.maxWord);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.failedIndex, -1);
  EXPECT_TRUE(r.message.empty());
  EXPECT_EQ(m.time1, 5u);
  EXPECT_EQ(m.time2, 6u);
  EXPECT_EQ(m.maxWord, 30u);
}

TEST(ReadEditsTest, StopsAtTheFirstEditWithoutANumber) {
  struct Case {
    std::array<Text, 3> edits;
    int failedIndex;
    int failedId;
    Members after;
  } cases[] = {
      // The first edit fails: nothing changes.
      {{u"", u"6", u"40"}, 0, 1000, {11, 22, 33}},
      // The second fails: Time1 keeps its new value, the others their old ones.
      {{u"7", u"abc", u"40"}, 1, 1014, {7, 22, 33}},
      // The third fails: both times are stored.
      {{u"7", u"-1", u"x40"}, 2, 1019, {7, 4294967295u, 33}},
      // Two bad edits: the first one is reported.
      {{u"7", u"", u""}, 1, 1014, {7, 22, 33}},
  };
  for (const Case& c : cases) {
    Members m;
    ExchangeResult r = ReadEdits(c.edits, m.time1, m.time2, m.maxWord);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedIndex, c.failedIndex);
    EXPECT_EQ(r.failedControlId, c.failedId);
    EXPECT_EQ(r.message, u"请输入一个正整数。");
    EXPECT_EQ(m.time1, c.after.time1) << c.failedIndex;
    EXPECT_EQ(m.time2, c.after.time2) << c.failedIndex;
    EXPECT_EQ(m.maxWord, c.after.maxWord) << c.failedIndex;
  }
}

TEST(ReadEditsTest, BatchSizeMustLieBetweenOneAndAMillion) {
  struct Case {
    Text maxWord;
    bool ok;
    uint32_t stored;
  } cases[] = {
      {u"0", false, 0u},
      {u"1", true, 1u},
      {u"1000000", true, 1000000u},
      {u"1000001", false, 1000001u},
      {u"-1", false, 4294967295u},
      {u"4294967297", true, 1u},  // wraps to 1 first, then passes
  };
  for (const Case& c : cases) {
    Members m;
    ExchangeResult r = ReadEdits({u"8", u"9", c.maxWord}, m.time1, m.time2, m.maxWord);
    EXPECT_EQ(r.ok, c.ok) << ToUtf8(c.maxWord);
    // The member holds the new value even when the range check fails.
    EXPECT_EQ(m.maxWord, c.stored) << ToUtf8(c.maxWord);
    EXPECT_EQ(m.time1, 8u);
    EXPECT_EQ(m.time2, 9u);
    if (c.ok) {
      EXPECT_EQ(r.failedIndex, -1);
      EXPECT_TRUE(r.message.empty());
    } else {
      EXPECT_EQ(r.failedIndex, 2);
      EXPECT_EQ(r.failedControlId, 1019);
      EXPECT_EQ(r.message, u"请输入一个在 1 和 1000000 之间的整数。");
    }
  }
}

}  // namespace
}  // namespace velmarind
