/*
 * Checks the typing drill against a fake window that holds the word line, the input line, the
 * labels and the marks. A test opens the drill, puts an answer into the input, calls OnCheckInput
 * as the Enter key would, and reads back what changed. Open draws one entry from the batch's
 * pending list into its shown list; a right answer or an empty input draws the next one, a wrong
 * answer keeps the entry on screen, and a right answer followed by a space also marks it mastered
 * and saves the level's flags to disk. The last tests attach speech and a review schedule to the
 * same path.
 */
#include "typing/type_drill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/codec.h"
#include "core/random.h"
#include "review/batch.h"
#include "review/bubble_cycle.h"
#include "review/review_schedule.h"
#include "schedule/review_store.h"
#include "support/fixed_clock.h"
#include "support/fake_speaker.h"
#include "review/speech.h"
#include "support/test_support.h"
#include "words/levels.h"
#include "words/progress.h"
#include "words/word_data.h"
#include "words/word_list.h"

namespace velmarind {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// Records what the drill does to its window.
class FakeTypeView : public ITypeView {
 public:
  Text WordText() const override { return word; }
  void SetWordText(TextView t) override { word = Text(t); }
  Text InputText() const override { return input; }
  void SetInputText(TextView t) override { input = Text(t); }
  void SetLabelText(int id, TextView t) override {
    labels[id] = Text(t);
    // Counted apart from the text, so a test can tell a label that was not written from one that
    // was written again with the same or an empty text.
    ++labelWrites[id];
  }
  void ShowMark(int m) override {
    mark = m;
    // mark holds the latest call, marks the whole sequence. A mark that was shown twice, or shown
    // and then replaced, is visible only in the sequence.
    marks.push_back(m);
  }
  void RepaintWordArea() override { ++wordRepaints; }
  void RepaintMarkArea() override { ++markRepaints; }

  Text Label(int id) const {
    // A lookup through labels[id] would add an empty entry for an unknown id, and some tests
    // compare the whole map or expect it to be empty.
    auto it = labels.find(id);
    return it == labels.end() ? Text() : it->second;
  }

  Text word;
  Text input;
  std::map<int, Text> labels;
  std::map<int, int> labelWrites;
  int mark = kMarkNone;
  std::vector<int> marks;
  int wordRepaints = 0;
  int markRepaints = 0;
};

// n is the entry's number within its level and also its index in the flag array. Numbers run from
// 1; an entry with number 0 can be shown but not marked as mastered.
WordEntry MakeEntry(int32_t n, const char16_t* word, const char16_t* reading, const char16_t* note,
                    const char16_t* pos) {
  WordEntry e;
  e.nNumber = n;
  e.strWord = word;
  e.strReading = reading;
  e.strNote = note;
  e.SetPos(pos);
  return e;
}

// A small level 0 of lower-case words, nothing mastered, written straight
// into the word list and the level's flag array.
// The state a drill works on: the word data, the batch and the drill's own.
struct DrillState {
  // The drill changes these three in place, so the tests read the current entry, the batch lists
  // and the shown count from here. The state has to outlive the drill that works on it.
  WordData words;
  Batch batch;
  TypingState typing;
};

class TypeDrillTest : public ::testing::Test {
 protected:
  // gtest runs this before each test, and the table tests call it again for each case, so no case
  // sees the flags or the batch of the one before. The view and the folder are not reset here;
  // those tests replace the view themselves.
  void SetUp() override {
    m_s = std::make_unique<DrillState>();  // fresh for each test and each case
    // Makes the draws repeat from run to run. Where more than one entry could come up, the tests
    // still read the drawn one back instead of naming it.
    SeedRandom(12345);
    m_s->words.g_nLevelCount = 1;
    m_s->words.g_nCurLevel = 0;
    m_s->typing.g_bTypeFullLayout = true;
    // A value the drill cannot count to, so it shows whether Open sets the counter: to 1 with an
    // entry drawn, to 0 without one.
    m_s->typing.g_nTypeShown = -7;
    UseLevel({MakeEntry(1, u"apple", u"", u"a fruit", u"1"),
              MakeEntry(2, u"book", u"book", u"for reading", u""),
              MakeEntry(3, u"cat", u"kat", u"", u"0"),
              MakeEntry(4, u"dog", u"", u"an animal", u"n."),
              MakeEntry(5, u"egg", u"eg", u"food", u"2")});
  }

  void UseLevel(std::vector<WordEntry> entries) {
    m_s->words.g_listWords = std::move(entries);
    // One flag more than there are entries, because numbers start at 1 and index the array
    // directly: five entries need the slots 0 to 5, and slot 0 stays unused.
    m_s->words.g_pFlags[0].emplace(m_s->words.g_listWords.size() + 1, 0);
    // The count is the number of entries, without the extra slot, so five entries give 5 here and
    // six flags above.
    m_s->words.g_nFlagCount[0] = static_cast<int32_t>(m_s->words.g_listWords.size());
  }
  // Sets the flag in memory and writes no file. n has to be a number of the level last given to
  // UseLevel, as the index is not checked.
  void SetMastered(int32_t n) { (*m_s->words.g_pFlags[0])[static_cast<size_t>(n)] = 1; }

