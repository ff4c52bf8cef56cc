// Reviews through the bubble cycle, on a real review store in a temporary
// folder and a clock the test moves: what a mastering records, which
// entries come back on which day, what a click, a repeat and an undo do.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/codec.h"
#include "core/random.h"
#include "review/batch.h"
#include "review/bubble_cycle.h"
#include "review/review_schedule.h"
#include "schedule/review_store.h"
#include "support/fake_bubble_host.h"
#include "support/fixed_clock.h"
#include "support/test_support.h"
#include "words/progress.h"
#include "words/word_data.h"

namespace velmarind {
namespace {

namespace fs = std::filesystem;
using testing::FixedClock;

constexpr LearningDay kDay0 = 20458;  // 2026-01-05
constexpr int64_t Noon(LearningDay day) { return int64_t{day} * 86400 + 12 * 3600; }

// The last balloon's text, and whether timer 1 was stopped (the batch ended).
Text LastBalloon(const FakeBubbleHost& host) {
  const std::vector<FakeBubbleHost::Call> balloons = host.Of(FakeBubbleHost::Kind::Balloon);
  return balloons.empty() ? Text() : balloons.back().text;
}
bool Stopped(const FakeBubbleHost& host) { return !host.Of(FakeBubbleHost::Kind::Stop).empty(); }

class ReviewCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_dir.path() / "dat");
    m_host.twoParts = false;
    m_words.g_nLevelCount = 1;
    m_words.g_nCurLevel = 0;
    for (int i = 1; i <= 40; ++i) {
      WordEntry e;
      e.nNumber = i;
      e.strWord = u"w" + FromUtf8(std::to_string(i));
      m_words.g_listWords.push_back(e);
    }
    Reopen();
    m_cycle.SetReviews(&m_reviews);
    SeedRandom(5);
  }

  // The store as the program opens it at start-up.
  void Reopen() {
    OpenResult r = ReviewStore::Open(m_dir.path() / kReviewStoreFile, m_clock.NowSeconds());
    ASSERT_EQ(r.status, StoreStatus::Ok) << r.reason;
    m_reviews.SetStore(std::move(r.store));
    m_reviews.SetLevelKeys({"JapaneseN5.txt"});
  }

  void OnDay(LearningDay day) { m_clock.Set(Noon(day)); }
  // A new batch as Start builds it.
  void NewBatch(uint32_t maxWord) { BuildBatch(m_words, m_batch, maxWord, &m_reviews); }
  // One tick; the number of the entry it showed (0: none, the batch ended).
  int32_t Tick() {
    m_host.calls.clear();
    m_cycle.OnTimer(5, 5, 30);
    return m_host.Of(FakeBubbleHost::Kind::Balloon).empty() ? 0 : m_words.g_curEntry.nNumber;
  }
  // Ticks until entry n shows (at most 200 ticks).
  bool ShowEntry(int32_t n) {
    for (int i = 0; i < 200; ++i) {
      if (Tick() == n) return true;
    }
    return false;
  }
  std::vector<int32_t> Pending() const {
    std::vector<int32_t> out;
    for (const WordEntry& e : m_batch.g_listPending) out.push_back(e.nNumber);
    return out;
  }
  std::vector<ReviewLogRow> Log() const {
    std::vector<ReviewLogRow> rows;
    EXPECT_TRUE(m_reviews.Store()->LogBetween(kDay0 - 10, kDay0 + 1000, rows));
    return rows;
  }
  bool FlagOnDisk(int32_t n) const {
    const std::string bytes = testing::ReadBytes(m_dir.path() / "dat" / "WordK1.dat");
    return bytes.size() >= 4 * (static_cast<size_t>(n) + 1) && bytes[4 * static_cast<size_t>(n)] != 0;
  }
  // Masters entries on the current day through bubble clicks.
  void MasterByClicks(std::initializer_list<int32_t> numbers) {
    NewBatch(40);
    for (int32_t n : numbers) {
      ASSERT_TRUE(ShowEntry(n)) << n;
      m_cycle.OnMarkMastered();
    }
  }

  testing::TempDir m_dir;
  FixedClock m_clock{Noon(kDay0)};
  ReviewSchedule m_reviews{m_clock, nullptr};  // no fuzz: the exact intervals
  WordData m_words;
  Batch m_batch;
  FakeBubbleHost m_host;
  BubbleCycle m_cycle{m_host, m_words, m_batch, m_dir.path()};
};

