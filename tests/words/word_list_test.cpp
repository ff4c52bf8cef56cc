#include "words/word_list.h"

#include <gtest/gtest.h>

#include <string>

#include "core/codec.h"
#include "platform/fake_message_box.h"
#include "support/test_support.h"
#include "words/levels.h"
#include "words/word_file.h"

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
      // a cut at 20 units that would split a surrogate pair falls before it
      {u"1\tw\tr\tn\tABCDEFGHIJKLMNOPQRS\U0001F600", 1, u"w", u"r", u"n", u"ABCDEFGHIJKLMNOPQRS"},
      {u"1\tw\tr\tn\tABCDEFGHIJKLMNOPQR\U0001F600T", 1, u"w", u"r", u"n", u"ABCDEFGHIJKLMNOPQR\U0001F600"},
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
  const std::array<char16_t, kPosUnits> units = e.szPos.Units();
  EXPECT_EQ(PosText(TextView(units.data(), units.size())), u"名词");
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

// Lines of every shape, with fields short enough to live in an entry and
// long enough to stay in the level's text, columns that repeat text from
// the line's start, white space, signs and zero units.
const char16_t* const kShapes[] = {
    u"12",
    u"a long single column",
    u"3\tcat",
    u"3\ta much longer word",
    u"4\tcatalogue\tanimal kingdom",
    u"5\t猫\tねこ\tcat",
    u"12\tword\treading\tnote\t7",
    u"9\tw\tr\tn\tABCDEFGHIJKLMNOPQRS\U0001F600",
    u"12\twordy words\treadings\tnotes and more\t名词\textra\tmore columns",
    u"6\tBBBBB\tCCCCC\t",
    u"7\tBBBB\tCCCC\tDDDD\t",
    u"",
    u" \t\u3000 \r",
    u"  8 \t\u3000word word\u3000\t reading \t note note \t 名词 \r",
    u"-3\tx\ty\tz",
    u"+9\tlonger x\tlonger y\tlonger z",
    u"99999999999\tx\ty\tz\t12",
    u"1234567890\tten digits\tr\tn\t1",
    u"1\tw\tr\tn\tABCDEFGHIJKLMNOPQRSTUVWXY",
    u"1\tw\tr\tn\tABCD",
    u"\t\t\t\t",
    u"2\tsame\tsame\tsame\tsame",
};

class LoadWordListTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetWordData(); }
  void TearDown() override { ResetWordData(); }

  // The lines, each ended by lf, repeated until the text has at least
  // minUnits units, then a last line without a line feed.
  static Text Corpus(const char16_t* lf, size_t minUnits, std::vector<Text>& lines) {
    Text text;
    do {
      for (const char16_t* shape : kShapes) {
        Text line = shape;
        line += u" ";  // every line a different length as the text grows
        line += FromUtf8(std::to_string(lines.size()));
        text += line;
        text += lf;
        if (Text(lf) == u"\r\n") line += u'\r';
        lines.push_back(line);
      }
    } while (text.size() < minUnits);
    text += u"7\tno line feed after me";
    return text;
  }

  static void ExpectEntries(const std::vector<Text>& lines) {
    ASSERT_EQ(g_listWords.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      const WordEntry expected = ParseWordLine(lines[i]);
      const WordEntry& e = g_listWords[i];
      ASSERT_EQ(e.nNumber, expected.nNumber) << i;
      ASSERT_EQ(e.strWord, expected.strWord) << i;
      ASSERT_EQ(e.strReading, expected.strReading) << i;
      ASSERT_EQ(e.strNote, expected.strNote) << i;
      ASSERT_EQ(e.PosView(), expected.PosView()) << i;
      ASSERT_EQ(e.szPos.Units(), expected.szPos.Units()) << i;
    }
  }

  testing::TempDir dir;
  FakeMessageBox boxes;
};