  // Finds the entry by its word, so the words of a level must differ. A miss is recorded as a
  // failure and answered with the first entry, which lets the test run on but needs a level that
  // is not empty.
  const WordEntry& EntryOf(const Text& word) const {
    for (const WordEntry& e : m_s->words.g_listWords)
      if (e.strWord == word) return e;
    ADD_FAILURE() << "no entry for the word line";
    return m_s->words.g_listWords.front();
  }

  // Flags of dat/WordK1.dat in the test's folder as written.
  std::vector<int32_t> ProgressOnDisk() const {
    const std::string bytes = ReadBytes(m_dir.path() / "dat/WordK1.dat");
    // The file is a plain run of 4-byte integers, one for each slot with slot 0 included: five
    // entries give 24 bytes and so six values. The bytes are copied in the machine's own order.
    std::vector<int32_t> flags(bytes.size() / 4);
    std::memcpy(flags.data(), bytes.data(), flags.size() * 4);
    return flags;
  }

  std::unique_ptr<DrillState> m_s;
  TempDir m_dir;
  FakeTypeView m_view;
};

TEST_F(TypeDrillTest, OpeningDrawsOneEntryIntoTheWordLine) {
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  drill.Open();
  EXPECT_EQ(m_s->typing.g_nTypeShown, 1);
  EXPECT_TRUE(drill.HasEntry());
  ASSERT_FALSE(m_view.word.empty());
  EXPECT_EQ(m_view.word, m_s->words.g_curEntry.strWord);
  // Of five entries one is drawn, so four stay pending and one has moved to the shown list.
  EXPECT_EQ(m_s->batch.g_listPending.size(), 4u);
  ASSERT_EQ(m_s->batch.g_listShown.size(), 1u);
  EXPECT_EQ(m_s->batch.g_listShown[0].strWord, m_view.word);
  // Counters, explanation and mark start empty.
  EXPECT_TRUE(m_view.labels.empty());
  EXPECT_TRUE(m_view.marks.empty());
}

TEST_F(TypeDrillTest, OpeningKeepsWhatIsLeftOfTheBatch) {
  // A batch the review cycle left: two entries pending, one shown.
  m_s->batch.g_listPending = {m_s->words.g_listWords[1], m_s->words.g_listWords[3]};
  m_s->batch.g_listShown = {m_s->words.g_listWords[0]};
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  drill.Open();
  EXPECT_TRUE(m_view.word == u"book" || m_view.word == u"dog") << ToUtf8(m_view.word);
  EXPECT_EQ(m_s->batch.g_listPending.size(), 1u);
  EXPECT_EQ(m_s->batch.g_listShown.size(), 2u);
}

TEST_F(TypeDrillTest, OpeningWithEveryEntryMasteredLeavesTheWordLineEmpty) {
  for (int32_t n = 1; n <= 5; ++n) SetMastered(n);
  // A current entry left from earlier. When nothing can be drawn Open has to clear it, or answers
  // would be judged against a word that is not on screen.
  m_s->words.g_curEntry = m_s->words.g_listWords[2];
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  drill.Open();
  EXPECT_FALSE(drill.HasEntry());
  EXPECT_EQ(m_s->typing.g_nTypeShown, 0);
  EXPECT_TRUE(m_view.word.empty());
  EXPECT_TRUE(m_s->words.g_curEntry.strWord.empty());
  EXPECT_TRUE(m_s->batch.g_listPending.empty());

  // Enter with an empty input changes nothing.
  drill.OnCheckInput();
  EXPECT_EQ(m_s->typing.g_nTypeShown, 0);
  EXPECT_TRUE(m_view.word.empty());
  EXPECT_TRUE(m_view.marks.empty());
}

TEST_F(TypeDrillTest, OpeningAnEmptyLevelDoesNotFail) {
  // Replaces the state made by SetUp, so there are no words and no flag array when the drill
  // opens.
  m_s = std::make_unique<DrillState>();  // level 0 without entries
  m_s->typing.g_nTypeShown = -7;
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  drill.Open();
  EXPECT_TRUE(m_view.word.empty());
  EXPECT_EQ(m_s->typing.g_nTypeShown, 0);
  // There is no word to match, so the answer is wrong, and its closing space masters nothing.
  m_view.input = u"x ";
  drill.OnCheckInput();
  EXPECT_EQ(m_view.marks, std::vector<int>{kMarkWrong});
}

struct AnswerCase {
  const char* name;
  std::function<Text(const Text&)> typed;  // from the word on screen
  int mark;
  bool mastered;     // the shown entry is marked mastered
  bool inputKept;    // the input line keeps the typed text
  bool explained;    // label 1022 shows the shown entry's explanation
  bool nextWord;     // a new entry is drawn
};

// Works for a word that begins with a to z, as the words of SetUp do: for apple, u'a' - u'a' +
// u'A' is u'A'. An empty word would have no t[0] to change.
Text Upper1(const Text& w) {
  Text t = w;
  t[0] = static_cast<char16_t>(t[0] - u'a' + u'A');
  return t;
}

// The rule behind the rows: if the text ends in a space, plain or ideographic, the blanks at its
// end are cut, tabs among them, and the rest is compared. A match masters the entry, a miss is
// wrong and shows the explanation. Without a closing space the text is compared as it stands, so
// "cat" is known and "cat" plus a tab is wrong without explanation. Blanks in front are not cut,
// and letter case counts. A lone space leaves nothing to match and so serves as the request for an
// explanation.
const AnswerCase kAnswers[] = {
    {"exact", [](const Text& w) { return w; }, kMarkRight, false, false, true, true},
    {"other letter case", Upper1, kMarkWrong, false, true, false, false},
    {"leading space", [](const Text& w) { return u" " + w; }, kMarkWrong, false, true, false, false},
    {"trailing space inside", [](const Text& w) { return w + u"x"; }, kMarkWrong, false, true, false, false},
    {"one space after", [](const Text& w) { return w + u" "; }, kMarkRight, true, false, true, true},
    {"several spaces after", [](const Text& w) { return w + u"   "; }, kMarkRight, true, false, true, true},
    {"ideographic spaces after", [](const Text& w) { return w + u"\u3000\u3000"; }, kMarkRight, true, false,
     true, true},
    {"tab then space after", [](const Text& w) { return w + u"\t\u3000 "; }, kMarkRight, true, false, true,
     true},
    {"tab last", [](const Text& w) { return w + u"\t"; }, kMarkWrong, false, true, false, false},
    {"lone space", [](const Text&) { return Text(u" "); }, kMarkWrong, false, true, true, false},
    {"wrong word then space", [](const Text& w) { return w + u"s "; }, kMarkWrong, false, true, true, false},
    {"leading space and space after", [](const Text& w) { return u" " + w + u" "; }, kMarkWrong, false, true,
     true, false},
};

TEST_F(TypeDrillTest, AnswersAreJudgedAsTheHelpTextSays) {
  for (const AnswerCase& c : kAnswers) {
    SCOPED_TRACE(c.name);
    // Has to come before the drill is built: it replaces the state, and a drill made earlier would
    // go on using the destroyed one.
    SetUp();
    TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
    // Assigned in place, so the drill that was built on this object sees the emptied view. Nothing
    // is lost, as Open has not written to it yet.
    m_view = FakeTypeView();
    drill.Open();
    const Text shown = m_view.word;
    // Taken before the answer, because a right one draws the next entry and the word line no
    // longer names this one.
    const WordEntry entry = EntryOf(shown);
    const Text typed = c.typed(shown);
    m_view.input = typed;

    drill.OnCheckInput();

    EXPECT_EQ(m_view.marks, std::vector<int>{c.mark});
    EXPECT_EQ(IsMastered(m_s->words, 0, entry.nNumber), c.mastered);
    EXPECT_EQ(CountMastered(m_s->words), c.mastered ? 1 : 0);
    EXPECT_EQ(m_view.input, c.inputKept ? typed : Text());
    if (c.explained)
      EXPECT_EQ(m_view.Label(kIdTypeExplain), ExplanationText(entry, true));
    else
      EXPECT_EQ(m_view.labelWrites.count(kIdTypeExplain), 0u);
    if (c.nextWord) {
      EXPECT_EQ(m_s->typing.g_nTypeShown, 2);
      EXPECT_NE(m_view.word, shown);
      EXPECT_EQ(m_view.word, m_s->words.g_curEntry.strWord);
      // Two shown, and 5 - 2 = 3 still pending.
      EXPECT_EQ(m_view.Label(kIdTypeShown), Text(u"显示:2 / 3"));
      // The text has two forms. After a mastering it has no colon and gives 1 mastered and 5 - 1 =
      // 4 left; after a known word it has the colon and the unchanged 0 / 5.
      EXPECT_EQ(m_view.Label(kIdTypeMastered), c.mastered ? Text(u"掌握1 / 4") : Text(u"掌握:0 / 5"));
    } else {
      EXPECT_EQ(m_s->typing.g_nTypeShown, 1);
      EXPECT_EQ(m_view.word, shown);
      EXPECT_EQ(m_view.labelWrites.count(kIdTypeShown), 0u);
      EXPECT_EQ(m_view.labelWrites.count(kIdTypeMastered), 0u);
    }
    EXPECT_GE(m_view.markRepaints, 1);
  }
}

// Recall: the same answers judged against the hidden word; the word line
// holds the entry's meaning, and every wrong answer shows the word.
TEST_F(TypeDrillTest, RecallJudgesTheSameAnswersAgainstTheHiddenWord) {
  for (const AnswerCase& c : kAnswers) {
    SCOPED_TRACE(c.name);
    SetUp();
    m_view = FakeTypeView();
    TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
    // Set before Open, so the first entry drawn already appears as its prompt.
    drill.SetRecall(true);
    drill.Open();
    // In recall the word line holds the prompt, so EntryOf could not find the entry by it. It is
    // copied from g_curEntry before the answer replaces that.
    const WordEntry entry = m_s->words.g_curEntry;
    ASSERT_FALSE(entry.strWord.empty());
    EXPECT_EQ(m_view.word, RecallPrompt(entry));
    const Text typed = c.typed(entry.strWord);
    m_view.input = typed;

    drill.OnCheckInput();

    EXPECT_EQ(m_view.marks, std::vector<int>{c.mark});
    EXPECT_EQ(IsMastered(m_s->words, 0, entry.nNumber), c.mastered);
    EXPECT_EQ(m_view.input, c.inputKept ? typed : Text());
    // A wrong answer shows the word (the explanation begins with it).
    if (c.explained || c.mark == kMarkWrong)
      EXPECT_EQ(m_view.Label(kIdTypeExplain), ExplanationText(entry, true));
    else
      EXPECT_EQ(m_view.labelWrites.count(kIdTypeExplain), 0u);
    if (c.nextWord) {
      EXPECT_EQ(m_s->typing.g_nTypeShown, 2);
      EXPECT_NE(m_s->words.g_curEntry.nNumber, entry.nNumber);
      EXPECT_EQ(m_view.word, RecallPrompt(m_s->words.g_curEntry));
      EXPECT_EQ(m_view.Label(kIdTypeMastered), c.mastered ? Text(u"掌握1 / 4") : Text(u"掌握:0 / 5"));
    } else {
      EXPECT_EQ(m_s->words.g_curEntry.nNumber, entry.nNumber);
      EXPECT_EQ(m_view.word, RecallPrompt(entry));
    }
  }
}

TEST_F(TypeDrillTest, RecallTurnedOnAndOffShowsTheSameEntryTheOtherWay) {
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  drill.Open();
  const WordEntry entry = m_s->words.g_curEntry;
  EXPECT_EQ(m_view.word, entry.strWord);
  drill.SetRecall(true);
  EXPECT_TRUE(drill.Recall());
  EXPECT_EQ(m_view.word, RecallPrompt(entry));
  // Typing the prompt is no answer; the word is.
  m_view.input = m_view.word;
  drill.OnCheckInput();
  EXPECT_EQ(m_view.marks, std::vector<int>{kMarkWrong});
  // The wrong answer kept the entry on screen, so the same one can be answered again.
  m_view.input = entry.strWord;
  drill.OnCheckInput();
  EXPECT_EQ(m_view.marks, (std::vector<int>{kMarkWrong, kMarkRight}));
  // A skip in recall shows the next entry's prompt.
  const WordEntry second = m_s->words.g_curEntry;
  // The right answer emptied the input line, so this Enter is a skip.
  drill.OnCheckInput();
  EXPECT_NE(m_s->words.g_curEntry.nNumber, second.nNumber);
  EXPECT_EQ(m_view.word, RecallPrompt(m_s->words.g_curEntry));
  // Off again: the word, and the word line is judged as before.
  drill.SetRecall(false);
  EXPECT_EQ(m_view.word, m_s->words.g_curEntry.strWord);
  // Three draws: the one of Open, the one after the right answer and the skip. The wrong answer
  // and the switches of recall draw nothing and are not counted.
  EXPECT_EQ(m_s->typing.g_nTypeShown, 3);
  EXPECT_EQ(CountMastered(m_s->words), 0);
}

TEST_F(TypeDrillTest, RecallWithNothingLeftShowsNothing) {
  for (int32_t n = 1; n <= 5; ++n) SetMastered(n);
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  drill.SetRecall(true);
  drill.Open();
  EXPECT_TRUE(m_view.word.empty());
  // The text matches a word of the level and ends in a space, but no entry is on screen, so it is
  // wrong. The count stays at 5.
  m_view.input = u"apple ";
  drill.OnCheckInput();
  EXPECT_EQ(m_view.marks, std::vector<int>{kMarkWrong});
  EXPECT_EQ(CountMastered(m_s->words), 5);
}

TEST_F(TypeDrillTest, EmptyInputShowsTheNextWordWithoutMarkOrCounterChange) {
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  drill.Open();
  m_view.input = m_view.word;  // a right answer writes the counters
  drill.OnCheckInput();
  // A copy of the counters and the explanation as the right answer left them; the skip must not
  // touch any of it.
  const std::map<int, Text> labels = m_view.labels;
  const Text before = m_view.word;
  ASSERT_EQ(m_view.marks.size(), 1u);

  drill.OnCheckInput();  // input is empty now

  EXPECT_NE(m_view.word, before);
  EXPECT_EQ(m_view.word, m_s->words.g_curEntry.strWord);
  EXPECT_EQ(m_s->typing.g_nTypeShown, 3);
  // 5 - 3 = 2 are pending now, while the label still says 3, because a skip does not write the
  // counters.
  EXPECT_EQ(m_s->batch.g_listPending.size(), 2u);
  EXPECT_EQ(m_view.labels, labels);  // "显示:2 / 3" stays
  EXPECT_EQ(m_view.marks.size(), 1u);
  EXPECT_EQ(m_view.markRepaints, 1);
  EXPECT_EQ(CountMastered(m_s->words), 0);
  // The skipped entry counts as shown in this pass.
  EXPECT_EQ(m_s->batch.g_listShown.size(), 3u);
}

TEST_F(TypeDrillTest, KnownExplainsTheTypedEntryNotTheNextOne) {
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  drill.Open();
  const Text typed = m_view.word;
  m_view.input = typed;
  drill.OnCheckInput();
  // Without a different entry on screen the checks below would also pass if the drill explained
  // the next entry instead of the typed one.
  ASSERT_NE(m_s->words.g_curEntry.strWord, typed);
  const Text explanation = m_view.Label(kIdTypeExplain);
  EXPECT_EQ(explanation.substr(0, typed.size()), typed);
  EXPECT_EQ(explanation, ExplanationText(EntryOf(typed), true));
}

TEST_F(TypeDrillTest, ExplanationFollowsTheCompactLayout) {
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  drill.Open();
  // Changed after Open and still obeyed: the layout is read from the shared state when the
  // explanation is written, not when the drill starts.
  m_s->typing.g_bTypeFullLayout = false;
  // A lone space asks for the explanation without moving on, so g_curEntry is still the entry that
  // was explained.
  m_view.input = u" ";
  drill.OnCheckInput();
  const Text text = m_view.Label(kIdTypeExplain);
  EXPECT_EQ(text, ExplanationText(m_s->words.g_curEntry, false));
  EXPECT_EQ(text.find(u'\n'), Text::npos);
  EXPECT_EQ(m_view.input, Text(u" "));
}

TEST(TypeExplanation, LinesOfAnEntry) {
  struct Case {
    WordEntry entry;
    bool full;
    const char16_t* expected;
  };
  // The parts are word, reading, note and part of speech, each on its own line in the full layout
  // and joined by single spaces in the compact one. The reading is left out when it is empty or
  // repeats the word. Note and part of speech keep their place even when empty, hence the closing
  // line break or space in some of the expected texts. An entry without a word gives no text at
  // all.
  const Case cases[] = {
      // No reading, part-of-speech field "0": three lines.
      {MakeEntry(1, u"X", u"", u"A", u"0"), true, u"X\nA\n0"},
      // A reading equal to the word is left out; an empty field gives an empty last line.
      {MakeEntry(1, u"book", u"book", u"for reading", u""), true, u"book\nfor reading\n"},
      // An empty note still has its line.
      {MakeEntry(1, u"猫", u"ねこ", u"", u"cat"), true, u"猫\nねこ\n\ncat"},
      {MakeEntry(1, u"猫", u"ねこ", u"cat", u""), false, u"猫 ねこ cat "},
      {MakeEntry(1, u"", u"r", u"n", u"x"), true, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.expected));
    EXPECT_EQ(ExplanationText(c.entry, c.full), Text(c.expected));
  }
  // A part-of-speech code shows its name, as in the bubbles.
  const WordEntry coded = MakeEntry(1, u"w", u"", u"n", u"1");
  EXPECT_EQ(ExplanationText(coded, true), Text(u"w\nn\n") + PosText(u"1"));
}

