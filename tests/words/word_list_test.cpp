#include "words/word_list.h"

#include <gtest/gtest.h>

#include "words/levels.h"

namespace velmarind {
namespace {

struct LineCase {
  const char16_t* line;
  int32_t number;
  const char16_t* word;
  const char16_t* reading;
  const char16_t* note;
  const char16_t* pos;
};

TEST(ParseWordLine, LineShapes) {
  const LineCase cases[] = {
      // A
      {u"12", 12, u"12", u"", u"12", u""},
      {u"word", 0, u"word", u"", u"word", u""},
      // A⇥B
      {u"3\tcat", 3, u"cat", u"3", u"cat", u""},
      // A⇥B⇥C: the third column is the note, not the reading
      {u"4\tcat\tanimal", 4, u"cat", u"", u"animal", u""},
      // A⇥B⇥C⇥D
      {u"5\t猫\tねこ\tcat", 5, u"猫", u"ねこ", u"cat", u""},
      // A⇥B⇥C⇥D⇥E and more columns
      {u"12\tword\treading\tnote\t7", 12, u"word", u"reading", u"note", u"7"},
      {u"12\tword\treading\tnote\t7\textra\tmore", 12, u"word", u"reading", u"note", u"7"},
      // a TAB after the third or fourth column
      {u"6\tB\tC\t", 6, u"B", u"C", u"", u""},
      {u"7\tB\tC\tD\t", 7, u"B", u"C", u"D", u""},
      // empty and white space only
      {u"", 0, u"", u"", u"", u""},
      {u" \t\u3000 \r", 0, u"", u"", u"", u""},
      // trimming of every column, CR of CR LF, ideographic space
      {u"  8 \t\u3000word\u3000\t reading \t note \t 名词 \r", 8, u"word", u"reading", u"note", u"名词"},
      // number: sign, digits up to the first non-digit, 0 without digits
      {u"-3\tx\ty\tz", -3, u"x", u"y", u"z", u""},
      {u"+9\tx\ty\tz", 9, u"x", u"y", u"z", u""},
      {u"42abc\tx\ty\tz", 42, u"x", u"y", u"z", u""},
      {u"abc\tx\ty\tz", 0, u"x", u"y", u"z", u""},
      {u"99999999999\tx\ty\tz", 2147483647, u"x", u"y", u"z", u""},
      // part of speech: first 20 units of 25
      {u"1\tw\tr\tn\tABCDEFGHIJKLMNOPQRSTUVWXY", 1, u"w", u"r", u"n", u"ABCDEFGHIJKLMNOPQRST"},
  };
  for (const LineCase& c : cases) {
    const WordEntry e = ParseWordLine(c.line);
    SCOPED_TRACE(::testing::Message() << "line " << ToUtf8(c.line));
    EXPECT_EQ(e.nNumber, c.number);
    EXPECT_EQ(e.strWord, c.word);
    EXPECT_EQ(e.strReading, c.reading);
    EXPECT_EQ(e.strNote, c.note);
    EXPECT_EQ(e.PosView(), c.pos);
  }
}

TEST(WordEntry, SetPosKeepsTwentyUnitsAndZeroFillsTheRest) {
  WordEntry e;
  e.SetPos(u"ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(e.PosView(), u"ABCDEFGHIJKLMNOPQRST");
  e.SetPos(u"7");
  EXPECT_EQ(e.PosView(), u"7");
  for (size_t i = 1; i < kPosUnits; ++i) EXPECT_EQ(e.szPos[i], 0) << i;
  WordEntry copy = e;
  copy.strWord = u"changed";
  copy.SetPos(u"9");
  EXPECT_EQ(e.PosView(), u"7");
  EXPECT_TRUE(e.strWord.empty());
  // A part of speech whose 20th unit is the first half of a pair loses the
  // whole pair, not half of it.
  e.SetPos(Text(19, u'n') + u"\U0001F600");
  EXPECT_EQ(e.PosView(), Text(19, u'n'));
  e.SetPos(Text(18, u'n') + u"\U0001F600x");
  EXPECT_EQ(e.PosView(), Text(18, u'n') + u"\U0001F600");
}

TEST(PosText, CodesNamesAndOwnText) {
  struct Case {
    const char16_t* pos;
    const char16_t* shown;
  } cases[] = {
      {u"7", u"名词"},     {u"1", u"寒暄语"}, {u"21", u"助词"}, {u"12", u"形容动词"}, {u"14", u"动词1"},
      {u"22", u"22"},      {u"25", u"25"},     {u"0", u"0"},    {u"-3", u"-3"},       {u"名词", u"名词"},
      {u"", u""},          {u"7x", u"名词"},   {u"99999999999", u"99999999999"},
  };
  for (const Case& c : cases) EXPECT_EQ(PosText(c.pos), c.shown) << ToUtf8(c.pos);
  // A whole szPos buffer: the text stops at its first zero unit.
  WordEntry e = ParseWordLine(u"12\tword\treading\tnote\t7");
  EXPECT_EQ(PosText(TextView(e.szPos.data(), e.szPos.size())), u"名词");
}

TEST(PosNames, TableRowsNumberedByPosition) {
  ASSERT_EQ(g_PosNames.size(), 22u);
  for (size_t i = 0; i < g_PosNames.size(); ++i) EXPECT_EQ(g_PosNames[i].nCode, static_cast<int32_t>(i));
  EXPECT_EQ(Text(g_PosNames[0].szName), u"");
  EXPECT_EQ(Text(g_PosNames[11].szName), u"连接词");
  EXPECT_EQ(Text(g_PosNames[20].szName), u"接头词");
}

class SplitWordTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetWordData(); }
  void TearDown() override { ResetWordData(); }
};

TEST_F(SplitWordTextTest, OneEntryPerLineFeedTextAfterLastIsLost) {
  SplitWordText(u"1\ta\n2\tb\n3\tc");
  ASSERT_EQ(g_listWords.size(), 2u);
  EXPECT_EQ(g_listWords[0].nNumber, 1);
  EXPECT_EQ(g_listWords[1].strWord, u"b");
}

TEST_F(SplitWordTextTest, CrLfAndBlankLines) {
  SplitWordText(u"1\ta\tb\tc\r\n\r\n2\td\te\tf\r\n");
  ASSERT_EQ(g_listWords.size(), 3u);
  EXPECT_EQ(g_listWords[0].strNote, u"c");
  EXPECT_EQ(g_listWords[1].nNumber, 0);
  EXPECT_TRUE(g_listWords[1].strWord.empty());
  EXPECT_EQ(g_listWords[2].nNumber, 2);
  EXPECT_EQ(g_listWords[2].strNote, u"f");
}

TEST_F(SplitWordTextTest, EmptyTextsGiveNoEntriesAndCallsAppend) {
  SplitWordText(u"");
  SplitWordText(u"no line feed");
  EXPECT_TRUE(g_listWords.empty());
  SplitWordText(u"\n");
  SplitWordText(u"5\tx\n");
  ASSERT_EQ(g_listWords.size(), 2u);
  EXPECT_EQ(g_listWords[1].nNumber, 5);
  AddWordEntry(u"6\ty");
  ASSERT_EQ(g_listWords.size(), 3u);
  EXPECT_EQ(g_listWords.back().strWord, u"y");
}

TEST(LevelLabels, FirstMatchingLanguageWins) {
  struct Case {
    const char16_t* name;
    const char16_t* word;
    const char16_t* reading;
  } cases[] = {
      {u"英语四级", u"英文", u"音标"}, {u"法语", u"法文", u"音标"},       {u"德语入门", u"德文", u"音标"},
      {u"韩语", u"韩文", u"读音"},     {u"日语N5", u"日文", u"假名"},     {u"", u"日文", u"假名"},
      {u"韩语和英语", u"英文", u"音标"}, {u"德语 法语", u"法文", u"音标"},
  };
  for (const Case& c : cases) {
    const LevelLabels l = LabelsForLevelName(c.name);
    EXPECT_EQ(Text(l.word), c.word) << ToUtf8(c.name);
    EXPECT_EQ(Text(l.reading), c.reading) << ToUtf8(c.name);
    EXPECT_EQ(Text(l.note), u"注释");
    EXPECT_EQ(Text(l.pos), u"词性");
  }
}

}  // namespace
}  // namespace velmarind