// A mastering is the first review, rated Good: a card due in 3 days and a
// log row, whether reviews are on or not; the flag is in the progress file.
TEST_F(ReviewCycleTest, AMasteringIsLoggedAndScheduledEvenWithReviewsOff) {
  for (bool option : {false, true}) {
    SCOPED_TRACE(option ? "reviews on" : "reviews off");
    m_reviews.SetOption(option);
    const int32_t n = option ? 7 : 3;
    MasterByClicks({n});
    EXPECT_TRUE(FlagOnDisk(n));
    const std::optional<CardState> card = m_reviews.Store()->Card({"JapaneseN5.txt", static_cast<uint32_t>(n)});
    ASSERT_TRUE(card);
    EXPECT_EQ(card->due, kDay0 + 3);
    EXPECT_EQ(card->reps, 1);
    const ReviewLogRow last = Log().back();
    EXPECT_EQ(last.entry, static_cast<uint32_t>(n));
    EXPECT_EQ(last.kind, LogKind::FirstMastered);
    EXPECT_EQ(last.rating, static_cast<int32_t>(Rating::Good));
    EXPECT_EQ(last.source, AnswerSource::Bubble);
    EXPECT_EQ(last.scheduledDays, 3);
    EXPECT_EQ(last.day, kDay0);
  }
}

// Not on day 1 or 2; due on day 3 it leads the batch, the most overdue
// first, as many as MaxWord allows; its bubble says it is a review.
TEST_F(ReviewCycleTest, DueEntriesLeadTheBatchMostOverdueFirstFromTheirDueDayOn) {
  m_reviews.SetOption(true);
  MasterByClicks({4, 9});
  OnDay(kDay0 + 1);
  MasterByClicks({12});
  for (LearningDay day : {kDay0 + 1, kDay0 + 2}) {
    OnDay(day);
    NewBatch(5);
    EXPECT_TRUE(m_batch.g_reviews.empty()) << day;
    for (int32_t n : Pending()) EXPECT_TRUE(n != 4 && n != 9 && n != 12) << day;
  }
  OnDay(kDay0 + 4);  // 4 and 9 a day overdue, 12 due today
  NewBatch(2);
  EXPECT_EQ(Pending(), (std::vector<int32_t>{4, 9}));
  NewBatch(5);
  const std::vector<int32_t> pending = Pending();
  ASSERT_EQ(pending.size(), 5u);
  EXPECT_EQ(std::vector<int32_t>(pending.begin(), pending.begin() + 3), (std::vector<int32_t>{4, 9, 12}));
  EXPECT_EQ(m_batch.g_reviews, (std::unordered_set<int32_t>{4, 9, 12}));
  for (size_t i = 3; i < 5; ++i) EXPECT_FALSE(IsMastered(m_words, 0, pending[i]));  // new ones fill the rest
  ASSERT_TRUE(ShowEntry(9));
  EXPECT_EQ(LastBalloon(m_host), Text(kReviewBubbleMark) + u"w9");
  ASSERT_TRUE(ShowEntry(pending[3]));
  EXPECT_EQ(LastBalloon(m_host), u"w" + FromUtf8(std::to_string(pending[3])));
}

