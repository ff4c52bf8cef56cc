// The review cycle over a recording host: timer arms and stops, balloons
// with their timeouts, tooltips and status lines, tick after tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/codec.h"
#include "core/files.h"
#include <ostream>
#include <string>
#include <vector>

#include "review/batch.h"
#include "review/bubble_cycle.h"
#include "support/fake_bubble_host.h"
#include "support/test_support.h"
#include "words/levels.h"
#include "words/progress.h"
#include "words/word_data.h"
#include "words/word_list.h"

namespace velmarind {
namespace {

namespace fs = std::filesystem;

using Kind = FakeBubbleHost::Kind;

// std::to_string yields narrow digits, so FromUtf8 converts them before they can be joined to the
// u"" pieces of a Text.
Text Num(int n) { return FromUtf8(std::to_string(n)); }
Text WordOf(int n) { return u"w" + Num(n); }
// Joins reading and note with a line break, the text the tests expect from the host's default
// part-2 boxes. Entry 3 gives "r3", a line break and "n3".
Text PartTwoOf(int n) { return u"r" + Num(n) + u"\nn" + Num(n); }

// The two counts are passed separately because the first is not simply the number of entries
// drawn: the cycle reports MaxWord minus what is still pending.
Text ProgressTip(long long shown, long long pending) {
  return u"Tobrelun提示你:\n已显示单词数:" + FromUtf8(std::to_string(shown)) + u"\n未显示单词数:" +
         FromUtf8(std::to_string(pending));
}
// The closing tooltip carries MaxWord itself, so a level of 2 entries run with MaxWord 30 still
// reports 30.
Text BatchOverTip(long long maxWord) {
  return u"Tobrelun提示你:\n已显示单词数:" + FromUtf8(std::to_string(maxWord)) + u"\n请重新按开始背下一轮！";
}

// Decodes a progress file as consecutive 32-bit little-endian integers, one slot per entry number.
// The count is size / 4, so up to three stray bytes at the end are dropped, and an empty read
// gives an empty vector.
std::vector<int32_t> ReadFlags(const fs::path& p) {
  const std::string bytes = testing::ReadBytes(p);
  std::vector<int32_t> flags(bytes.size() / 4);
  for (size_t i = 0; i < flags.size(); ++i) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * i);
    // The top byte is widened to uint32_t before the shift, since shifting a value of 128 or more
    // left by 24 does not fit in a signed int.
    flags[i] = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
  }
  return flags;
}

// Holds a cycle wired to a recording host and to word and batch data that the tests read and
// change directly. Ticks are driven by hand, so no real timer or waiting is involved.
class BubbleCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Progress files go into this subfolder, so it has to exist before a click tries to save one.
    fs::create_directories(m_dir.path() / "dat");
    m_words.g_nLevelCount = 1;
    // The level index counts from 0 while the file names count from 1, so level 0 is saved as
    // WordK1.dat.
    m_words.g_nCurLevel = 0;
  }

  // A level of n entries numbered 1..n (word wN, reading rN, note nN) and a
  // first batch, as the level switch builds it.
  void LoadLevel(int n, uint32_t maxWord = 30) {
    // Numbers start at 1, which leaves slot 0 of the flags unused. With n = 0 the loop adds
    // nothing and the batch is built from an empty list.
    for (int i = 1; i <= n; ++i) {
      WordEntry e;
      e.nNumber = i;
      e.strWord = WordOf(i);
      e.strReading = u"r" + Num(i);
      e.strNote = u"n" + Num(i);
      m_words.g_listWords.push_back(e);
    }
    // Must follow the filling of the list, because the batch is drawn from it. It holds at most
    // maxWord entries: 40 entries with 30 allowed leave 30 pending.
    RebuildBatch(m_words, m_batch, maxWord);
  }

  void Tick(uint32_t time1, uint32_t time2, uint32_t maxWord = 30) {
    // Forgets earlier calls, so the checks after a tick see only what that tick did. Tests that
    // act between ticks clear the list themselves.
    m_host.calls.clear();
    m_cycle.OnTimer(time1, time2, maxWord);
  }

  testing::TempDir m_dir;
  FakeBubbleHost m_host;
  WordData m_words;
  Batch m_batch;
  // Declared last because members are constructed in declaration order and the cycle is given the
  // four above it. It works on the same word and batch objects that the tests inspect.
  BubbleCycle m_cycle{m_host, m_words, m_batch, m_dir.path()};
};

// ---------------------------------------------------------------------------
// Timing: which part each tick shows, the balloon timeout, the re-arms.