TEST(RecallPrompt, TheMeaningWithoutGivingTheWordAway) {
  struct Case {
    const char* name;
    WordEntry entry;
    Text expected;
  };
  // The prompt is note, reading and part of speech with two spaces between them, and an empty part
  // is dropped together with its gap. A reading equal to the word is dropped as well, because it
  // would give the answer away. If nothing remains, as for x with reading x, the word itself is
  // shown, so that the line is not blank.
  const Case cases[] = {
      {"meaning, reading and part of speech", MakeEntry(1, u"猫", u"ねこ", u"猫；猫科动物", u"名"),
       Text(u"猫；猫科动物  ねこ  ") + PosText(u"名")},
      {"a reading that is the word stays hidden", MakeEntry(2, u"これ", u"これ", u"这", u""), u"这"},
      {"phonetics and a part-of-speech code", MakeEntry(3, u"cat", u"kæt", u"猫", u"1"),
       Text(u"猫  kæt  ") + PosText(u"1")},
      {"no meaning: the reading", MakeEntry(4, u"犬", u"いぬ", u"", u""), u"いぬ"},
      {"nothing to recall from: the word", MakeEntry(5, u"x", u"x", u"", u""), u"x"},
      {"no word: nothing", MakeEntry(6, u"", u"r", u"n", u"1"), u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RecallPrompt(c.entry), c.expected);
  }
}

