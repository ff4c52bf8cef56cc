#include "words/word_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/codec.h"
#include "support/fake_message_box.h"
#include "support/test_support.h"
#include "words/levels.h"
#include "words/progress.h"
#include "words/word_data.h"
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
  WordData m_words;
};

TEST_F(SplitWordTextTest, OneEntryPerLineFeedTextAfterLastIsLost) {
  SplitWordText(m_words.g_listWords, u"1\ta\n2\tb\n3\tc");
  ASSERT_EQ(m_words.g_listWords.size(), 2u);
  EXPECT_EQ(m_words.g_listWords[0].nNumber, 1);
  EXPECT_EQ(m_words.g_listWords[1].strWord, u"b");
}

TEST_F(SplitWordTextTest, CrLfAndBlankLines) {
  SplitWordText(m_words.g_listWords, u"1\ta\tb\tc\r\n\r\n2\td\te\tf\r\n");
  ASSERT_EQ(m_words.g_listWords.size(), 3u);
  EXPECT_EQ(m_words.g_listWords[0].strNote, u"c");
  EXPECT_EQ(m_words.g_listWords[1].nNumber, 0);
  EXPECT_TRUE(m_words.g_listWords[1].strWord.empty());
  EXPECT_EQ(m_words.g_listWords[2].nNumber, 2);
  EXPECT_EQ(m_words.g_listWords[2].strNote, u"f");
}

TEST_F(SplitWordTextTest, EmptyTextsGiveNoEntriesAndCallsAppend) {
  SplitWordText(m_words.g_listWords, u"");
  SplitWordText(m_words.g_listWords, u"no line feed");
  EXPECT_TRUE(m_words.g_listWords.empty());
  SplitWordText(m_words.g_listWords, u"\n");
  SplitWordText(m_words.g_listWords, u"5\tx\n");
  ASSERT_EQ(m_words.g_listWords.size(), 2u);
  EXPECT_EQ(m_words.g_listWords[1].nNumber, 5);
  AddWordEntry(m_words.g_listWords, u"6\ty");
  ASSERT_EQ(m_words.g_listWords.size(), 3u);
  EXPECT_EQ(m_words.g_listWords.back().strWord, u"y");
}

TEST(LevelLabels, FirstMatchingLanguageWins) {
  // The labels and the language of the words come from one rule.
  struct Case {
    const char16_t* name;
    const char16_t* word;
    const char16_t* reading;
    const char* language;
  } cases[] = {
      {u"英语四级", u"英文", u"音标", "en"},
      {u"法语", u"法文", u"音标", "fr"},
      {u"德语入门", u"德文", u"音标", "de"},
      {u"韩语", u"韩文", u"读音", "ko"},
      {u"日语N5", u"日文", u"假名", "ja"},
      {u"", u"日文", u"假名", "ja"},
      {u"韩语和英语", u"英文", u"音标", "en"},
      {u"德语 法语", u"法文", u"音标", "fr"},
      {u"English", u"日文", u"假名", "ja"},
      {u"英语考研/雅思词汇", u"英文", u"音标", "en"},
  };
  for (const Case& c : cases) {
    const LevelLabels l = LabelsForLevelName(c.name);
    EXPECT_EQ(Text(l.word), c.word) << ToUtf8(c.name);
    EXPECT_EQ(Text(l.reading), c.reading) << ToUtf8(c.name);
    EXPECT_EQ(Text(l.note), u"注释");
    EXPECT_EQ(Text(l.pos), u"词性");
    EXPECT_STREQ(LanguageCode(LanguageForLevelName(c.name)), c.language) << ToUtf8(c.name);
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
  WordData m_words;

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

  void ExpectEntries(const std::vector<Text>& lines) {
    ASSERT_EQ(m_words.g_listWords.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      const WordEntry expected = ParseWordLine(lines[i]);
      const WordEntry& e = m_words.g_listWords[i];
      ASSERT_EQ(e.nNumber, expected.nNumber) << i;
      ASSERT_EQ(e.strWord, expected.strWord) << i;
      ASSERT_EQ(e.strReading, expected.strReading) << i;
      ASSERT_EQ(e.strNote, expected.strNote) << i;
      ASSERT_EQ(e.PosView(), expected.PosView()) << i;
      ASSERT_EQ(e.szPos.Units(), expected.szPos.Units()) << i;
    }
  }

  // level.txt with entries 1 to count: "word number <i>", "a note for <i>".
  void WriteNumberedLevel(int count) const {
    Text text;
    for (int i = 1; i <= count; ++i) {
      text += FromUtf8(std::to_string(i) + "\tword number " + std::to_string(i) + "\treading\ta note for " +
                       std::to_string(i) + "\t7\n");
    }
    testing::WriteBytes(At("level.txt"), testing::Utf16LeWithBom(text));
  }

  // A path under the test's folder.
  std::filesystem::path At(const std::filesystem::path& relative) const { return dir.path() / relative; }

  testing::TempDir dir;
  FakeMessageBox boxes;
};

TEST_F(LoadWordListTest, SameEntriesAsTheLineParseForEveryShapeAndSize) {
  std::filesystem::create_directories(At("dat"));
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
      testing::WriteBytes(At(name), std::string(name).ends_with(".dat") ? ScrambleWordBytes(plain) : plain);
      for (bool allAtOnce : {false, true}) {
        SCOPED_TRACE(allAtOnce ? "cut at once" : "on demand");
        ASSERT_EQ(m_words.g_listWords.Load(At(name), allAtOnce), WordFileRead::kOk);
        EXPECT_EQ(m_words.g_listWords.IsWhole(), allAtOnce);
        ExpectEntries(lines);
      }
    }
    // Cutting text in memory gives the same entries.
    m_words.g_listWords.clear();
    SplitWordText(m_words.g_listWords, text);
    ExpectEntries(lines);
  }
}

