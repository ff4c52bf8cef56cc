#include "schedule/fsrs.h"

#include <gtest/gtest.h>

#include <set>

namespace velmarind {
namespace {

constexpr LearningDay kDay0 = 20458;

CardState AfterFirstGood(const Fsrs& fsrs) { return fsrs.Answer(CardState{}, Rating::Good, kDay0).card; }

// Mastering an entry is its first answer, Good: three days, whatever the
// fuzz (two days and less are never fuzzed, and Good stays a day past Hard).
TEST(Fsrs, AFirstGoodComesBackInThreeDaysFuzzOrNot) {
  const Fsrs fsrs;
  for (std::optional<double> fuzz : {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{0.5},
                                     std::optional<double>{0.999999}}) {
    const FsrsAnswer a = fsrs.Answer(CardState{}, Rating::Good, kDay0, fuzz);
    EXPECT_EQ(a.scheduledDays, 3);
    EXPECT_EQ(a.card.due, kDay0 + 3);
    EXPECT_EQ(a.card.lastReview, kDay0);
    EXPECT_EQ(a.card.phase, CardPhase::Review);
    EXPECT_EQ(a.card.reps, 1);
    EXPECT_EQ(a.elapsedDays, 0);
  }
}

// A lapse counts only on a card that was already learned.
TEST(Fsrs, AgainCountsALapseOnlyOnALearnedCard) {
  const Fsrs fsrs;
  const FsrsAnswer first = fsrs.Answer(CardState{}, Rating::Again, kDay0);
  EXPECT_EQ(first.card.lapses, 0);
  EXPECT_EQ(first.scheduledDays, 1);
  const CardState learned = AfterFirstGood(fsrs);
  const FsrsAnswer lapse = fsrs.Answer(learned, Rating::Again, learned.due);
  EXPECT_EQ(lapse.card.lapses, 1);
  EXPECT_EQ(lapse.card.reps, 2);
  EXPECT_EQ(lapse.elapsedDays, 3);
  EXPECT_LE(lapse.card.stability, learned.stability);
  EXPECT_GT(lapse.card.difficulty, learned.difficulty);
  const FsrsAnswer good = fsrs.Answer(learned, Rating::Good, learned.due);
  EXPECT_GT(good.scheduledDays, lapse.scheduledDays);
}

// The fuzz spreads an interval over the whole of its range and no further:
// 14 days over 12..16, 57 days over 52..62 (the exact intervals of the
// second and third Good answered on time).
TEST(Fsrs, FuzzSpreadsAnIntervalOverItsWholeRange) {
  const Fsrs fsrs;
  const CardState second = AfterFirstGood(fsrs);
  const CardState third = fsrs.Answer(second, Rating::Good, second.due).card;
  struct Case {
    const CardState& card;
    int32_t exact, low, high;
  } const cases[] = {{second, 14, 12, 16}, {third, 57, 52, 62}};
  for (const Case& c : cases) {
    EXPECT_EQ(fsrs.Answer(c.card, Rating::Good, c.card.due).scheduledDays, c.exact);
    std::set<int32_t> seen;
    for (int i = 0; i < 1000; ++i) {
      const FsrsAnswer a = fsrs.Answer(c.card, Rating::Good, c.card.due, i / 1000.0);
      seen.insert(a.scheduledDays);
      EXPECT_EQ(a.card.due, c.card.due + a.scheduledDays);
    }
    std::set<int32_t> range;
    for (int32_t d = c.low; d <= c.high; ++d) range.insert(d);
    EXPECT_EQ(seen, range) << "exact " << c.exact;
    EXPECT_EQ(fsrs.Answer(c.card, Rating::Good, c.card.due, 0.0).scheduledDays, c.low);
    EXPECT_EQ(fsrs.Answer(c.card, Rating::Good, c.card.due, 1.0).scheduledDays, c.high);  // taken as the top of the range
  }
}

// A review at any day before the last one (a clock set back) counts as a
// review on that last day: no negative elapsed time, the due day from it.
TEST(Fsrs, AClockSetBackCountsAsTheDayOfTheLastAnswer) {
  const Fsrs fsrs;
  const CardState learned = AfterFirstGood(fsrs);
  const FsrsAnswer back = fsrs.Answer(learned, Rating::Good, kDay0 - 30);
  const FsrsAnswer same = fsrs.Answer(learned, Rating::Good, kDay0);
  EXPECT_EQ(back.elapsedDays, 0);
  EXPECT_EQ(back.card, same.card);
  EXPECT_EQ(back.card.lastReview, kDay0);
}

// The forgetting curve: 0.9 at the stability, 1 at once, falling with time.
TEST(Fsrs, RetrievabilityIsNinetyPercentAtTheStability) {
  const Fsrs fsrs;
  for (double s : {0.5, 3.0, 42.0, 1000.0}) {
    EXPECT_NEAR(fsrs.Retrievability(s, s), 0.9, 1e-7) << s;
    EXPECT_DOUBLE_EQ(fsrs.Retrievability(0, s), 1.0);
    EXPECT_LT(fsrs.Retrievability(2 * s, s), 0.9);
  }
}

// Stability never passes 100 years; answers on time past it keep the
// intervals at the top (each better answer is held a day past the one
// below it, so Good and Easy pass the maximum by a day or two there, as
// the reference does).
TEST(Fsrs, StabilityStopsAtTheMaximum) {
  const Fsrs fsrs;
  CardState card;
  LearningDay day = kDay0;
  for (int i = 0; i < 12; ++i) {
    card = fsrs.Answer(card, Rating::Easy, day).card;
    day = card.due;
  }
  EXPECT_DOUBLE_EQ(card.stability, 36500.0);
  EXPECT_GE(card.scheduledDays, 36500);
  EXPECT_LE(card.scheduledDays, 36502);
  const FsrsAnswer good = fsrs.Answer(card, Rating::Good, card.due);
  EXPECT_EQ(good.scheduledDays, 36501);
  EXPECT_EQ(fsrs.Answer(card, Rating::Hard, card.due).scheduledDays, 36500);
}

}  // namespace
}  // namespace velmarind