TEST_F(TypeDrillTest, ExplanationOfNoWordKeepsTheLabel) {
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  // Put into the map directly, so labelWrites stays empty and even a write of the same text would
  // be noticed.
  m_view.labels[kIdTypeExplain] = u"old";
  m_s->words.g_curEntry = WordEntry();
  drill.ShowExplanation();
  EXPECT_EQ(m_view.Label(kIdTypeExplain), Text(u"old"));
  EXPECT_EQ(m_view.labelWrites.count(kIdTypeExplain), 0u);
}

TEST_F(TypeDrillTest, AnsweringTheLastPendingEntryStartsANewBatch) {
  // Batch size 2 over five entries: after the second word the pass is empty.
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 2, m_dir.path());
  drill.Open();
  // The batch holds two of the five entries: one is drawn, one is pending.
  EXPECT_EQ(m_s->batch.g_listPending.size(), 1u);
  m_view.input = m_view.word;
  drill.OnCheckInput();  // known: draws the other entry of the batch
  ASSERT_TRUE(m_s->batch.g_listPending.empty());
  const Text last = m_view.word;
  const int32_t lastNumber = m_s->words.g_curEntry.nNumber;

  m_view.input = last + u" ";  // mastered: a new batch of not mastered entries
  drill.OnCheckInput();

  EXPECT_TRUE(IsMastered(m_s->words, 0, lastNumber));
  EXPECT_FALSE(m_view.word.empty());
  EXPECT_NE(m_s->words.g_curEntry.nNumber, lastNumber);
  // The shown list starts over with the new batch: one drawn, and one pending out of a batch of
  // two.
  EXPECT_EQ(m_s->batch.g_listShown.size(), 1u);  // the new batch's first draw
  EXPECT_EQ(m_s->batch.g_listPending.size(), 1u);
  for (const WordEntry& e : m_s->batch.g_listPending) EXPECT_NE(e.nNumber, lastNumber);
  EXPECT_EQ(m_s->typing.g_nTypeShown, 3);
  // The two numbers run on different scales: 3 counts the entries shown since Open, across
  // batches, while 1 is what is pending in the new batch alone.
  EXPECT_EQ(m_view.Label(kIdTypeShown), Text(u"显示:3 / 1"));
  EXPECT_EQ(m_view.Label(kIdTypeMastered), Text(u"掌握1 / 4"));
  EXPECT_EQ(m_view.mark, kMarkRight);
}