struct TickRow {
  int part;        // 1 or 2
  uint32_t armMs;  // 0: the tick leaves the timer alone
  // Balloon timeout in seconds, unlike armMs, which is in milliseconds.
  uint32_t timeout;
  // The part state is 0 after a part-1 tick and 1 after a part-2 tick.
  int32_t stateAfter;
};
// One run of the cycle from program start: the mode, the two waits in seconds, and what each
// successive tick must do.
struct Sequence {
  const char* name;
  bool twoParts;
  uint32_t time1, time2;
  std::vector<TickRow> rows;
};
// GoogleTest finds this overload by argument lookup and prints the row's name instead of its raw
// bytes when a case fails.
void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

class TickSequenceTest : public BubbleCycleTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(TickSequenceTest, FromProgramStart) {
  const Sequence& s = GetParam();
  m_host.twoParts = s.twoParts;
  LoadLevel(8);

  // Start makes two calls in a fixed order, first the timer and then the hint. The size is
  // asserted first because the following checks index into the list.
  m_cycle.Start(s.time1);
  ASSERT_EQ(m_host.calls.size(), 2u);
  EXPECT_EQ(m_host.calls[0].kind, Kind::Arm);
  // The recorded n keeps the seconds as asked, even 0, whereas periodMs holds the period really
  // used. With a wait of 0, n is 0 and periodMs is 1000.
  EXPECT_EQ(m_host.calls[0].n, s.time1);
  EXPECT_EQ(m_host.calls[1].kind, Kind::Balloon);
  EXPECT_EQ(m_host.calls[1].text, Text(kStartHint));
  EXPECT_EQ(m_host.calls[1].n, 20);
  // 9 is the state before the first tick. It is neither 0 nor 1, and the first tick from it shows
  // part 1.
  EXPECT_EQ(m_cycle.State().g_nPartState, 9) << "Start leaves the part state alone";

  // Entry numbers start at 1, so 0 makes the first "draws a new entry" check hold for whichever
  // entry comes up.
  int32_t lastDrawn = 0;
  for (size_t i = 0; i < s.rows.size(); ++i) {
    const TickRow& row = s.rows[i];
    SCOPED_TRACE("tick " + std::to_string(i + 1));
    Tick(s.time1, s.time2);

    const auto arms = m_host.Of(Kind::Arm);
    if (row.armMs == 0) {
      EXPECT_TRUE(arms.empty());
    } else {
      ASSERT_EQ(arms.size(), 1u);
      EXPECT_EQ(arms[0].periodMs, row.armMs);
    }
    // Eight entries outlast the longest sequence, which draws three, so no row can run into the
    // end of the batch.
    EXPECT_TRUE(m_host.Of(Kind::Stop).empty());

    const auto balloons = m_host.Of(Kind::Balloon);
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].n, row.timeout);
    if (row.part == 1) {
      EXPECT_NE(m_words.g_curEntry.nNumber, lastDrawn) << "part 1 draws a new entry";
      lastDrawn = m_words.g_curEntry.nNumber;
      EXPECT_EQ(balloons[0].text, WordOf(lastDrawn));
    } else {
      EXPECT_EQ(m_words.g_curEntry.nNumber, lastDrawn) << "part 2 shows the same entry";
      EXPECT_EQ(balloons[0].text, PartTwoOf(lastDrawn));
    }
    // The tip text must follow the balloon on both parts, not only when a new entry is drawn.
    EXPECT_EQ(m_cycle.TipText(), balloons[0].text);
    EXPECT_EQ(m_cycle.State().g_nPartState, row.stateAfter);
  }
}

// Each timeout is the larger of 10 and the shown part's own wait, Time1 for part 1 and Time2 for
// part 2; waits of 30 and 40 give 30 and 40. The exception is the first part 1 in two-part mode,
// which stays at 10. With one part and unequal waits, each tick re-arms with Time1, the first
// included.
INSTANTIATE_TEST_SUITE_P(
    Rows, TickSequenceTest,
    ::testing::Values(
        // Part 2 comes Time2 after part 1, the next part 1 Time1 after part 2;
        // part-1 balloons ask for 10 s, part-2 balloons for 20 s. The first
        // part 1 after program start keeps the timer and asks for 10 s.
        Sequence{"TwoPartsTime5Time20", true, 5, 20,
                 {{1, 0, 10, 0}, {2, 5000, 20, 1}, {1, 20000, 10, 0}, {2, 5000, 20, 1}, {1, 20000, 10, 0}}},
        Sequence{"TwoPartsLongWaitsRaiseTimeouts", true, 30, 40,
                 {{1, 0, 10, 0}, {2, 30000, 40, 1}, {1, 40000, 30, 0}, {2, 30000, 40, 1}}},
        // Equal waits: no tick ever re-arms the timer.
        Sequence{"TwoPartsEqualWaits", true, 15, 15,
                 {{1, 0, 10, 0}, {2, 0, 15, 1}, {1, 0, 15, 0}, {2, 0, 15, 1}, {1, 0, 15, 0}}},
        Sequence{"OnePartEqualWaits", false, 12, 12, {{1, 0, 12, 0}, {1, 0, 12, 0}, {1, 0, 12, 0}}},
        Sequence{"OnePart", false, 30, 8, {{1, 30000, 30, 0}, {1, 30000, 30, 0}, {1, 30000, 30, 0}}},
        // A waiting time of 0 runs the timer at one second, never at zero.
        Sequence{"ZeroWaitRunsAtOneSecond", true, 0, 3,
                 {{1, 0, 10, 0}, {2, 1000, 10, 1}, {1, 3000, 10, 0}, {2, 1000, 10, 1}}},
        Sequence{"OnePartZeroWait", false, 0, 7, {{1, 1000, 10, 0}, {1, 1000, 10, 0}}}),
    [](const ::testing::TestParamInfo<Sequence>& row) { return std::string(row.param.name); });

