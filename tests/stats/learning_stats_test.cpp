/*
 * Checks the figures worked out from the review log and from the cards. A LearningHistory is built
 * once from rows in log order and then answers for day counts, streaks, a level's share of
 * remembered answers and the history of one entry. Order matters, since undo, reset and move rows
 * act on what came before them. The day counts and an entry's history follow different rules: a
 * reset or a move changes the history but leaves the days as they were. The forecast tests use
 * cards alone, without a log.
 */
#include "stats/learning_stats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace velmarind {
namespace {

using ::testing::ElementsAre;

constexpr int32_t kAgain = static_cast<int32_t>(Rating::Again);
constexpr int32_t kGood = static_cast<int32_t>(Rating::Good);

// The rating stays 0 for kinds of rows that record no answer, such as a reset or a move.
ReviewLogRow Row(LearningDay day, const char* level, uint32_t entry, LogKind kind, int32_t rating = 0) {
  ReviewLogRow row;
  row.day = day;
  row.level = level;
  row.entry = entry;
  row.kind = kind;
  row.rating = rating;
  return row;
}
// The row carries a Good rating, yet it must count as mastered only and not as remembered too; the
// day counts below rely on that.
ReviewLogRow Mastered(LearningDay day, const char* level, uint32_t entry) {
  return Row(day, level, entry, LogKind::FirstMastered, kGood);
}
ReviewLogRow Reviewed(LearningDay day, const char* level, uint32_t entry, int32_t rating) {
  return Row(day, level, entry, LogKind::Review, rating);
}

// Both ends of a span are included, so 10 to 12 gives three days even without rows, and a span
// that ends before it starts gives none. The share is an empty optional, because no answers is not
// the same as none remembered.
TEST(LearningHistoryTest, AnEmptyLogHasEmptyDaysNoStreakAndNoHistory) {
  const LearningHistory history({});
  EXPECT_THAT(history.Days(10, 12), ElementsAre(DayActivity{10, 0, 0, 0}, DayActivity{11, 0, 0, 0},
                                                DayActivity{12, 0, 0, 0}));
  EXPECT_EQ(history.Streak(12), 0);
  EXPECT_EQ(history.Today(12), TodayFigures{});
  EXPECT_FALSE(history.HistoryOf({"N5.txt", 3}).firstMastered);
  EXPECT_FALSE(history.AnswersOf("N5.txt", 0, 100).RememberedShare());
  EXPECT_TRUE(history.Days(12, 11).empty());
}

// DayActivity holds the day, then mastered, remembered and forgotten. On day 101 Good and Hard
// both count as remembered and Again as forgotten, which gives 2 and 1. The backfilled row on day
// 103 adds nothing, so only one mastering is counted there.
TEST(LearningHistoryTest, EachDayCountsNewRememberedAndForgottenApart) {
  const std::vector<ReviewLogRow> rows = {
      Mastered(100, "N5.txt", 1),       Mastered(100, "N5.txt", 2),
      Reviewed(101, "N5.txt", 1, kGood), Reviewed(101, "N5.txt", 2, kAgain),
      Reviewed(101, "N5.txt", 2, static_cast<int32_t>(Rating::Hard)),
      Mastered(103, "CET4.txt", 7),     Row(103, "CET4.txt", 8, LogKind::Backfilled),
  };
  const LearningHistory history(rows);
  EXPECT_THAT(history.Days(99, 103),
              ElementsAre(DayActivity{99, 0, 0, 0}, DayActivity{100, 2, 0, 0}, DayActivity{101, 0, 2, 1},
                          DayActivity{102, 0, 0, 0}, DayActivity{103, 1, 0, 0}));
  // Rows outside the span are not counted into its ends.
  EXPECT_THAT(history.Days(101, 101), ElementsAre(DayActivity{101, 0, 2, 1}));
}

// An Undone row cancels the latest answer of the same entry. On day 104 it removes the Good of
// entry 1, and the Again that follows stays as the one forgotten answer. The mastering of entry 1
// on day 100 is not reached. Entry 2 loses its only row and so has no history, and the undo for
// entry 9 is ignored.
TEST(LearningHistoryTest, AnUndoneAnswerCountsNowhereAndTakesBackOnlyTheLastOne) {
  const std::vector<ReviewLogRow> rows = {
      Mastered(100, "N5.txt", 1),
      Reviewed(104, "N5.txt", 1, kGood),
      Row(104, "N5.txt", 1, LogKind::Undone),  // the Good of day 104
      Reviewed(104, "N5.txt", 1, kAgain),      // the answer meant
      Mastered(104, "N5.txt", 2),
      Row(104, "N5.txt", 2, LogKind::Undone),  // a mis-click on a first bubble
      Row(104, "N5.txt", 9, LogKind::Undone),  // nothing to take back
  };
  const LearningHistory history(rows);
  EXPECT_THAT(history.Days(100, 100), ElementsAre(DayActivity{100, 1, 0, 0}));
  EXPECT_THAT(history.Days(104, 104), ElementsAre(DayActivity{104, 0, 0, 1}));
  EXPECT_FALSE(history.HistoryOf({"N5.txt", 2}).firstMastered);
  EXPECT_EQ(history.HistoryOf({"N5.txt", 1}).firstMastered, 100);
  EXPECT_EQ(history.HistoryOf({"N5.txt", 1}).lastReview, 104);
}

struct StreakCase {
  std::vector<LearningDay> activeDays;
  LearningDay today;
  int32_t streak;
};

// Counting starts at today, or at yesterday if today has no activity yet, and goes back until a
// day is empty. With days 8, 10 and 11 and today 11 it counts 11 and 10, then stops at the empty 9
// with a streak of 2.
TEST(LearningHistoryTest, StreakCountsDaysInARowEndingTodayOrYesterday) {
  const StreakCase cases[] = {
      {{10, 11, 12}, 12, 3},   // through today
      {{10, 11, 12}, 13, 3},   // nothing yet today: yesterday's streak stands
      {{10, 11, 12}, 14, 0},   // a whole day missed
      {{8, 10, 11}, 11, 2},    // a gap ends it
      {{12, 12, 12}, 12, 1},   // many rows on one day are one day
      {{12, 13}, 12, 1},       // days after "today" do not count
      {{}, 12, 0},
  };
  for (const StreakCase& c : cases) {
    std::vector<ReviewLogRow> rows;
    // The growing row count gives each mastering its own entry, so repeated days stand for
    // different entries learned on one day.
    for (LearningDay day : c.activeDays) rows.push_back(Mastered(day, "N5.txt", static_cast<uint32_t>(rows.size() + 1)));
    EXPECT_EQ(LearningHistory(rows).Streak(c.today), c.streak) << "today " << c.today;
  }
}

// The cancelled row must not leave its day marked as active, or a mis-click alone would keep a
// streak alive.
TEST(LearningHistoryTest, AStreakOnlyOfUndoneAnswersIsNoStreak) {
  const std::vector<ReviewLogRow> rows = {Mastered(12, "N5.txt", 1), Row(12, "N5.txt", 1, LogKind::Undone)};
  EXPECT_EQ(LearningHistory(rows).Streak(12), 0);
}

TEST(LearningHistoryTest, TodayCountsTodaysRowsAndTheStreak) {
  const std::vector<ReviewLogRow> rows = {
      Mastered(19, "N5.txt", 1), Mastered(20, "N5.txt", 2), Mastered(20, "N5.txt", 3),
      Reviewed(20, "N5.txt", 1, kGood), Reviewed(20, "N5.txt", 4, kAgain),
  };
  const TodayFigures today = LearningHistory(rows).Today(20);
  EXPECT_EQ(today.mastered, 2);
  EXPECT_EQ(today.remembered, 1);
  EXPECT_EQ(today.forgotten, 1);
  // Days 19 and 20 are both active, so the row of day 19 shows up in the streak but not in today's
  // counts.
  EXPECT_EQ(today.streak, 2);
  EXPECT_EQ(today.stillDue, 0);  // the caller's, from the cards
}

// The span includes day 50 and leaves out day 80. For N5 that leaves four reviews, three of them
// remembered, so 0.75. CET4 has one forgotten answer and gets 0.0, while a level without answers
// gets no share.
TEST(LearningHistoryTest, ALevelsShareCountsOnlyItsReviewsInTheSpan) {
  const std::vector<ReviewLogRow> rows = {
      Mastered(50, "N5.txt", 1),  // a mastering is no review
      Reviewed(50, "N5.txt", 1, kGood), Reviewed(51, "N5.txt", 1, kAgain),
      Reviewed(52, "N5.txt", 1, kGood), Reviewed(52, "N5.txt", 2, kGood),
      Reviewed(52, "CET4.txt", 1, kAgain),
      Reviewed(80, "N5.txt", 1, kAgain),  // after the span
  };
  const LearningHistory history(rows);
  const LevelAnswers n5 = history.AnswersOf("N5.txt", 50, 60);
  EXPECT_EQ(n5.answered, 4);
  EXPECT_EQ(n5.remembered, 3);
  EXPECT_DOUBLE_EQ(*n5.RememberedShare(), 0.75);
  const std::optional<double> cet4 = history.AnswersOf("CET4.txt", 50, 60).RememberedShare();
  ASSERT_TRUE(cet4);
  EXPECT_DOUBLE_EQ(*cet4, 0.0);
  EXPECT_FALSE(history.AnswersOf("Removed.txt", 50, 60).RememberedShare());
}

// A Reset row carries entry 0 and clears the history of the whole level; an Unmastered row clears
// a single entry. Neither lowers the count of a past day: day 10 still has three masterings, two
// in N5 and one in N4.
TEST(LearningHistoryTest, AnEntryTakenBackAndMasteredAgainStartsItsHistoryAnew) {
  const std::vector<ReviewLogRow> rows = {
      Mastered(10, "N5.txt", 1), Reviewed(13, "N5.txt", 1, kGood),
      Row(20, "N5.txt", 1, LogKind::Unmastered),
      Mastered(22, "N5.txt", 1),
      Mastered(10, "N5.txt", 2),
      Row(25, "N5.txt", 0, LogKind::Reset),  // the whole level forgotten
      Mastered(10, "N4.txt", 2),             // another level keeps its history
  };
  const LearningHistory history(rows);
  EXPECT_EQ(history.HistoryOf({"N5.txt", 1}).firstMastered, std::nullopt);  // forgotten with the level
  EXPECT_EQ(history.HistoryOf({"N4.txt", 2}).firstMastered, 10);
  // The chart keeps what was learned on each day, both masterings of entry 1 included.
  EXPECT_EQ(history.Days(10, 10).front().mastered, 3);
  EXPECT_EQ(history.Days(22, 22).front().mastered, 1);

  // The first four rows end with the second mastering, before the reset. The review of day 13 is
  // gone, and the new mastering sets both dates to 22.
  const std::vector<ReviewLogRow> again(rows.begin(), rows.begin() + 4);
  const EntryHistory one = LearningHistory(again).HistoryOf({"N5.txt", 1});
  EXPECT_EQ(one.firstMastered, 22);
  EXPECT_EQ(one.lastReview, 22);
}

// An entry that moved to another list: its history goes with its card,
// and no day's figures change.
TEST(LearningHistoryTest, AMovedEntryKeepsItsHistoryAtItsNewPlace) {
  // A move is written as two rows, the old place first and the new one right after it. The last
  // case below shows that the second row has no effect without the first.
  auto moved = [](LearningDay day, const char* from, uint32_t f, const char* to, uint32_t t) {
    return std::vector<ReviewLogRow>{Row(day, from, f, LogKind::MovedFrom), Row(day, to, t, LogKind::MovedTo)};
  };
  auto join = [](std::initializer_list<std::vector<ReviewLogRow>> parts) {
    std::vector<ReviewLogRow> rows;
    for (const auto& part : parts) rows.insert(rows.end(), part.begin(), part.end());
    return rows;
  };
  const std::vector<ReviewLogRow> learned = {Mastered(10, "CET4.txt", 5), Reviewed(13, "CET4.txt", 5, kGood)};
  struct Case {
    const char* name;
    std::vector<ReviewLogRow> rows;
    EntryHistory at6;  // the history of CET6.txt 40
  };
  // A reset acts on the level where the history is at that point in the log. Clearing CET6 on day
  // 20 does no harm, as the entry is still in CET4, but on day 31 it has arrived and is cleared.
  // Clearing CET4 on day 20 leaves the move nothing to carry.
  const Case cases[] = {
      {"moved", join({learned, moved(30, "CET4.txt", 5, "CET6.txt", 40)}), {10, 13}},
      {"moved twice", join({learned, moved(30, "CET4.txt", 5, "GRE.txt", 2), moved(30, "GRE.txt", 2, "CET6.txt", 40)}),
       {10, 13}},
      {"then reviewed there", join({learned, moved(30, "CET4.txt", 5, "CET6.txt", 40), {Reviewed(35, "CET6.txt", 40, kGood)}}),
       {10, 35}},
      {"its new level forgotten before the move",
       join({learned, {Row(20, "CET6.txt", 0, LogKind::Reset)}, moved(30, "CET4.txt", 5, "CET6.txt", 40)}), {10, 13}},
      {"its new level forgotten after the move",
       join({learned, moved(30, "CET4.txt", 5, "CET6.txt", 40), {Row(31, "CET6.txt", 0, LogKind::Reset)}}), {}},
      {"its old level forgotten before the move",
       join({learned, {Row(20, "CET4.txt", 0, LogKind::Reset)}, moved(30, "CET4.txt", 5, "CET6.txt", 40)}), {}},
      {"a MovedTo row alone moves nothing", join({learned, {Row(30, "CET6.txt", 40, LogKind::MovedTo)}}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LearningHistory history(c.rows);
    const EntryHistory at6 = history.HistoryOf({"CET6.txt", 40});
    EXPECT_EQ(at6.firstMastered, c.at6.firstMastered);
    EXPECT_EQ(at6.lastReview, c.at6.lastReview);
    // The move itself is no learning.
    EXPECT_EQ(history.Days(30, 30).front(), (DayActivity{30, 0, 0, 0}));
    // These hold in each case, the resets included, because the days keep the learning where it
    // happened.
    EXPECT_EQ(history.Days(10, 10).front().mastered, 1);
    EXPECT_EQ(history.Days(13, 13).front().remembered, 1);
  }
}

std::pair<CardKey, CardState> Card(uint32_t entry, LearningDay due, LearningDay lastReview) {
  CardState card;
  card.due = due;
  card.lastReview = lastReview;
  card.phase = CardPhase::Review;
  return {CardKey{"N5.txt", entry}, card};
}

// Slot i stands for day 100 + i. The card due on day 95 is moved up into slot 0 beside the one due
// on day 100, day 113 falls in slot 13, and day 114 would need slot 14, which a forecast of 14
// days does not have.
TEST(DueForecastTest, OverdueCardsCountTodayAndLaterOnesOnTheirDay) {
  const std::vector<std::pair<CardKey, CardState>> cards = {
      Card(1, 95, 90), Card(2, 100, 97), Card(3, 101, 98), Card(4, 113, 99), Card(5, 114, 99), Card(6, 101, 99),
  };
  const std::vector<int32_t> forecast = DueForecast(cards, 100, 14);
  ASSERT_EQ(forecast.size(), 14u);
  EXPECT_EQ(forecast[0], 2);   // overdue and due today
  EXPECT_EQ(forecast[1], 2);
  EXPECT_EQ(forecast[13], 1);  // day 113; day 114 is past the forecast
  int32_t total = 0;
  for (int32_t n : forecast) total += n;
  EXPECT_EQ(total, 5);
  EXPECT_TRUE(DueForecast(cards, 100, 0).empty());
}

// A card is still due when its due day is today or earlier and its last review was before today.
// Card 3 is due on day 100 but was answered that day, so only cards 1 and 2 count.
TEST(DueForecastTest, StillDueLeavesOutWhatWasAnsweredToday) {
  const std::vector<std::pair<CardKey, CardState>> cards = {
      Card(1, 95, 90),    // overdue
      Card(2, 100, 97),   // due today
      Card(3, 100, 100),  // answered Again today: answered
      Card(4, 103, 100),  // answered Good today
  };
  EXPECT_EQ(StillDueToday(cards, 100), 2);
  EXPECT_EQ(StillDueToday({}, 100), 0);
}

}  // namespace
}  // namespace velmarind