// On a review, a click is Good: the card moves on by the interval of the
// reference (3 days, then 14), and the entry leaves the batch.
TEST_F(ReviewCycleTest, AClickOnAReviewIsGoodAndMovesItOutByTheReferenceInterval) {
  m_reviews.SetOption(true);
  MasterByClicks({6});
  OnDay(kDay0 + 3);
  NewBatch(1);
  ASSERT_EQ(Pending(), (std::vector<int32_t>{6}));
  ASSERT_TRUE(ShowEntry(6));
  m_cycle.OnMarkMastered();
  const CardState card = *m_reviews.Card(0, 6);
  EXPECT_EQ(card.scheduledDays, 14);
  EXPECT_EQ(card.due, kDay0 + 3 + 14);
  EXPECT_EQ(card.reps, 2);
  EXPECT_TRUE(IsMastered(m_words, 0, 6));
  EXPECT_EQ(Tick(), 0);  // the batch is over
  EXPECT_TRUE(Stopped(m_host));
  const ReviewLogRow last = Log().back();
  EXPECT_EQ(last.kind, LogKind::Review);
  EXPECT_EQ(last.rating, static_cast<int32_t>(Rating::Good));
  EXPECT_EQ(last.elapsedDays, 3);
  EXPECT_EQ(last.scheduledDays, 14);
}

// The repeat is Again, once per showing: the entry stays mastered and in the
// batch, comes back in the next pass, and a click then takes it out.
TEST_F(ReviewCycleTest, TheRepeatIsAgainAndKeepsTheReviewInTheBatchUntilItIsClicked) {
  m_reviews.SetOption(true);
  MasterByClicks({8});
  OnDay(kDay0 + 3);
  NewBatch(1);
  ASSERT_TRUE(ShowEntry(8));
  m_cycle.OnRepeatEntry();
  m_cycle.OnRepeatEntry();  // the same showing: counted once
  CardState card = *m_reviews.Card(0, 8);
  EXPECT_EQ(card.lapses, 1);
  EXPECT_EQ(card.reps, 2);
  EXPECT_TRUE(IsMastered(m_words, 0, 8));
  EXPECT_EQ(Tick(), 8);  // the repeat
  EXPECT_EQ(Tick(), 8);  // the next pass: still a review to answer
  EXPECT_EQ(LastBalloon(m_host), Text(kReviewBubbleMark) + u"w8");
  m_cycle.OnMarkMastered();
  card = *m_reviews.Card(0, 8);
  EXPECT_EQ(card.reps, 3);
  EXPECT_EQ(card.lapses, 1);
  EXPECT_GT(card.due, kDay0 + 3);
  EXPECT_EQ(Tick(), 0);
  std::vector<int32_t> ratings;
  for (const ReviewLogRow& row : Log()) ratings.push_back(row.rating);
  EXPECT_EQ(ratings, (std::vector<int32_t>{3, 1, 3}));
}

// With the option off nothing comes back, however long ago it was mastered.
TEST_F(ReviewCycleTest, WithReviewsOffNothingComesBack) {
  MasterByClicks({2, 5});
  OnDay(kDay0 + 30);
  NewBatch(40);
  EXPECT_TRUE(m_batch.g_reviews.empty());
  const std::vector<int32_t> pending = Pending();
  EXPECT_EQ(pending.size(), 38u);
  EXPECT_EQ(std::count_if(pending.begin(), pending.end(), [](int32_t n) { return n == 2 || n == 5; }), 0);
}