TEST_F(BubbleCycleTest, StartWithZeroWaitArmsOneSecond) {
  m_cycle.Start(0);
  ASSERT_FALSE(m_host.Of(Kind::Arm).empty());
  EXPECT_EQ(m_host.Of(Kind::Arm)[0].periodMs, 1000u);
}

TEST_F(BubbleCycleTest, StartShowsTheHintOfTheRoadTheHostNames) {
  // The first argument selects the notification road and the second says whether there is a tray
  // icon, so this is notifications without an icon.
  m_host.hint = StartHintFor(true, false);
  m_cycle.Start(5);
  const auto balloons = m_host.Of(Kind::Balloon);
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].text, Text(kStartHintNotificationsNoIcon));
  EXPECT_EQ(m_cycle.TipText(), Text(kStartHintNotificationsNoIcon));
}

TEST(StartHintTest, EachRoadNamesOnlyWhatWorksThere) {
  // balloons over the icon: a click on the balloon, and the icon's right button
  EXPECT_EQ(StartHintFor(false, true), TextView(kStartHint));
  // Owning copies are made so that the loop below can point at both and search them as Text.
  const Text withIcon(StartHintFor(true, true));
  const Text noIcon(StartHintFor(true, false));
  for (const Text* t : {&withIcon, &noIcon}) {
    EXPECT_NE(t->find(u"已掌握"), Text::npos);  // the button some servers need
    EXPECT_EQ(t->find(u"点击小泡泡"), Text::npos);
  }
  EXPECT_NE(withIcon.find(u"再显示一次"), Text::npos);
  EXPECT_EQ(noIcon.find(u"托盘图标"), Text::npos);  // no icon to click
}

// A one-part tick leaves the state at 0, just as part 1 does in two-part mode. Turning two parts
// on therefore continues with part 2 of the entry already on show instead of drawing another.
TEST_F(BubbleCycleTest, SwitchingToTwoPartsShowsPartTwoNext) {
  LoadLevel(4);
  m_host.twoParts = false;
  Tick(5, 20);
  const int32_t shown = m_words.g_curEntry.nNumber;
  m_host.twoParts = true;
  Tick(5, 20);
  ASSERT_EQ(m_host.Of(Kind::Balloon).size(), 1u);
  EXPECT_EQ(m_host.Of(Kind::Balloon)[0].text, PartTwoOf(shown));
  EXPECT_EQ(m_cycle.State().g_nPartState, 1);
}

// ---------------------------------------------------------------------------
// Tooltips and the end of a batch.

TEST_F(BubbleCycleTest, TooltipCountsShownAgainstMaxWord) {
  LoadLevel(40);
  ASSERT_EQ(m_batch.g_listPending.size(), 30u);
  Tick(5, 20, 30);
  const auto tips = m_host.Of(Kind::Tooltip);
  ASSERT_EQ(tips.size(), 1u);
  // One of the 30 has been drawn, so 30 - 29 = 1 is shown. The count moves when an entry is drawn,
  // not when its part 2 appears.
  EXPECT_EQ(tips[0].text, ProgressTip(1, 29));
  Tick(5, 20, 30);  // part 2: same counts
  ASSERT_EQ(m_host.Of(Kind::Tooltip).size(), 1u);
  EXPECT_EQ(m_host.Of(Kind::Tooltip)[0].text, ProgressTip(1, 29));
  Tick(5, 20, 30);
  EXPECT_EQ(m_host.Of(Kind::Tooltip)[0].text, ProgressTip(2, 28));
}