TEST_F(LoadWordListTest, UnreadableFilesLeaveTheListEmpty) {
  std::filesystem::create_directories(At("dat/folder.txt"));
  testing::WriteBytes(At("dat/nobom.txt"), std::string("1\0\t\0a\0\n\0", 8));
  testing::WriteBytes(At("dat/bad.dat"), testing::Utf16LeWithBom(u"1\ta\n"));
  const struct {
    const char* name;
    WordFileRead read;
  } cases[] = {{"dat/missing.txt", WordFileRead::kCannotOpen},
               {"dat/folder.txt", WordFileRead::kCannotOpen},
               {"dat/nobom.txt", WordFileRead::kNotText},
               {"dat/bad.dat", WordFileRead::kRefused}};  // the scrambled file's bad trailer
  for (const auto& c : cases) {
    SplitWordText(m_words.g_listWords, u"1\tstale entry\n");
    EXPECT_EQ(LoadWordList(m_words, At(c.name)), c.read) << c.name;
    EXPECT_TRUE(m_words.g_listWords.empty()) << c.name;
  }
  EXPECT_TRUE(boxes.shown.empty());  // the reader reports; the window shows the box
}

TEST_F(LoadWordListTest, EntriesTakenOutOfTheLevelOutliveIt) {
  testing::WriteBytes(At("level.txt"), testing::Utf16LeWithBom(u"1\tfirst word\tyomi\ta long note\t12345\n"
                                                           u"2\tsecond word\tr\tanother note\t7\n"));
  LoadWordList(m_words, At("level.txt"));
  ASSERT_EQ(m_words.g_listWords.size(), 2u);
  m_words.g_curEntry = m_words.g_listWords[0];
  std::vector<WordEntry> copies(m_words.g_listWords);
  WordEntry moved = std::move(m_words.g_listWords[1]);
  WordEntry changed = m_words.g_listWords[0];
  changed.strNote = u"changed";
  changed.strWord.clear();
  EXPECT_EQ(m_words.g_listWords[0].strNote, u"a long note");
  EXPECT_EQ(m_words.g_listWords[0].strWord, u"first word");

  // Another level, then none: the copies keep their own text.
  testing::WriteBytes(At("other.txt"), testing::Utf16LeWithBom(u"9\txxxxxxxxxxxxxxxxxx\tyyyyyyyy\tzzzzzzzzzzzzz\t9999\n"));
  LoadWordList(m_words, At("other.txt"));
  m_words.g_listWords.clear();
  EXPECT_EQ(m_words.g_curEntry.strWord, u"first word");
  EXPECT_EQ(m_words.g_curEntry.strNote, u"a long note");
  EXPECT_EQ(m_words.g_curEntry.PosView(), u"12345");
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[1].strWord, u"second word");
  EXPECT_EQ(copies[1].strNote, u"another note");
  EXPECT_EQ(moved.strWord, u"second word");
  EXPECT_EQ(moved.nNumber, 2);
  EXPECT_EQ(changed.strNote, u"changed");
}