// Flags without cards (set before reviews existed) get cards due over the
// next 14 days, evenly, once.
TEST_F(ReviewCycleTest, FlagsWithoutCardsAreSpreadOverTheNextFourteenDaysOnce) {
  m_words.g_pFlags[0].emplace(41, 0);
  m_words.g_nFlagCount[0] = 40;
  for (int n = 1; n <= 28; ++n) (*m_words.g_pFlags[0])[static_cast<size_t>(n)] = 1;
  m_reviews.SetOption(true);
  NewBatch(30);
  EXPECT_TRUE(m_batch.g_reviews.empty());  // none due today
  std::map<LearningDay, int> perDay;
  for (int n = 1; n <= 28; ++n) {
    const std::optional<CardState> card = m_reviews.Card(0, static_cast<uint32_t>(n));
    ASSERT_TRUE(card) << n;
    ++perDay[card->due];
  }
  ASSERT_EQ(perDay.size(), 14u);
  EXPECT_EQ(perDay.begin()->first, kDay0 + 1);
  EXPECT_EQ(perDay.rbegin()->first, kDay0 + 14);
  for (const auto& [day, count] : perDay) EXPECT_EQ(count, 2) << day;
  const size_t rows = Log().size();
  EXPECT_EQ(rows, 28u);
  // Made once: a later batch, another start, leaves them as they are.
  Reopen();
  OnDay(kDay0 + 1);
  NewBatch(30);
  EXPECT_EQ(Log().size(), rows);
  EXPECT_EQ(m_batch.g_reviews.size(), 2u);
}