TEST_F(BubbleCycleTest, NothingTickedStillShowsAnEmptyBubbleAndTheTooltip) {
  LoadLevel(3);
  // With no box set, part 1 has no text to show, yet the tick still counts as a showing.
  m_host.part1 = PartBoxes{};
  Tick(5, 20);
  const auto balloons = m_host.Of(Kind::Balloon);
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].text, u"");
  EXPECT_EQ(m_host.Of(Kind::Tooltip).size(), 1u);
}

TEST_F(BubbleCycleTest, EmptyLevelEndsTheBatchAtOnce) {
  LoadLevel(0);
  m_cycle.Start(5);
  // Tick drops the calls recorded by Start, so the start hint does not count as a balloon in the
  // checks below.
  Tick(5, 20, 30);
  EXPECT_TRUE(m_host.Of(Kind::Balloon).empty());
  ASSERT_EQ(m_host.Of(Kind::Stop).size(), 1u);
  ASSERT_EQ(m_host.Of(Kind::Status).size(), 1u);
  EXPECT_EQ(m_host.Of(Kind::Status)[0].n, 0);
  ASSERT_EQ(m_host.Of(Kind::Tooltip).size(), 1u);
  EXPECT_EQ(m_host.Of(Kind::Tooltip)[0].text, BatchOverTip(30));
  EXPECT_TRUE(m_batch.g_bBatchOver);
  // The hint from Start was the last tip text; ending the batch has to clear it.
  EXPECT_TRUE(m_cycle.TipText().empty());
}

// Follows two entries through mastering until no unmastered one is left, then checks that the
// finished batch forces a rebuild on the next Start.
TEST_F(BubbleCycleTest, BatchEndsWhenEveryEntryIsMasteredAndStartBuildsANewOne) {
  LoadLevel(2);
  std::vector<int32_t> marked;
  // Pass 1: each part-1 bubble is clicked; its part 2 then shows nothing.
  for (int i = 0; i < 2; ++i) {
    Tick(5, 20, 30);
    ASSERT_EQ(m_host.Of(Kind::Balloon).size(), 1u);
    marked.push_back(m_words.g_curEntry.nNumber);
    // The click happens outside Tick, so the part-1 calls are removed here by hand.
    m_host.calls.clear();
    EXPECT_EQ(m_cycle.OnMarkMastered(), 0);
    Tick(5, 20, 30);
    EXPECT_TRUE(m_host.Of(Kind::Balloon).empty());
  }
  // The second part 1 must have drawn the other entry, or only one of the two would be mastered.
  EXPECT_NE(marked[0], marked[1]);

  // The next part 1 finds nothing left: the timer ends stopped and the
  // tooltip reports MaxWord, not the batch size.
  Tick(5, 20, 30);
  ASSERT_FALSE(m_host.calls.empty());
  EXPECT_EQ(m_host.calls.back().kind, Kind::Tooltip);
  EXPECT_EQ(m_host.calls.back().text, BatchOverTip(30));
  const auto stops = m_host.Of(Kind::Stop);
  ASSERT_EQ(stops.size(), 1u);
  // Looks for the last timer call of the tick, since finding a Stop is not enough: an Arm recorded
  // after it would set the timer going again. The assertion above ensures there is at least one to
  // find.
  size_t lastTimerCall = 0;
  for (size_t i = 0; i < m_host.calls.size(); ++i)
    if (m_host.calls[i].kind == Kind::Arm || m_host.calls[i].kind == Kind::Stop) lastTimerCall = i;
  EXPECT_EQ(m_host.calls[lastTimerCall].kind, Kind::Stop) << "the timer must not be left running";
  ASSERT_EQ(m_host.Of(Kind::Status).size(), 1u);
  // The status line carries the number of mastered entries, here both.
  EXPECT_EQ(m_host.Of(Kind::Status)[0].n, 2);
  EXPECT_TRUE(m_host.Of(Kind::Balloon).empty());
  EXPECT_TRUE(m_batch.g_bBatchOver);
  EXPECT_TRUE(m_words.g_curEntry.strWord.empty());

  // Start with an unchanged MaxWord still rebuilds after a finished batch.
  m_host.calls.clear();
  // Both out values start at what a rebuild must not leave behind, so the checks show that
  // PrepareBatch wrote them.
  bool store = false;
  int mastered = -1;
  EXPECT_TRUE(PrepareBatch(m_words, m_batch, 30, 30, store, mastered));
  EXPECT_FALSE(m_batch.g_bBatchOver);
  EXPECT_TRUE(store);
  EXPECT_EQ(mastered, 2);
  EXPECT_TRUE(m_batch.g_listPending.empty()) << "both entries are mastered";
}