TEST_F(TypeDrillTest, SkippingTheLastPendingEntryStartsANewBatch) {
  // With a batch of one, Open already empties the pending list, so the very next Enter has to
  // build a new batch before it can draw.
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 1, m_dir.path());
  drill.Open();
  ASSERT_TRUE(m_s->batch.g_listPending.empty());
  drill.OnCheckInput();  // empty input
  EXPECT_FALSE(m_view.word.empty());
  EXPECT_EQ(m_s->typing.g_nTypeShown, 2);
  EXPECT_EQ(m_s->batch.g_listShown.size(), 1u);
  EXPECT_TRUE(m_s->batch.g_listPending.empty());
}

TEST_F(TypeDrillTest, MasteringTheLastEntryEndsThePractice) {
  // Leaves entry 5 as the only one not mastered, so the word that comes up is certain.
  for (int32_t n = 1; n <= 4; ++n) SetMastered(n);
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  drill.Open();
  ASSERT_EQ(m_view.word, Text(u"egg"));
  m_view.input = u"egg ";
  drill.OnCheckInput();

  EXPECT_TRUE(IsMastered(m_s->words, 0, 5));
  EXPECT_FALSE(drill.HasEntry());
  EXPECT_TRUE(m_view.word.empty());
  EXPECT_TRUE(m_view.input.empty());
  EXPECT_TRUE(m_s->words.g_curEntry.strWord.empty());
  EXPECT_EQ(m_view.Label(kIdTypeMastered), Text(u"掌握5 / 0"));
  // Still the 1 from Open, as no further entry could be drawn.
  EXPECT_EQ(m_s->typing.g_nTypeShown, 1);
  EXPECT_TRUE(m_view.marks.empty());  // ran out: no right mark
  // The file as the mastering left it, kept to prove at the end that the lone space does not
  // change what is saved.
  const std::vector<int32_t> saved = ProgressOnDisk();

  // Later Enter presses with an empty input change nothing.
  const auto labels = m_view.labels;
  for (int i = 0; i < 3; ++i) drill.OnCheckInput();
  EXPECT_TRUE(m_view.word.empty());
  EXPECT_EQ(m_s->typing.g_nTypeShown, 1);
  EXPECT_EQ(m_view.labels, labels);
  EXPECT_TRUE(m_view.marks.empty());

  // A space cannot master anything: there is no entry on screen.
  m_view.input = u" ";
  drill.OnCheckInput();
  EXPECT_EQ(m_view.marks, std::vector<int>{kMarkWrong});
  EXPECT_EQ(m_view.input, Text(u" "));
  EXPECT_EQ(m_view.Label(kIdTypeMastered), Text(u"掌握5 / 0"));
  EXPECT_EQ(ProgressOnDisk(), saved);
}