TEST_F(LoadWordListTest, GrowingTheListKeepsEveryEntry) {
  SplitWordText(m_words.g_listWords, u"1\tthe first word\tyomi\tits own note\n2\tsecond\tr\tnote two\n");
  ASSERT_EQ(m_words.g_listWords.size(), 2u);
  for (int i = 0; i < 100; ++i) {
    m_words.g_listWords.push_back(m_words.g_listWords[0]);  // an entry of the list itself, while the list grows
    AddWordEntry(m_words.g_listWords, u"3\tadded one by one\tr\tn");
  }
  SplitWordText(m_words.g_listWords, u"4\tcut again later\tr\tlater note\n");
  m_words.g_listWords.shrink_to_fit();
  ASSERT_EQ(m_words.g_listWords.size(), 203u);
  EXPECT_EQ(m_words.g_listWords[0].strWord, u"the first word");
  EXPECT_EQ(m_words.g_listWords[1].strNote, u"note two");
  for (size_t i = 2; i < 202; i += 2) {
    EXPECT_EQ(m_words.g_listWords[i].strWord, u"the first word") << i;
    EXPECT_EQ(m_words.g_listWords[i + 1].strWord, u"added one by one") << i;
  }
  EXPECT_EQ(m_words.g_listWords[202].strNote, u"later note");
  m_words.g_listWords = std::vector<WordEntry>{ParseWordLine(u"5\treplaced entry")};
  ASSERT_EQ(m_words.g_listWords.size(), 1u);
  EXPECT_EQ(m_words.g_listWords[0].strWord, u"replaced entry");
}

// The lines of text that make entries: every piece ended by a line feed.
std::vector<Text> LinesOf(TextView text) {
  std::vector<Text> lines;
  for (size_t start = 0, lf = text.find(u'\n'); lf != TextView::npos; start = lf + 1, lf = text.find(u'\n', start)) {
    lines.emplace_back(text.substr(start, lf - start));
  }
  return lines;
}

void ExpectEntry(const WordEntry& e, TextView line, size_t i) {
  const WordEntry expected = ParseWordLine(line);
  EXPECT_EQ(e.nNumber, expected.nNumber) << i;
  EXPECT_EQ(e.strWord, expected.strWord) << i;
  EXPECT_EQ(e.strReading, expected.strReading) << i;
  EXPECT_EQ(e.strNote, expected.strNote) << i;
  EXPECT_EQ(e.szPos.Units(), expected.szPos.Units()) << i;
}