// Equal waits keep timer calls out of the way. Three entries at two ticks each make six ticks for
// pass 1, even though the mastered entry's part 2 shows nothing.
TEST_F(BubbleCycleTest, NewPassLeavesOutTheMasteredEntryAndShowsTheStatus) {
  LoadLevel(3);
  Tick(7, 7);
  const int32_t first = m_words.g_curEntry.nNumber;
  m_cycle.OnMarkMastered();
  Tick(7, 7);  // part 2: nothing
  Tick(7, 7);
  Tick(7, 7);
  Tick(7, 7);
  Tick(7, 7);  // pass 1 is over: 3 entries shown
  ASSERT_TRUE(m_batch.g_listPending.empty());
  ASSERT_EQ(m_batch.g_listShown.size(), 3u);

  // Pending is empty, so this tick refills it from the unmastered entries and draws one at once: 3
  // - 1 = 2, of which one is shown and one is pending.
  Tick(7, 7);  // part 1 of pass 2
  ASSERT_EQ(m_host.Of(Kind::Status).size(), 1u);
  EXPECT_EQ(m_host.Of(Kind::Status)[0].n, 1);
  EXPECT_NE(m_words.g_curEntry.nNumber, first);
  EXPECT_EQ(m_batch.g_listShown.size(), 1u);
  EXPECT_EQ(m_batch.g_listPending.size(), 1u);
  ASSERT_EQ(m_host.Of(Kind::Balloon).size(), 1u);
  EXPECT_EQ(m_host.Of(Kind::Balloon)[0].text, WordOf(m_words.g_curEntry.nNumber));
  EXPECT_FALSE(m_batch.g_bBatchOver);
}

// ---------------------------------------------------------------------------
// Clicks on a bubble.

TEST_F(BubbleCycleTest, MarkDuringPartOneSavesAndSkipsItsPartTwo) {
  LoadLevel(5);
  Tick(5, 20);
  const int32_t marked = m_words.g_curEntry.nNumber;
  ASSERT_GT(marked, 0);

  // Leaves only the calls of the click itself, which must be a single status line with no balloon,
  // tooltip or timer call.
  m_host.calls.clear();
  EXPECT_EQ(m_cycle.OnMarkMastered(), 0);
  ASSERT_EQ(m_host.calls.size(), 1u);
  EXPECT_EQ(m_host.calls[0].kind, Kind::Status);
  EXPECT_EQ(m_host.calls[0].n, 1);

  // The whole level is written on a click, not just the marked slot. Five entries give 6 slots of
  // 4 bytes.
  const std::vector<int32_t> flags = ReadFlags(m_dir.path() / "dat/WordK1.dat");
  ASSERT_EQ(flags.size(), 6u) << "one slot per entry plus slot 0";
  for (size_t i = 0; i < flags.size(); ++i)
    EXPECT_EQ(flags[i], static_cast<int32_t>(i) == marked ? 1 : 0) << "slot " << i;

  // Its part 2: no bubble and no tooltip change; the timer still moves on.
  Tick(5, 20);
  // Exactly one call proves that the silent part 2 still re-arms the timer; without that, the wait
  // before the next part 1 would be wrong.
  ASSERT_EQ(m_host.calls.size(), 1u);
  EXPECT_EQ(m_host.calls[0].kind, Kind::Arm);
  EXPECT_EQ(m_cycle.State().g_nPartState, 1);

  // The next part 1 draws another entry.
  Tick(5, 20);
  EXPECT_NE(m_words.g_curEntry.nNumber, marked);
  ASSERT_EQ(m_host.Of(Kind::Balloon).size(), 1u);
  EXPECT_EQ(m_host.Of(Kind::Balloon)[0].text, WordOf(m_words.g_curEntry.nNumber));
}

TEST_F(BubbleCycleTest, AClickOnAnEntryNumberNoFileCanHoldSaysSoInTheTooltip) {
  LoadLevel(5);
  Tick(5, 20);
  // The entry on show carries a number far above what a progress file holds.
  m_words.g_curEntry.nNumber = kMaxFlagCount + 1;
  m_host.calls.clear();
  // The return value is 0 although nothing was saved, so a failure can be seen only in the
  // tooltip.
  EXPECT_EQ(m_cycle.OnMarkMastered(), 0);
  ASSERT_EQ(m_host.Of(Kind::Tooltip).size(), 1u);
  EXPECT_EQ(m_host.Of(Kind::Tooltip)[0].text, u"进度未能保存!");
  EXPECT_FALSE(fs::exists(m_dir.path() / "dat/WordK1.dat"));
  // The number is refused in memory as well, so memory and disk agree that it is not mastered.
  EXPECT_FALSE(IsMastered(m_words, 0, kMaxFlagCount + 1));
  ASSERT_EQ(m_host.Of(Kind::Status).size(), 1u);  // the status line tells it too
}