TEST_F(LoadWordListTest, SameEntriesAsTheLineParseForEveryShapeAndSize) {
  std::filesystem::create_directories("dat");
  struct Case {
    const char* what;
    const char16_t* lf;
    size_t minUnits;
  } cases[] = {
      {"small, LF", u"\n", 1},
      {"small, CR LF", u"\r\n", 1},
      {"many read steps, CR LF", u"\r\n", 600'000},
      {"many read steps, LF", u"\n", 300'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Text> lines;
    const Text text = Corpus(c.lf, c.minUnits, lines);
    const std::string plain = testing::Utf16LeWithBom(text);
    for (const char* name : {"dat/level.txt", "dat/level.dat"}) {
      SCOPED_TRACE(name);
      testing::WriteBytes(name, std::string(name).ends_with(".dat") ? ScrambleWordBytes(plain) : plain);
      LoadWordList(name);
      ExpectEntries(lines);
    }
    // Cutting text in memory gives the same entries.
    g_listWords.clear();
    SplitWordText(text);
    ExpectEntries(lines);
  }
}

TEST_F(LoadWordListTest, UnreadableFilesLeaveTheListEmpty) {
  std::filesystem::create_directories("dat/folder.txt");
  testing::WriteBytes("dat/nobom.txt", std::string("1\0\t\0a\0\n\0", 8));
  testing::WriteBytes("dat/bad.dat", testing::Utf16LeWithBom(u"1\ta\n"));
  const struct {
    const char* name;
    WordFileRead read;
  } cases[] = {{"dat/missing.txt", WordFileRead::kCannotOpen},
               {"dat/folder.txt", WordFileRead::kCannotOpen},
               {"dat/nobom.txt", WordFileRead::kNotText},
               {"dat/bad.dat", WordFileRead::kRefused}};  // the scrambled file's bad trailer
  for (const auto& c : cases) {
    SplitWordText(u"1\tstale entry\n");
    EXPECT_EQ(LoadWordList(c.name), c.read) << c.name;
    EXPECT_TRUE(g_listWords.empty()) << c.name;
  }
  EXPECT_TRUE(boxes.shown.empty());  // the reader reports; the window shows the box
}

TEST_F(LoadWordListTest, EntriesTakenOutOfTheLevelOutliveIt) {
  testing::WriteBytes("level.txt", testing::Utf16LeWithBom(u"1\tfirst word\tyomi\ta long note\t12345\n"
                                                           u"2\tsecond word\tr\tanother note\t7\n"));
  LoadWordList("level.txt");
  ASSERT_EQ(g_listWords.size(), 2u);
  g_curEntry = g_listWords[0];
  std::vector<WordEntry> copies(g_listWords);
  WordEntry moved = std::move(g_listWords[1]);
  WordEntry changed = g_listWords[0];
  changed.strNote = u"changed";
  changed.strWord.clear();
  EXPECT_EQ(g_listWords[0].strNote, u"a long note");
  EXPECT_EQ(g_listWords[0].strWord, u"first word");

  // Another level, then none: the copies keep their own text.
  testing::WriteBytes("other.txt", testing::Utf16LeWithBom(u"9\txxxxxxxxxxxxxxxxxx\tyyyyyyyy\tzzzzzzzzzzzzz\t9999\n"));
  LoadWordList("other.txt");
  g_listWords.clear();
  EXPECT_EQ(g_curEntry.strWord, u"first word");
  EXPECT_EQ(g_curEntry.strNote, u"a long note");
  EXPECT_EQ(g_curEntry.PosView(), u"12345");
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[1].strWord, u"second word");
  EXPECT_EQ(copies[1].strNote, u"another note");
  EXPECT_EQ(moved.strWord, u"second word");
  EXPECT_EQ(moved.nNumber, 2);
  EXPECT_EQ(changed.strNote, u"changed");
}

TEST_F(LoadWordListTest, GrowingTheListKeepsEveryEntry) {
  SplitWordText(u"1\tthe first word\tyomi\tits own note\n2\tsecond\tr\tnote two\n");
  ASSERT_EQ(g_listWords.size(), 2u);
  for (int i = 0; i < 100; ++i) {
    g_listWords.push_back(g_listWords[0]);  // an entry of the list itself, while the list grows
    AddWordEntry(u"3\tadded one by one\tr\tn");
  }
  SplitWordText(u"4\tcut again later\tr\tlater note\n");
  g_listWords.shrink_to_fit();
  ASSERT_EQ(g_listWords.size(), 203u);
  EXPECT_EQ(g_listWords[0].strWord, u"the first word");
  EXPECT_EQ(g_listWords[1].strNote, u"note two");
  for (size_t i = 2; i < 202; i += 2) {
    EXPECT_EQ(g_listWords[i].strWord, u"the first word") << i;
    EXPECT_EQ(g_listWords[i + 1].strWord, u"added one by one") << i;
  }
  EXPECT_EQ(g_listWords[202].strNote, u"later note");
  g_listWords = std::vector<WordEntry>{ParseWordLine(u"5\treplaced entry")};
  ASSERT_EQ(g_listWords.size(), 1u);
  EXPECT_EQ(g_listWords[0].strWord, u"replaced entry");
}

TEST(EntryText, BehavesAsText) {
  struct Case {
    const char16_t* text;
  } cases[] = {{u""}, {u"a"}, {u"abc"}, {u"abcd"}, {u"猫"}, {u"a much longer text than three units"}};
  for (const Case& c : cases) {
    EntryText t;
    t = c.text;
    EXPECT_EQ(t, c.text);
    EXPECT_EQ(t.size(), Text(c.text).size());
    EXPECT_EQ(t.empty(), Text(c.text).empty());
    EXPECT_EQ(Text(t), Text(c.text));
    EntryText copy = t;
    EntryText moved = std::move(copy);
    EXPECT_EQ(moved, t);
    copy = u"other";  // a moved-from field takes new text
    EXPECT_EQ(copy, u"other");
    EXPECT_EQ(t, c.text);
    // Assigning a piece of its own text.
    t = t.view().substr(t.size() / 2);
    EXPECT_EQ(t, Text(c.text).substr(Text(c.text).size() / 2));
    t.clear();
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t, u"");
  }
  EntryText a(TextView(u"same text here"));
  EntryText b(TextView(u"same text here"));
  EXPECT_TRUE(a == b);
  b = u"different";
  EXPECT_TRUE(a != b);
  Text joined = u"[";
  joined += a;
  EXPECT_EQ(joined, u"[same text here");
}

}  // namespace
}  // namespace velmarind