TEST_F(TypeDrillTest, ASpaceAfterALevelSwitchDoesNotMarkTheOtherLevel) {
  // The current entry comes from level 1; level 0 has nothing left.
  for (int32_t n = 1; n <= 5; ++n) SetMastered(n);
  m_s->words.g_nLevelCount = 2;
  // An entry of level 1 with an empty word. Once the ideographic space is cut, the answer is empty
  // too, so a comparison of the texts alone would find them equal and mark entry 3 of level 1.
  m_s->words.g_curEntry = MakeEntry(3, u"", u"", u"", u"");
  m_s->words.g_nCurEntryLevel = 1;
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  drill.Open();
  m_view.input = u"\u3000";
  drill.OnCheckInput();
  EXPECT_FALSE(IsMastered(m_s->words, 1, 3));
  EXPECT_EQ(m_view.mark, kMarkWrong);
}

TEST_F(TypeDrillTest, ProgressFileHoldsTheMasteredEntries) {
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  drill.Open();
  std::vector<int32_t> mastered;
  for (int i = 0; i < 2; ++i) {
    mastered.push_back(m_s->words.g_curEntry.nNumber);
    m_view.input = m_view.word + u" ";
    drill.OnCheckInput();
    // Saved at once, with each mastered answer.
    const std::vector<int32_t> flags = ProgressOnDisk();
    // Five entries and the unused slot 0.
    ASSERT_EQ(flags.size(), 6u);
    for (int32_t n : mastered) EXPECT_NE(flags[static_cast<size_t>(n)], 0) << n;
  }
  // A known answer marks nothing.
  const int32_t known = m_s->words.g_curEntry.nNumber;
  m_view.input = m_view.word;
  drill.OnCheckInput();
  EXPECT_FALSE(IsMastered(m_s->words, 0, known));

  // Removed, so that the file read next can only come from FinishTypingDrill and not from the
  // saves made with each answer. The result of that call is the number of mastered entries.
  std::filesystem::remove(m_dir.path() / "dat/WordK1.dat");
  EXPECT_EQ(FinishTypingDrill(m_s->words, m_dir.path()), 2);
  const std::vector<int32_t> flags = ProgressOnDisk();
  ASSERT_EQ(flags.size(), 6u);
  int set = 0;
  // Starts at 1 as the numbers do; slot 0 belongs to no entry.
  for (size_t n = 1; n < flags.size(); ++n) set += flags[n] != 0;
  EXPECT_EQ(set, 2);
  EXPECT_EQ(flags[static_cast<size_t>(known)], 0);
}