// A loaded level makes each entry when it is first asked for, in any order:
// the same entries as the parse of each line, for files of every shape, then
// again after a full pass has made the rest and packed the text.
TEST_F(LoadWordListTest, EntriesMadeOnDemandInAnyOrderEqualTheLineParse) {
  std::filesystem::create_directories(At("dat"));
  std::vector<Text> ignored;
  const Text corpus = Corpus(u"\r\n", 300'000, ignored);  // many read steps
  Text longLines;  // lines longer than a mark's spacing and than a read step
  for (int i = 0; i < 6; ++i) {
    longLines += u"4\t" + Text(static_cast<size_t>(900 + 700 * i), u'w') + u"\tr\t" +
                 Text(i == 3 ? size_t{200'000} : size_t{5}, u'n') + u"\t7\n";
  }
  struct Case {
    const char* what;
    Text text;
  } cases[] = {
      {"empty", u""},
      {"no line feed at all", u"1\tword\tr\tnote"},
      {"no final line feed", u"1\tfirst\tr\tnote\n2\tsecond\tr\tnote two"},
      {"empty lines", u"\n\n1\tx\n\n"},
      {"lone CR inside a line", u"1\tw\rx\tr\r\tnote\r\n\r\r\n3\tz\n"},
      {"long lines", longLines},
      {"every shape over many read steps", corpus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Text> lines = LinesOf(c.text);
    const std::string plain = testing::Utf16LeWithBom(c.text);
    for (const char* name : {"dat/level.txt", "dat/level.dat"}) {
      SCOPED_TRACE(name);
      testing::WriteBytes(At(name), std::string(name).ends_with(".dat") ? ScrambleWordBytes(plain) : plain);
      for (const char* order : {"last first", "shuffled", "every third, then a full pass"}) {
        SCOPED_TRACE(order);
        ASSERT_EQ(LoadWordList(m_words, At(name)), WordFileRead::kOk);
        ASSERT_EQ(m_words.g_listWords.size(), lines.size());
        std::vector<size_t> asked(lines.size());
        std::iota(asked.begin(), asked.end(), size_t{0});
        if (std::string(order) == "last first") std::reverse(asked.begin(), asked.end());
        if (std::string(order) == "shuffled") std::shuffle(asked.begin(), asked.end(), std::mt19937(7));
        if (std::string(order) == "every third, then a full pass") {
          std::erase_if(asked, [](size_t i) { return i % 3 != 1; });
        }
        const WordList& list = m_words.g_listWords;  // the const access makes entries too
        for (size_t i : asked) ExpectEntry(list[i], lines[i], i);
        EXPECT_EQ(m_words.g_listWords.IsWhole(), lines.empty());
        // A full pass makes the rest; entries already made keep their place.
        std::vector<const WordEntry*> places;
        for (size_t i : asked) places.push_back(&m_words.g_listWords[i]);
        size_t i = 0;
        for (const WordEntry& e : m_words.g_listWords) {
          ExpectEntry(e, lines[i], i);
          ++i;
        }
        EXPECT_EQ(i, lines.size());
        EXPECT_TRUE(m_words.g_listWords.IsWhole());
        for (size_t k = 0; k < asked.size(); ++k) EXPECT_EQ(places[k], &m_words.g_listWords[asked[k]]);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// Cut at once while it is read, a file whose lines get shorter outgrows the
// room guessed from its first steps: the entries move while it is cut.
TEST_F(LoadWordListTest, ALevelCutAtOnceOutgrowingItsGuessKeepsEveryEntry) {
  Text text;
  for (int i = 0; i < 3; ++i) text += u"1\t" + Text(60'000, u'w') + u"\tr\tlong note\n";
  for (int i = 0; i < 100'000; ++i) text += i % 2 == 0 ? u"7\tw\n" : u"8\tshort word\tr\tn\n";
  testing::WriteBytes(At("level.txt"), testing::Utf16LeWithBom(text));
  const std::vector<Text> lines = LinesOf(text);
  ASSERT_EQ(m_words.g_listWords.Load(At("level.txt"), true), WordFileRead::kOk);
  ASSERT_EQ(m_words.g_listWords.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    ExpectEntry(m_words.g_listWords[i], lines[i], i);
    if (::testing::Test::HasFailure()) return;
  }
}

// A level switch cuts a level with mastered flags at once (its batch reads
// every entry) and any other level on demand; the entries are the same.
TEST_F(LoadWordListTest, ALevelWithFlagsIsCutAtOnceAnyOtherOnDemand) {
  const Text text = u"1\tfirst word\tr\tnote one\n2\tsecond word\tr\tnote two\n";
  testing::WriteBytes(At("level.txt"), testing::Utf16LeWithBom(text));
  m_words.g_nCurLevel = 1;
  ASSERT_EQ(LoadWordList(m_words, At("level.txt")), WordFileRead::kOk);
  EXPECT_FALSE(m_words.g_listWords.IsWhole());
  m_words.g_pFlags[1].emplace(3, 0);
  m_words.g_nFlagCount[1] = 2;
  ASSERT_EQ(LoadWordList(m_words, At("level.txt")), WordFileRead::kOk);
  EXPECT_TRUE(m_words.g_listWords.IsWhole());
  ASSERT_EQ(m_words.g_listWords.size(), 2u);
  ExpectEntry(m_words.g_listWords[0], u"1\tfirst word\tr\tnote one", 0);
  ExpectEntry(m_words.g_listWords[1], u"2\tsecond word\tr\tnote two", 1);
  m_words.g_nCurLevel = 0;  // a level without flags
  ASSERT_EQ(LoadWordList(m_words, At("level.txt")), WordFileRead::kOk);
  EXPECT_FALSE(m_words.g_listWords.IsWhole());
  ExpectEntry(m_words.g_listWords[1], u"2\tsecond word\tr\tnote two", 1);
}

// References to entries taken before a full pass stay valid through it and
// keep what the caller changed; copies outlive the level.
TEST_F(LoadWordListTest, ReferencesToEntriesSurviveAFullPassAndCopiesOutliveTheLevel) {
  WriteNumberedLevel(3000);
  ASSERT_EQ(LoadWordList(m_words, At("level.txt")), WordFileRead::kOk);
  ASSERT_EQ(m_words.g_listWords.size(), 3000u);
  const WordEntry& last = m_words.g_listWords.back();
  WordEntry& changed = m_words.g_listWords[1500];
  changed.strNote = u"changed by the caller";
  changed.strWord.clear();
  const WordEntry& first = m_words.g_listWords.front();
  const WordEntry copy = m_words.g_listWords[2000];
  EXPECT_FALSE(m_words.g_listWords.IsWhole());

  const std::vector<WordEntry> all(m_words.g_listWords.begin(), m_words.g_listWords.end());  // a full pass
  EXPECT_TRUE(m_words.g_listWords.IsWhole());
  EXPECT_EQ(&last, &m_words.g_listWords[2999]);
  EXPECT_EQ(last.strWord, u"word number 3000");
  EXPECT_EQ(last.strNote, u"a note for 3000");
  EXPECT_EQ(first.strWord, u"word number 1");
  EXPECT_EQ(changed.nNumber, 1501);
  EXPECT_EQ(changed.strNote, u"changed by the caller");
  EXPECT_TRUE(changed.strWord.empty());
  EXPECT_EQ(changed.strReading, u"reading");
  EXPECT_EQ(all[1500].strNote, u"changed by the caller");
  EXPECT_EQ(m_words.g_listWords[1499].strNote, u"a note for 1500");
  EXPECT_EQ(m_words.g_listWords[1501].strNote, u"a note for 1502");

  m_words.g_curEntry = m_words.g_listWords[2500];
  LoadWordList(m_words, At("level.txt"));  // the same level again: nothing made yet
  EXPECT_FALSE(m_words.g_listWords.IsWhole());
  EXPECT_EQ(m_words.g_listWords[1500].strNote, u"a note for 1501");
  m_words.g_listWords.clear();
  EXPECT_EQ(m_words.g_listWords.size(), 0u);
  EXPECT_EQ(m_words.g_listWords.capacity(), 0u);
  EXPECT_TRUE(m_words.g_listWords.IsWhole());
  EXPECT_EQ(copy.strWord, u"word number 2001");
  EXPECT_EQ(copy.strNote, u"a note for 2001");
  EXPECT_EQ(m_words.g_curEntry.strNote, u"a note for 2501");
  EXPECT_EQ(all[2999].strWord, u"word number 3000");
}

// Changing a level read on demand: the entries of the file stay, in order,
// and what is added follows them.
TEST_F(LoadWordListTest, ChangingALevelReadOnDemandKeepsItsEntries) {
  const Text text = u"1\tthe first word\tyomi\tits own note\n2\tsecond\tr\tnote two\n3\tthird word\tr\tn\n";
  testing::WriteBytes(At("level.txt"), testing::Utf16LeWithBom(text));
  const std::vector<Text> lines = LinesOf(text);
  struct Case {
    const char* what;
    void (*change)(WordList& list);
    std::vector<Text> added;
  } cases[] = {
      {"push_back of its own entry", [](WordList& list) { list.push_back(list[1]); }, {u"2\tsecond\tr\tnote two"}},
      {"emplace_back", [](WordList& list) { list.emplace_back(ParseWordLine(u"9\tadded entry\tr\tn")); },
       {u"9\tadded entry\tr\tn"}},
      {"reserve", [](WordList& list) { list.reserve(100); }, {}},
      {"lines added", [](WordList& list) { SplitWordText(list, u"4\tadded later\tr\tlater note\n5\tand more\n"); },
       {u"4\tadded later\tr\tlater note", u"5\tand more"}},
      {"shrink_to_fit", [](WordList& list) { list.shrink_to_fit(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(LoadWordList(m_words, At("level.txt")), WordFileRead::kOk);
    const WordEntry& second = m_words.g_listWords[2];  // made before the change
    EXPECT_EQ(second.strWord, u"third word");
    c.change(m_words.g_listWords);
    std::vector<Text> expected = lines;
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    ASSERT_EQ(m_words.g_listWords.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ExpectEntry(m_words.g_listWords[i], expected[i], i);
  }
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

// The ways a list gets its entries: from text in memory, or from a word
// file cut at once or on demand.
enum class Fill { kLines, kCutAtOnce, kOnDemand };

void FillList(WordList& list, Fill fill, const Text& text, const std::filesystem::path& file) {
  if (fill == Fill::kLines) {
    list.AddLines(text);
    return;
  }
  testing::WriteBytes(file, testing::Utf16LeWithBom(text));
  ASSERT_EQ(list.Load(file, fill == Fill::kCutAtOnce), WordFileRead::kOk);
}

// Two lists alive at once: each shows its own text, and clearing or
// destroying one leaves the other's entries as they were.
TEST_F(LoadWordListTest, TwoListsAliveAtOnceKeepTheirOwnText) {
  const Text first = u"1\tthe first list's word\tits reading\ta note of the first list\t7\n"
                     u"2\tanother word\tr\tnote two\n";
  const Text second = u"5\tthe second list's word\tyomi\tthe second note\t12\n";
  for (Fill a : {Fill::kLines, Fill::kCutAtOnce, Fill::kOnDemand}) {
    for (Fill b : {Fill::kLines, Fill::kCutAtOnce, Fill::kOnDemand}) {
      SCOPED_TRACE(::testing::Message() << "first " << static_cast<int>(a) << ", second " << static_cast<int>(b));
      WordList one;
      FillList(one, a, first, At("first.txt"));
      const WordList& seen = one;  // read through const access too
      {
        WordList two;
        FillList(two, b, second, At("second.txt"));
        ExpectEntry(seen[0], u"1\tthe first list's word\tits reading\ta note of the first list\t7", 0);
        ExpectEntry(two[0], u"5\tthe second list's word\tyomi\tthe second note\t12", 0);
        two.clear();
        ExpectEntry(one[1], u"2\tanother word\tr\tnote two", 1);
        FillList(two, b, second, At("second.txt"));
        EXPECT_EQ(two.back().strNote, u"the second note");
      }
      ASSERT_EQ(one.size(), 2u);
      ExpectEntry(one[0], u"1\tthe first list's word\tits reading\ta note of the first list\t7", 0);
      size_t i = 0;
      const std::vector<Text> lines = LinesOf(first);
      for (const WordEntry& e : one) {
        ExpectEntry(e, lines[i], i);
        ++i;
      }
      EXPECT_EQ(i, 2u);
    }
  }
}

// Access through a const list makes the entries it needs and moves nothing:
// views into the entries' text stay valid; only a full pass through the list
// itself packs the text.
TEST_F(LoadWordListTest, ConstAccessMakesEntriesButMovesNoText) {
  WriteNumberedLevel(200);
  ASSERT_EQ(m_words.g_listWords.Load(At("level.txt"), false), WordFileRead::kOk);
  const WordList& list = m_words.g_listWords;
  const TextView word = list[150].strWord;  // a view into the level's text
  const WordEntry* place = &list[150];
  const std::vector<WordEntry> all = list;  // every entry made
  ASSERT_EQ(all.size(), 200u);
  size_t n = 0;
  for (const WordEntry& e : list) n += e.nNumber > 0 ? 1 : 0;
  EXPECT_EQ(n, 200u);
  EXPECT_FALSE(list.IsWhole());
  EXPECT_EQ(word.data(), list[150].strWord.view().data());
  EXPECT_EQ(word, u"word number 151");
  EXPECT_EQ(place, &list[150]);
  EXPECT_EQ(all[199].strNote, u"a note for 200");
  for (WordEntry& e : m_words.g_listWords) n += static_cast<size_t>(e.nNumber);
  EXPECT_TRUE(m_words.g_listWords.IsWhole());
  EXPECT_EQ(place, &list[150]);
  EXPECT_EQ(list[150].strWord, u"word number 151");
}

}  // namespace
}  // namespace velmarind