TEST_F(BubbleCycleTest, AClickThatCannotBeSavedSaysSoInTheTooltip) {
  LoadLevel(5);
  Tick(5, 20);
  m_host.calls.clear();
  // Makes the write step of file saving fail as if the disk were full.
  SetWriteFault(WriteStep::kWrite, ENOSPC);
  EXPECT_EQ(m_cycle.OnMarkMastered(), 0);
  // Must be undone before the save further down, which has to succeed. The check in between is an
  // EXPECT, which does not leave the test early, so this line is reached even if it fails.
  SetWriteFault(WriteStep::kNone, 0);
  ASSERT_EQ(m_host.Of(Kind::Tooltip).size(), 1u);
  EXPECT_EQ(m_host.Of(Kind::Tooltip)[0].text, u"进度未能保存!");
  EXPECT_FALSE(fs::exists(m_dir.path() / "dat/WordK1.dat"));
  // Later tooltips keep the notice until a save succeeds.
  Tick(5, 20);
  Tick(5, 20);
  ASSERT_FALSE(m_host.Of(Kind::Tooltip).empty());
  // After the second part 1, 3 of the 5 entries are pending and the shown count is 30 - 3 = 27,
  // though only two were drawn. The notice is added as a further line.
  EXPECT_EQ(m_host.Of(Kind::Tooltip).back().text, ProgressTip(27, 3) + u"\n进度未能保存!");
  // Saved directly rather than by a click: one successful save of the progress is enough to end
  // the notice.
  ASSERT_TRUE(SaveProgressFile(m_words, ProgressFilePath(0, m_dir.path()), 0));
  m_host.calls.clear();
  Tick(5, 20);
  Tick(5, 20);
  // One more entry has been drawn, so 2 are pending and 30 - 2 = 28 are shown, now without the
  // extra line.
  EXPECT_EQ(m_host.Of(Kind::Tooltip).back().text, ProgressTip(28, 2));
}

// Loading a level draws nothing, so before the first tick there is no entry a click could refer
// to.
TEST_F(BubbleCycleTest, MarkWithoutCurrentEntryDoesNothing) {
  LoadLevel(3);
  EXPECT_EQ(m_cycle.OnMarkMastered(), 0);
  EXPECT_TRUE(m_host.calls.empty());
  EXPECT_FALSE(fs::exists(m_dir.path() / "dat/WordK1.dat"));
}

TEST_F(BubbleCycleTest, MarkAfterLevelSwitchGoesToTheEntrysOwnLevel) {
  LoadLevel(4);
  Tick(5, 20);
  const int32_t marked = m_words.g_curEntry.nNumber;

  // The user picks another level; no entry of it has been drawn yet.
  m_words.g_nLevelCount = 2;
  // Only the level data changes here, while the entry on show stays the one drawn from level 0. A
  // mark that used the current level would set the same number in the wrong level.
  m_words.g_nCurLevel = 1;
  m_words.g_listWords.clear();
  for (int i = 1; i <= 6; ++i) {
    WordEntry e;
    e.nNumber = i;
    e.strWord = u"x" + Num(i);
    m_words.g_listWords.push_back(e);
  }

  m_cycle.OnMarkMastered();
  EXPECT_FALSE(fs::exists(m_dir.path() / "dat/WordK2.dat"));
  EXPECT_FALSE(IsMastered(m_words, 1, marked));
  ASSERT_TRUE(fs::exists(m_dir.path() / "dat/WordK1.dat"));
  const std::vector<int32_t> flags = ReadFlags(m_dir.path() / "dat/WordK1.dat");
  // Guards the index below: the file must reach as far as the marked slot.
  ASSERT_GT(flags.size(), static_cast<size_t>(marked));
  EXPECT_EQ(flags[static_cast<size_t>(marked)], 1);
}

// ---------------------------------------------------------------------------
// The right button: the current entry once more.