TEST_F(TypeDrillTest, MasteredCounterShowsTheTrueCountWhenNothingIsMarked) {
  // An entry of number 0 (a line without one) cannot be marked.
  UseLevel({MakeEntry(0, u"zero", u"", u"", u""), MakeEntry(1, u"one", u"", u"", u"")});
  // With entry 1 mastered, the entry without a number is the only one that can be drawn.
  SetMastered(1);
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  drill.Open();
  ASSERT_EQ(m_view.word, Text(u"zero"));
  m_view.input = u"zero ";
  drill.OnCheckInput();
  // The answer was right and asked for mastering, but nothing could be marked, so 1 of 2 is
  // mastered and 1 is left. A counter that simply added one for each such answer would say 2 / 0.
  EXPECT_EQ(m_view.Label(kIdTypeMastered), Text(u"掌握1 / 1"));
}

TEST_F(TypeDrillTest, RightThenWrongMarksInOrder) {
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  drill.Open();
  m_view.input = m_view.word;
  drill.OnCheckInput();
  m_view.input = u"nope";
  drill.OnCheckInput();
  EXPECT_EQ(m_view.marks, (std::vector<int>{kMarkRight, kMarkWrong}));
  EXPECT_EQ(m_view.input, Text(u"nope"));
}

// A drill over the view whose answers are spoken, the option on, on one
// level of the given name, saving progress under programFolder.
struct SpeakingDrill {
  SpeakingDrill(ITypeView& view, DrillState& s, const char16_t* levelName, const std::filesystem::path& programFolder)
      : drill(view, s.words, s.batch, s.typing, 30, programFolder) {
    // The tests below expect English speech for the CET-4 level name and Japanese for the JLPT
    // one, so the name passed in matters.
    speech.AddLevel(levelName);
    speech.SetEnabled(true);
    drill.SetSpeech(&speech);
  }
  // The order of these members matters: speech is built on the speaker, and the drill is given a
  // pointer to speech. They are destroyed in reverse, so the drill goes first and the speaker
  // last.
  FakeSpeaker speaker;
  WordSpeech speech{speaker};
  TypeDrill drill;
};

