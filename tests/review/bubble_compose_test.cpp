// Bubble text composition and the timer period of a waiting time.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "review/bubble_cycle.h"

namespace velmarind {
namespace {

// The flag partTwo matters for an empty pos: with word and pos ticked, part one gives "行く\n" and
// part two gives "行く".
struct ComposeCase {
  const char* name;
  const char16_t* word;
  const char16_t* reading;
  const char16_t* note;
  const char16_t* pos;
  PartBoxes boxes;
  bool partTwo;
  const char16_t* expected;
};

// Found by gtest through the namespace of ComposeCase. A failing row is then reported by its name
// instead of as raw bytes.
void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.name; }

class ComposeBubbleTest : public ::testing::TestWithParam<ComposeCase> {};

// The part of speech goes in through SetPos, so a row can give either a code such as "9", expected
// back as 动词, or plain text such as "vi.", expected back unchanged.
TEST_P(ComposeBubbleTest, ComposesTheTickedFields) {
  const ComposeCase& c = GetParam();
  WordEntry e;
  e.nNumber = 1;
  e.strWord = c.word;
  e.strReading = c.reading;
  e.strNote = c.note;
  e.SetPos(c.pos);
  EXPECT_EQ(ComposeBubble(e, c.boxes, c.partTwo), Text(c.expected));
}

// PartBoxes is filled by position: word, reading, note, part of speech. A change in the order of
// its members would still compile but alter what these constants tick.
constexpr PartBoxes W{true, false, false, false};
constexpr PartBoxes R{false, true, false, false};
constexpr PartBoxes N{false, false, true, false};
constexpr PartBoxes P{false, false, false, true};
constexpr PartBoxes WR{true, true, false, false};
constexpr PartBoxes WN{true, false, true, false};
constexpr PartBoxes WP{true, false, false, true};
constexpr PartBoxes RN{false, true, true, false};
constexpr PartBoxes WRNP{true, true, true, true};
constexpr PartBoxes None{false, false, false, false};

// Each row name becomes part of a test name, so it must be unique and made of letters, digits or
// underscores. In AllFields the reading joins the word in brackets, then note and part of speech
// each follow on a line of their own.
INSTANTIATE_TEST_SUITE_P(
    Rules, ComposeBubbleTest,
    ::testing::Values(
        ComposeCase{"WordAndReading", u"行く", u"いく", u"to go", u"", WR, false, u"行く(いく)"},
        ComposeCase{"ReadingOnly", u"行く", u"いく", u"to go", u"", R, false, u"いく"},
        ComposeCase{"EqualWordAndReadingShownOnce", u"ある", u"ある", u"", u"", WR, false, u"ある"},
        ComposeCase{"EqualReadingAloneStillShown", u"ある", u"ある", u"", u"", R, false, u"ある"},
        ComposeCase{"EmptyReadingAddsNoBrackets", u"book", u"", u"", u"", WR, false, u"book"},
        ComposeCase{"EmptyWordGivesBareReading", u"", u"いく", u"", u"", WR, false, u"いく"},
        ComposeCase{"NoteWithoutWordHasNoLeadingLineFeed", u"行く", u"いく", u"to go", u"", N, false,
                    u"to go"},
        ComposeCase{"ReadingThenNote", u"行く", u"いく", u"to go", u"", RN, true, u"いく\nto go"},
        ComposeCase{"EmptyNoteStillTakesItsLine", u"行く", u"いく", u"", u"", WN, false, u"行く\n"},
        ComposeCase{"PartOneEmptyPosEndsWithLineFeed", u"行く", u"いく", u"", u"", WP, false, u"行く\n"},
        ComposeCase{"PartTwoEmptyPosAddsNothing", u"行く", u"いく", u"", u"", WP, true, u"行く"},
        ComposeCase{"PosCodeShowsItsName", u"行く", u"いく", u"", u"9", WP, true, u"行く\n动词"},
        ComposeCase{"PosTextShowsAsIs", u"行く", u"いく", u"", u"vi.", P, false, u"vi."},
        ComposeCase{"AllFields", u"行く", u"いく", u"to go", u"9", WRNP, false, u"行く(いく)\nto go\n动词"},
        ComposeCase{"NothingTicked", u"行く", u"いく", u"to go", u"9", None, false, u""},
        ComposeCase{"PartTwoSameRules", u"行く", u"いく", u"", u"", WR, true, u"行く(いく)"}),
    [](const ::testing::TestParamInfo<ComposeCase>& row) { return std::string(row.param.name); });

// INT_MAX is 2147483647, so 2147483 s gives 2147483000 ms and still fits, while 2147484 s would
// need 2147484000 ms and is cut to INT_MAX.
TEST(TimerPeriodMs, ShortWaitsRunAtOneSecondAndLongOnesAreClamped) {
  struct Row {
    uint32_t seconds;
    uint32_t ms;
  };
  const Row rows[] = {
      {0, 1000},
      {1, 1000},
      {5, 5000},
      {20, 20000},
      {2147483, 2147483000u},                        // the largest whole second that fits
      {2147484, static_cast<uint32_t>(INT_MAX)},     // one more would overflow an int
      {4294967u, static_cast<uint32_t>(INT_MAX)},    // would wrap a 32-bit product
      {UINT32_MAX, static_cast<uint32_t>(INT_MAX)},
  };
  // The seconds are added to the message because the loop would otherwise not tell which row
  // failed.
  for (const Row& r : rows) EXPECT_EQ(TimerPeriodMs(r.seconds), r.ms) << r.seconds << " s";
}

}  // namespace
}  // namespace velmarind