TEST_F(BubbleCycleTest, RepeatDuringPartOneInTwoPartMode) {
  LoadLevel(4);
  Tick(5, 20);
  const int32_t entry = m_words.g_curEntry.nNumber;
  // The request is only noted. The state stays at 0, so the entry's part 2 still comes first and
  // the repeat replaces the draw after it.
  EXPECT_EQ(m_cycle.OnRepeatEntry(), 0);
  EXPECT_EQ(m_cycle.State().g_nPartState, 0);
  EXPECT_TRUE(m_cycle.State().g_bRepeat);

  Tick(5, 20);  // its part 2 as usual
  ASSERT_EQ(m_host.Of(Kind::Balloon).size(), 1u);
  EXPECT_EQ(m_host.Of(Kind::Balloon)[0].text, PartTwoOf(entry));

  Tick(5, 20);  // part 1 of the same entry, nothing drawn
  ASSERT_EQ(m_host.Of(Kind::Balloon).size(), 1u);
  EXPECT_EQ(m_host.Of(Kind::Balloon)[0].text, WordOf(entry));
  EXPECT_EQ(m_words.g_curEntry.nNumber, entry);
  // One draw from four leaves 3 pending; the repeated part 1 must not take another.
  EXPECT_EQ(m_batch.g_listPending.size(), 3u);
  EXPECT_EQ(m_batch.g_listShown.size(), 1u) << "the repeat does not add it twice";
  EXPECT_FALSE(m_cycle.State().g_bRepeat);

  Tick(5, 20);  // its part 2 again
  EXPECT_EQ(m_host.Of(Kind::Balloon)[0].text, PartTwoOf(entry));

  Tick(5, 20);  // and only then a new entry
  EXPECT_NE(m_words.g_curEntry.nNumber, entry);
  EXPECT_EQ(m_batch.g_listPending.size(), 2u);
}

TEST_F(BubbleCycleTest, RepeatDuringPartTwoShowsPartTwoAgainThenTheSameEntry) {
  LoadLevel(4);
  Tick(5, 20);
  const int32_t entry = m_words.g_curEntry.nNumber;
  Tick(5, 20);  // part 2
  ASSERT_EQ(m_cycle.State().g_nPartState, 1);
  // Pressed while part 2 is up, this steps the cycle back so that the next tick shows part 2
  // again, and the repeated part 1 follows.
  m_cycle.OnRepeatEntry();

  Tick(5, 20);
  ASSERT_EQ(m_host.Of(Kind::Balloon).size(), 1u);
  EXPECT_EQ(m_host.Of(Kind::Balloon)[0].text, PartTwoOf(entry));
  ASSERT_EQ(m_host.Of(Kind::Arm).size(), 1u);
  EXPECT_EQ(m_host.Of(Kind::Arm)[0].n, 5) << "a part-2 tick leads to Time1";
  Tick(5, 20);
  EXPECT_EQ(m_words.g_curEntry.nNumber, entry);
  EXPECT_EQ(m_host.Of(Kind::Balloon)[0].text, WordOf(entry));
}

TEST_F(BubbleCycleTest, RepeatInOnePartModeAndSeveralPressesCountAsOne) {
  LoadLevel(4);
  m_host.twoParts = false;
  Tick(5, 20);
  const int32_t entry = m_words.g_curEntry.nNumber;
  m_cycle.OnRepeatEntry();
  // The request is a flag and not a counter, so a second press before the next tick adds nothing.
  m_cycle.OnRepeatEntry();

  Tick(5, 20);
  ASSERT_EQ(m_host.Of(Kind::Balloon).size(), 1u);
  EXPECT_EQ(m_host.Of(Kind::Balloon)[0].text, WordOf(entry));
  EXPECT_EQ(m_batch.g_listPending.size(), 3u);

  Tick(5, 20);
  EXPECT_NE(m_words.g_curEntry.nNumber, entry);
  EXPECT_EQ(m_batch.g_listPending.size(), 2u);
}

// With no entry drawn there is nothing to repeat, and a request left set here would disturb the
// first draw.
TEST_F(BubbleCycleTest, RepeatWithoutCurrentEntryChangesNothing) {
  LoadLevel(4);
  EXPECT_EQ(m_cycle.OnRepeatEntry(), 0);
  EXPECT_EQ(m_cycle.State().g_nPartState, 9);
  EXPECT_FALSE(m_cycle.State().g_bRepeat);
  EXPECT_TRUE(m_host.calls.empty());
}

TEST_F(BubbleCycleTest, RepeatAfterMarkShowsPartOneWithoutTheWord) {
  LoadLevel(3);
  // Part 1 now shows word and reading, so the reading remains when the word is left out of a
  // mastered entry.
  m_host.part1 = PartBoxes{true, true, false, false};
  Tick(5, 20);
  const int32_t entry = m_words.g_curEntry.nNumber;
  m_cycle.OnMarkMastered();
  m_cycle.OnRepeatEntry();
  Tick(5, 20);  // part 2 of a mastered entry: nothing
  EXPECT_TRUE(m_host.Of(Kind::Balloon).empty());
  // A requested repeat is shown even though the entry is mastered, but with the reading alone.
  Tick(5, 20);
  ASSERT_EQ(m_host.Of(Kind::Balloon).size(), 1u);
  EXPECT_EQ(m_host.Of(Kind::Balloon)[0].text, u"r" + Num(entry));
}