TEST_F(TypeDrillTest, EveryJudgedAnswerSaysItsEntryASkipNothing) {
  struct Case {
    const char* name;
    Text (*typed)(const Text& word);
    bool said;
  } cases[] = {
      {"known", [](const Text& w) { return w; }, true},
      {"mastered", [](const Text& w) { return w + u" "; }, true},
      {"wrong", [](const Text&) { return Text(u"zzz"); }, true},
      {"explanation asked", [](const Text&) { return Text(u" "); }, true},
      {"skipped", [](const Text&) { return Text(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    m_view = FakeTypeView();
    // Built after SetUp and after the view is replaced, so it refers to the new state and an empty
    // window.
    SpeakingDrill d(m_view, *m_s, u"英语四级(CET-4)", m_dir.path());
    d.drill.Open();
    EXPECT_TRUE(d.speaker.calls.empty());  // showing a word says nothing
    // Kept from before the answer, since a known or mastered word is replaced on screen by the
    // next one.
    const Text shown = m_view.word;
    m_view.input = c.typed(shown);
    d.drill.OnCheckInput();
    if (c.said) {
      // The judged entry, not the one drawn after it.
      EXPECT_EQ(d.speaker.calls, std::vector<FakeSpeaker::Call>{FakeSpeaker::Said(shown, LevelLanguage::kEnglish)});
    } else {
      EXPECT_TRUE(d.speaker.calls.empty());
    }
  }
}

TEST_F(TypeDrillTest, AJapaneseEntryIsSaidByItsReadingAndNothingOnceThePracticeRanOut) {
  UseLevel({MakeEntry(1, u"猫", u"ねこ", u"猫", u"")});
  SpeakingDrill d(m_view, *m_s, u"日语初级(JLPT N5)", m_dir.path());
  TypeDrill& drill = d.drill;
  FakeSpeaker& speaker = d.speaker;
  drill.Open();
  m_view.input = u"猫 ";  // mastered: nothing is left
  drill.OnCheckInput();
  ASSERT_FALSE(drill.HasEntry());
  m_view.input = u"x";
  drill.OnCheckInput();  // judged against an empty word line: no entry to say
  // One call for two answers: the mastered word is said by its reading ねこ and not by its written
  // form, and the wrong x adds nothing.
  EXPECT_EQ(speaker.calls, std::vector<FakeSpeaker::Call>{FakeSpeaker::Said(u"ねこ", LevelLanguage::kJapanese)});
}

// Reviews in the drill: the first judged answer to a review grades it
// (right: Good, wrong: Again), once a showing; a mastering in the drill is
// logged as the drill's.
TEST_F(TypeDrillTest, TheFirstJudgedAnswerToAReviewGradesItOnce) {
  // The rating follows the first input alone: cax, cay, cat leaves a single rating of 1, and the
  // right answer at the end does not raise it to 3. The last row shows that a closing space after
  // a wrong word is graded as wrong too.
  struct Case {
    const char* what;
    std::vector<const char16_t*> inputs;
    int32_t rating;
  } const cases[] = {
      {"right at once", {u"cat"}, 3},
      {"wrong, then right", {u"cax", u"cay", u"cat"}, 1},
      {"wrong and a space", {u"cax ", u"cat"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    m_view = FakeTypeView{};
    // A folder for each case, because m_dir is shared by all of them and a store kept there would
    // still hold the rows of the case before.
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "dat");
    // Day 20458 counted from the epoch, at noon (43200 of 86400 seconds). The log is asked by
    // these day numbers further down.
    testing::FixedClock clock(int64_t{20458} * 86400 + 43200);
    ReviewSchedule reviews(clock, nullptr);
    OpenResult opened = ReviewStore::Open(dir.path() / kReviewStoreFile, clock.NowSeconds());
    ASSERT_TRUE(opened.store);
    reviews.SetStore(std::move(opened.store));
    reviews.SetLevelKeys({"lv.txt"});
    reviews.SetOption(true);
    // Two records have to agree: this sets the level's flag, and the call below gives the entry
    // its card in the schedule and the first row of the log.
    SetMastered(3);
    ASSERT_TRUE(reviews.Mastered(0, 3, AnswerSource::Bubble));
    clock.Advance(3 * 86400);  // due
    // Has to run before Open, which draws from a pending batch instead of building one. With the
    // schedule passed in, the due entry 3 fills the batch of one although it is mastered; without
    // it, mastered entries are left out.
    BuildBatch(m_s->words, m_s->batch, 1, &reviews);
    ASSERT_EQ(m_s->batch.g_reviews, (std::unordered_set<int32_t>{3}));

    TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 1, dir.path());
    drill.SetReviews(&reviews);
    drill.Open();
    ASSERT_EQ(m_view.word, u"cat");
    for (const char16_t* input : c.inputs) {
      m_view.input = input;
      drill.OnCheckInput();
    }
    std::vector<ReviewLogRow> rows;
    // The review falls on day 20458 + 3 = 20461, well inside the range asked for.
    ASSERT_TRUE(reviews.Store()->LogBetween(20458, 20470, rows));
    // The mastering made above and one review, however many inputs the case types. The card's reps
    // of 2 come from the same two events.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].kind, LogKind::Review);
    EXPECT_EQ(rows[1].rating, c.rating);
    EXPECT_EQ(rows[1].source, AnswerSource::Drill);
    EXPECT_EQ(reviews.Card(0, 3)->reps, 2);
    // A wrong answer lowers the rating but does not take the mastered flag away.
    EXPECT_TRUE(IsMastered(m_s->words, 0, 3));
  }
}

TEST_F(TypeDrillTest, AMasteringInTheDrillIsLoggedAsTheDrills) {
  testing::FixedClock clock(int64_t{20458} * 86400 + 43200);
  ReviewSchedule reviews(clock, nullptr);
  std::filesystem::create_directories(m_dir.path() / "dat");
  OpenResult opened = ReviewStore::Open(m_dir.path() / kReviewStoreFile, clock.NowSeconds());
  ASSERT_TRUE(opened.store);
  reviews.SetStore(std::move(opened.store));
  reviews.SetLevelKeys({"lv.txt"});
  TypeDrill drill(m_view, m_s->words, m_s->batch, m_s->typing, 30, m_dir.path());
  drill.SetReviews(&reviews);
  drill.Open();
  // Read before the answer, because the mastering puts another word on the line.
  const int32_t n = EntryOf(m_view.word).nNumber;
  m_view.input = m_view.word + u" ";
  drill.OnCheckInput();
  EXPECT_TRUE(IsMastered(m_s->words, 0, n));
  std::vector<ReviewLogRow> rows;
  // The clock does not move in this test, so a single day as both ends of the range holds the row.
  ASSERT_TRUE(reviews.Store()->LogBetween(20458, 20458, rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].entry, static_cast<uint32_t>(n));
  EXPECT_EQ(rows[0].kind, LogKind::FirstMastered);
  EXPECT_EQ(rows[0].source, AnswerSource::Drill);
}

}  // namespace
}  // namespace velmarind