// An entry that moved here from another list brings its card. While the
// store refuses the move, no flag is backfilled (the moved entry's own
// card would lose to a fresh one); and a flag at a number the list does
// not hold gets no card.
TEST_F(ReviewCycleTest, AMovedCardComesBeforeAnyBackfillAndOnlyListedFlagsAreBackfilled) {
  m_words.g_pFlags[0].emplace(46, 0);
  m_words.g_nFlagCount[0] = 45;
  for (size_t n : {1u, 2u, 3u, 45u}) (*m_words.g_pFlags[0])[n] = 1;
  m_reviews.SetOption(true);
  CardState moved;
  moved.stability = 12.5;
  moved.difficulty = 6.25;
  moved.phase = CardPhase::Review;
  moved.lastReview = kDay0 - 4;
  moved.scheduledDays = 9;
  moved.due = kDay0 + 5;
  moved.reps = 4;
  ReviewLogRow row;
  row.level = "Old.txt";
  row.entry = 5;
  ASSERT_TRUE(m_reviews.Store()->Record({"Old.txt", 5}, moved, row));
  const fs::path file = m_dir.path() / kReviewStoreFile;
  auto exec = [&file](const char* sql) {
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
  };
  // Another program's rule refuses the card at its new key.
  ASSERT_TRUE(exec("CREATE TRIGGER refuse BEFORE INSERT ON cards WHEN NEW.entry = 2"
                   " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  const std::vector<std::pair<CardKey, CardKey>> moves = {{{"Old.txt", 5}, {"JapaneseN5.txt", 2}}};
  EXPECT_FALSE(m_reviews.FollowMoves(moves));
  NewBatch(30);
  for (uint32_t n : {1u, 2u, 3u}) EXPECT_FALSE(m_reviews.Card(0, n)) << n;

  ASSERT_TRUE(exec("DROP TRIGGER refuse"));
  size_t count = 0;
  ASSERT_TRUE(m_reviews.FollowMoves(moves, &count));
  EXPECT_EQ(count, 1u);
  NewBatch(30);
  EXPECT_EQ(m_reviews.Card(0, 2), moved);
  for (uint32_t n : {1u, 3u}) {
    ASSERT_TRUE(m_reviews.Card(0, n)) << n;
    EXPECT_EQ(m_reviews.Card(0, n)->reps, 1) << n;  // a first Good
  }
  EXPECT_FALSE(m_reviews.Card(0, 45));  // not in the list
  EXPECT_FALSE(m_reviews.Store()->Card({"Old.txt", 5}));
}

// One entry flagged alone still gets a card, due tomorrow.
TEST_F(ReviewCycleTest, ASingleOldFlagIsDueTomorrow) {
  m_words.g_pFlags[0].emplace(41, 0);
  m_words.g_nFlagCount[0] = 40;
  (*m_words.g_pFlags[0])[17] = 1;
  NewBatch(30);
  EXPECT_FALSE(m_reviews.Card(0, 17));  // reviews off: no card needed
  m_reviews.SetOption(true);
  NewBatch(30);
  ASSERT_TRUE(m_reviews.Card(0, 17));
  EXPECT_EQ(m_reviews.Card(0, 17)->due, kDay0 + 1);
}

// "撤销上次掌握": a mastering taken back clears the flag on disk and the
// card; an answer taken back puts the card back as it was and the review
// back into the batch. Each leaves an Undone row; the log keeps the rest.
TEST_F(ReviewCycleTest, UndoTakesBackTheLastMasteringOrAnswer) {
  m_reviews.SetOption(true);
  MasterByClicks({10});
  ASSERT_TRUE(m_cycle.OnUndoLast());
  EXPECT_FALSE(IsMastered(m_words, 0, 10));
  EXPECT_FALSE(FlagOnDisk(10));
  EXPECT_FALSE(m_reviews.Store()->Card({"JapaneseN5.txt", 10}));
  EXPECT_FALSE(m_cycle.OnUndoLast());  // only the last step
  EXPECT_EQ(Log().back().kind, LogKind::Undone);

  MasterByClicks({11});
  const CardState mastered = *m_reviews.Card(0, 11);
  OnDay(kDay0 + 3);
  NewBatch(1);
  ASSERT_TRUE(ShowEntry(11));
  m_cycle.OnMarkMastered();
  EXPECT_TRUE(m_batch.g_reviews.empty());
  ASSERT_TRUE(m_cycle.OnUndoLast());
  EXPECT_EQ(*m_reviews.Store()->Card({"JapaneseN5.txt", 11}), mastered);
  EXPECT_TRUE(IsMastered(m_words, 0, 11));
  EXPECT_EQ(m_batch.g_reviews, (std::unordered_set<int32_t>{11}));
  std::vector<LogKind> kinds;
  for (const ReviewLogRow& row : Log()) kinds.push_back(row.kind);
  EXPECT_EQ(kinds, (std::vector<LogKind>{LogKind::FirstMastered, LogKind::Undone, LogKind::FirstMastered,
                                         LogKind::Review, LogKind::Undone}));
}

// "重背掌握单词" takes the level's cards with its flags.
TEST_F(ReviewCycleTest, ResettingALevelRemovesItsCards) {
  m_reviews.SetOption(true);
  MasterByClicks({1, 2});
  EXPECT_TRUE(m_reviews.ResetLevel(0));
  EXPECT_FALSE(m_reviews.Card(0, 1));
  EXPECT_FALSE(m_reviews.Last());
  EXPECT_EQ(Log().back().kind, LogKind::Reset);
}

// Without a store the cycle is the one without reviews; undo still takes
// back the flag of the last mastering.
TEST(ReviewWithoutStore, TheCycleGoesOnAndUndoStillClearsTheFlag) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "dat");
  FixedClock clock{Noon(kDay0)};
  ReviewSchedule reviews{clock, nullptr};
  reviews.SetOption(true);
  reviews.SetLevelKeys({"a.txt"});
  WordData words;
  words.g_nLevelCount = 1;
  WordEntry e;
  e.nNumber = 1;
  e.strWord = u"w1";
  words.g_listWords.push_back(e);
  Batch batch;
  FakeBubbleHost host;
  host.twoParts = false;
  BubbleCycle cycle{host, words, batch, dir.path()};
  cycle.SetReviews(&reviews);
  BuildBatch(words, batch, 30, &reviews);
  cycle.OnTimer(5, 5, 30);
  EXPECT_EQ(LastBalloon(host), u"w1");
  cycle.OnMarkMastered();
  EXPECT_TRUE(IsMastered(words, 0, 1));
  EXPECT_FALSE(reviews.Active());
  EXPECT_TRUE(cycle.OnUndoLast());
  EXPECT_FALSE(IsMastered(words, 0, 1));
}

}  // namespace
}  // namespace velmarind