// ---------------------------------------------------------------------------
// The batch steps of Start.

struct PrepareRow {
  const char* name;
  uint32_t stored;
  uint32_t maxWord;
  bool batchOver;
  bool rebuilds;
};
void PrintTo(const PrepareRow& r, std::ostream* os) { *os << r.name; }

class PrepareBatchTest : public BubbleCycleTest, public ::testing::WithParamInterface<PrepareRow> {};

TEST_P(PrepareBatchTest, RebuildsOnlyWhenMaxWordChangedOrTheBatchEnded) {
  const PrepareRow& row = GetParam();
  LoadLevel(12, 30);
  // Entries 2 and 5 are mastered.
  m_words.g_pFlags[0] = std::vector<int32_t>(13, 0);
  // The count is that of the entries, 12, while the vector has 13 slots because slot 0 is unused.
  m_words.g_nFlagCount[0] = 12;
  (*m_words.g_pFlags[0])[2] = 1;
  (*m_words.g_pFlags[0])[5] = 1;
  Tick(5, 20);  // one entry drawn: the batch is under way
  // The batch was built before the flags were set, so entries 2 and 5 are still in it and 11 are
  // pending after one draw. An unchanged MaxWord must keep it exactly so.
  const size_t pendingBefore = m_batch.g_listPending.size();
  m_batch.g_bBatchOver = row.batchOver;
  m_host.calls.clear();

  // Starting values chosen to tell the cases apart: store must be written as false when nothing is
  // rebuilt, while mastered must then be left at -1.
  bool store = true;
  int mastered = -1;
  const bool rebuilt = PrepareBatch(m_words, m_batch, row.stored, row.maxWord, store, mastered);

  EXPECT_EQ(rebuilt, row.rebuilds);
  // The end mark is cleared in each case, since Start is about to run the batch again.
  EXPECT_FALSE(m_batch.g_bBatchOver);
  EXPECT_EQ(store, row.rebuilds);
  if (row.rebuilds) {
    EXPECT_EQ(mastered, 2);
    // Ten of the 12 entries are unmastered, so a limit of 4 gives 4, 6 gives 6, and 30 gives all
    // 10.
    EXPECT_EQ(m_batch.g_listPending.size(), std::min<size_t>(10, row.maxWord));
    EXPECT_TRUE(m_batch.g_listShown.empty());
  } else {
    EXPECT_EQ(mastered, -1);
    EXPECT_EQ(m_batch.g_listPending.size(), pendingBefore);
    EXPECT_EQ(m_batch.g_listShown.size(), 1u);
  }
  EXPECT_TRUE(m_host.calls.empty());
}

// A stored value of 0 counts as a change like any other difference, and a finished batch is
// rebuilt even at 30 and 30.
INSTANTIATE_TEST_SUITE_P(Rows, PrepareBatchTest,
                         ::testing::Values(PrepareRow{"Unchanged", 30, 30, false, false},
                                           PrepareRow{"MaxWordChanged", 30, 4, false, true},
                                           PrepareRow{"StoredZero", 0, 30, false, true},
                                           PrepareRow{"BatchOver", 30, 30, true, true},
                                           PrepareRow{"BothChanged", 30, 6, true, true}),
                         [](const ::testing::TestParamInfo<PrepareRow>& row) { return std::string(row.param.name); });

TEST_F(BubbleCycleTest, PrepareBatchOutParametersTellWhatToWrite) {
  LoadLevel(5, 30);
  bool store = true;
  int mastered = -1;
  EXPECT_FALSE(PrepareBatch(m_words, m_batch, 30, 30, store, mastered));
  EXPECT_FALSE(store);
  EXPECT_EQ(mastered, -1);
  EXPECT_EQ(m_batch.g_listPending.size(), 5u);

  // Slots 0 to 5, with entry 3 mastered. Four entries remain and a limit of 2 leaves 2 pending.
  m_words.g_pFlags[0] = std::vector<int32_t>{0, 0, 0, 1, 0, 0};
  m_words.g_nFlagCount[0] = 5;
  // The same two variables are passed again, so this call must overwrite the false and -1 left by
  // the first one.
  EXPECT_TRUE(PrepareBatch(m_words, m_batch, 30, 2, store, mastered));
  EXPECT_TRUE(store);
  EXPECT_EQ(mastered, 1);
  EXPECT_EQ(m_batch.g_listPending.size(), 2u);
}

}  // namespace
}  // namespace velmarind
