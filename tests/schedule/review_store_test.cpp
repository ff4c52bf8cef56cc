/*
 * Runs the review store on real files in a temporary folder and checks what it leaves there. The
 * tests build cards and log rows with small helpers, write them through the store, then read them
 * back through the same store, after a reopening, or over a separate SQLite connection that sees
 * the file as another program would. A store has to be closed before a test compares raw bytes or
 * the names in the folder, because an open one keeps a write-ahead log beside the file. The tests
 * of a full disk and of kills run the writer in a forked child, so that limits and signals do not
 * touch the test runner. Both check that a card and its log row go in together or not at all.
 */
#include "schedule/review_store.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/files.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace velmarind;
using velmarind::testing::ReadBytes;
using velmarind::testing::TempDir;
using velmarind::testing::WriteBytes;

namespace {

// Passed to each Open, so the name of a damaged file set aside can be checked to the letter: this
// time gives the ending corrupt-20270103-181320.
constexpr int64_t kNow = 1'799'000'000;  // 2027-01-03 18:13:20 UTC

// Rows of a query run on the file by a connection of the test's own, each
// row's columns joined by '|'; a failure gives one row "error: ...".
std::vector<std::string> Sql(const fs::path& file, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite hands out a connection even when the opening fails. It holds the message, so the
    // message is copied before the close.
    rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    sqlite3_close(db);
    return rows;
  }
  char* error = nullptr;
  // The lambda captures nothing, so it converts to the plain function pointer sqlite3_exec takes;
  // the vector comes in through the void pointer instead. Returning anything but 0 would stop the
  // query.
  auto collect = [](void* out, int n, char** values, char**) {
    std::string row;
    // A NULL column arrives as a null pointer, which std::string must not be built from, so it is
    // spelled out. The columns 'a.txt' and 1 become "a.txt|1".
    for (int i = 0; i < n; ++i) row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
    static_cast<std::vector<std::string>*>(out)->push_back(row);
    return 0;
  };
  if (sqlite3_exec(db, sql.c_str(), collect, &rows, &error) != SQLITE_OK) {
    rows.push_back(std::string("error: ") + (error ? error : "?"));
    // The message was allocated by SQLite and has to go back through its own free function.
    sqlite3_free(error);
  }
  // When this is the last connection to a file in WAL mode, closing folds the log into the file
  // and removes the -wal and -shm. Called while a store is open, it leaves them in place.
  sqlite3_close(db);
  return rows;
}

// The due day and the answer count are what tells one card from another. The last answer lies
// three days before the due day, in step with the interval of 3: SomeCard(20453) was last answered
// on day 20450. From the third answer on the card also has one lapse.
CardState SomeCard(int32_t due, int32_t reps = 1) {
  CardState c;
  c.stability = 3.1262;
  c.difficulty = 5.31457783;
  c.phase = CardPhase::Review;
  c.due = due;
  c.lastReview = due - 3;
  c.scheduledDays = 3;
  c.reps = reps;
  c.lapses = reps > 2 ? 1 : 0;
  return c;
}

ReviewLogRow SomeRow(const std::string& level, uint32_t entry, LearningDay day, LogKind kind = LogKind::Review) {
  ReviewLogRow r;
  // Noon of the day. The day is widened before the multiplication, so the sum is done in 64 bits:
  // day 20450 gives 1766923200.
  r.time = int64_t{day} * 86400 + 12 * 3600;
  r.day = day;
  r.level = level;
  r.entry = entry;
  r.kind = kind;
  r.rating = static_cast<int32_t>(Rating::Good);
  r.elapsedDays = 3;
  r.scheduledDays = 8;
  r.source = AnswerSource::Drill;
  return r;
}

// A row as read back: the id the store gave, the rest as written.
ReviewLogRow WithId(ReviewLogRow r, int64_t id) {
  r.id = id;
  return r;
}

// The id is compared too, so an expected row first needs the number the store should have given
// it; WithId sets that.
bool SameRow(const ReviewLogRow& a, const ReviewLogRow& b) {
  return a.id == b.id && a.time == b.time && a.day == b.day && a.level == b.level && a.entry == b.entry &&
         a.kind == b.kind && a.rating == b.rating && a.elapsedDays == b.elapsedDays &&
         a.scheduledDays == b.scheduledDays && a.source == b.source;
}

// Checks with EXPECT because gtest's ASSERT macros return nothing and cannot stand in a function
// that returns a value. After a failed opening the pointer may be null, so callers test it before
// use.
std::unique_ptr<ReviewStore> OpenOk(const fs::path& file) {
  OpenResult r = ReviewStore::Open(file, kNow);
  EXPECT_EQ(r.status, StoreStatus::Ok) << r.reason;
  EXPECT_TRUE(r.reason.empty()) << r.reason;
  // The store is a member of the local result, which a plain return would try to copy; a
  // unique_ptr has to be moved out.
  return std::move(r.store);
}

// The names in the folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // A directory iterator gives the names in no set order, so they are sorted to be compared with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// A store with a few hundred rows, closed (its log folded into the file).
void MakeFilledStore(const fs::path& file, uint32_t count) {
  // A failed ASSERT in here leaves only this helper; the test that called it goes on.
  auto store = OpenOk(file);
  ASSERT_TRUE(store);
  std::vector<std::pair<CardKey, CardState>> cards;
  std::vector<ReviewLogRow> rows;
  for (uint32_t e = 1; e <= count; ++e) {
    // One card for each entry from 1 to count, with due days spread over 20000 to 20029.
    cards.push_back({{"EnglishCET6.txt", e}, SomeCard(static_cast<int32_t>(20000 + e % 30))});
    rows.push_back(SomeRow("EnglishCET6.txt", e, 20000, LogKind::Backfilled));
  }
  ASSERT_TRUE(store->RecordMany(cards, rows));
}

}  // namespace

// The schema is read over a second connection, so the checks see what is in the file and not what
// the store says of itself. Any column renamed, retyped or reordered fails here. The index query
// leaves out entries without SQL text, which are those SQLite makes by itself for a primary key.
TEST(ReviewStoreSchema, ANewStoreHasTheTablesIndexesAndJournalOfVersionOne) {
  TempDir dir;
  const fs::path file = dir.path() / "Velmarind.reviews.sqlite";
  auto store = OpenOk(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->SchemaVersion(), 1);
  EXPECT_EQ(store->File(), file);

  EXPECT_THAT(Sql(file, "PRAGMA user_version"), ::testing::ElementsAre("1"));
  // WAL mode is kept in the file itself, so a connection that never asked for it reports it as
  // well.
  EXPECT_THAT(Sql(file, "PRAGMA journal_mode"), ::testing::ElementsAre("wal"));
  // The last figure is the column's place in the primary key, counted from 1, with 0 for a column
  // outside it. The key of a card is therefore level and then entry.
  EXPECT_THAT(Sql(file, "SELECT name, type, pk FROM pragma_table_info('cards')"),
              ::testing::ElementsAre("level|TEXT|1", "entry|INTEGER|2", "stability|REAL|0", "difficulty|REAL|0",
                                     "phase|INTEGER|0", "due|INTEGER|0", "last_review|INTEGER|0",
                                     "scheduled_days|INTEGER|0", "reps|INTEGER|0", "lapses|INTEGER|0"));
  EXPECT_THAT(Sql(file, "SELECT name, type, pk FROM pragma_table_info('review_log')"),
              ::testing::ElementsAre("id|INTEGER|1", "time|INTEGER|0", "day|INTEGER|0", "level|TEXT|0",
                                     "entry|INTEGER|0", "kind|INTEGER|0", "rating|INTEGER|0",
                                     "elapsed_days|INTEGER|0", "scheduled_days|INTEGER|0", "source|INTEGER|0"));
  // The indexes the queries filter by, with their columns.
  EXPECT_THAT(Sql(file,
                  "SELECT m.tbl_name, group_concat(i.name, ',') FROM sqlite_schema m, pragma_index_info(m.name) i"
                  " WHERE m.type = 'index' AND m.sql IS NOT NULL GROUP BY m.name ORDER BY m.tbl_name, m.name"),
              ::testing::ElementsAre("cards|due", "cards|level,due", "review_log|level,entry", "review_log|day"));
}

// The changes come over a connection the store knows nothing of, so the refusal has to sit in the
// database file and not in the store's code.
TEST(ReviewStoreSchema, TheLogCannotBeChangedOrShortenedEvenFromOutside) {
  TempDir dir;
  const fs::path file = dir.path() / "r.sqlite";
  auto store = OpenOk(file);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->Record({"a.txt", 7}, SomeCard(100), SomeRow("a.txt", 7, 97)));
  EXPECT_THAT(Sql(file, "UPDATE review_log SET rating = 1"),
              ::testing::ElementsAre(::testing::HasSubstr("append-only")));
  EXPECT_THAT(Sql(file, "DELETE FROM review_log"), ::testing::ElementsAre(::testing::HasSubstr("append-only")));
  // The row is still there with the rating SomeRow gave it: Rating::Good is stored as 3.
  EXPECT_THAT(Sql(file, "SELECT entry, rating FROM review_log"), ::testing::ElementsAre("7|3"));
}

// The writes happen in an inner block so that the store is closed before the second opening; what
// is read afterwards comes from the disk. The vector of written rows lives outside the block to be
// compared with the log.
TEST(ReviewStoreData, EveryWriteIsThereAfterReopeningAndReadsBackExactly) {
  TempDir dir;
  const fs::path file = dir.path() / "r.sqlite";
  const std::string cet6 = "EnglishCET6.txt";
  const std::string hsk = "汉语 HSK 三级.txt";  // UTF-8, with spaces
  std::vector<ReviewLogRow> written;
  {
    auto store = OpenOk(file);
    ASSERT_TRUE(store);
    // A first mastering, then a later answer replacing the card.
    ReviewLogRow first = SomeRow(cet6, 12, 20450, LogKind::FirstMastered);
    first.source = AnswerSource::Bubble;
    first.time = int64_t{1} << 40;  // a time beyond 32 bits
    ASSERT_TRUE(store->Record({cet6, 12}, SomeCard(20453, 1), first));
    ReviewLogRow again = SomeRow(cet6, 12, 20453);
    again.rating = static_cast<int32_t>(Rating::Again);
    // The same key again: the card is replaced, while the log gains a second row. Entry 12 ends
    // with one card and two rows.
    ASSERT_TRUE(store->Record({cet6, 12}, SomeCard(20454, 2), again));
    // The largest entry number, and a card of another level.
    ASSERT_TRUE(store->Record({cet6, UINT32_MAX}, SomeCard(20460), SomeRow(cet6, UINT32_MAX, 20451)));
    ASSERT_TRUE(store->Record({hsk, 3}, SomeCard(20452), SomeRow(hsk, 3, 20451)));
    // Backfilled cards at once.
    ASSERT_TRUE(store->RecordMany({{{hsk, 4}, SomeCard(20455)}, {{hsk, 5}, SomeCard(20456)}},
                                  {SomeRow(hsk, 4, 20451, LogKind::Backfilled),
                                   SomeRow(hsk, 5, 20451, LogKind::Backfilled)}));
    // One taken back and put back as it was; one taken back for good.
    ASSERT_TRUE(store->RemoveCard({hsk, 4}, SomeRow(hsk, 4, 20452, LogKind::Undone)));
    // Putting a card back adds a row of its own and does not take away the row of the removal, so
    // entry 4 has two rows of kind Undone.
    ASSERT_TRUE(store->RestoreCard({hsk, 4}, SomeCard(20455), SomeRow(hsk, 4, 20452, LogKind::Undone)));
    ASSERT_TRUE(store->RemoveCard({hsk, 5}, SomeRow(hsk, 5, 20452, LogKind::Unmastered)));
    // Nine rows in the order of the calls, a batch counting in the order of its vector. The store
    // numbers from 1, so the row at index i must come back with id i + 1.
    written = {first,
               again,
               SomeRow(cet6, UINT32_MAX, 20451),
               SomeRow(hsk, 3, 20451),
               SomeRow(hsk, 4, 20451, LogKind::Backfilled),
               SomeRow(hsk, 5, 20451, LogKind::Backfilled),
               SomeRow(hsk, 4, 20452, LogKind::Undone),
               SomeRow(hsk, 4, 20452, LogKind::Undone),
               SomeRow(hsk, 5, 20452, LogKind::Unmastered)};
  }
  auto store = OpenOk(file);
  ASSERT_TRUE(store);

  std::vector<std::pair<uint32_t, CardState>> level;
  ASSERT_TRUE(store->LoadCards(cet6, level));
  ASSERT_EQ(level.size(), 2u);
  EXPECT_EQ(level[0].first, 12u);
  EXPECT_EQ(level[0].second, SomeCard(20454, 2));
  // The largest entry comes back as an unsigned number and sorts after 12; read as a signed 32-bit
  // value it would be -1.
  EXPECT_EQ(level[1].first, UINT32_MAX);
  // The same vector is used again without clearing it. The size of 2, and the empty result for an
  // unknown level below, show that the call replaces what was in it.
  ASSERT_TRUE(store->LoadCards(hsk, level));
  ASSERT_EQ(level.size(), 2u);
  EXPECT_EQ(level[0].first, 3u);
  EXPECT_EQ(level[1].first, 4u);
  EXPECT_EQ(level[1].second, SomeCard(20455));
  ASSERT_TRUE(store->LoadCards("none.txt", level));
  EXPECT_TRUE(level.empty());

  EXPECT_EQ(store->Card({hsk, 4}), SomeCard(20455));
  EXPECT_EQ(store->Card({hsk, 5}), std::nullopt);
  EXPECT_EQ(store->Card({"ENGLISHCET6.TXT", 12}), std::nullopt);  // the key is the exact name

  std::vector<std::pair<CardKey, CardState>> all;
  ASSERT_TRUE(store->AllCards(all));
  std::vector<std::pair<std::string, uint32_t>> keys;
  for (const auto& [key, card] : all) keys.emplace_back(key.level, key.entry);
  // Ordered by level and then by entry. The Latin name comes before the Chinese one, as its first
  // byte is smaller.
  EXPECT_THAT(keys, ::testing::ElementsAre(std::pair(cet6, 12u), std::pair(cet6, UINT32_MAX), std::pair(hsk, 3u),
                                           std::pair(hsk, 4u)));

  // The whole log, ids in the order written; by day, then as written.
  std::vector<ReviewLogRow> rows;
  // A limit above the number of rows gives all nine.
  ASSERT_TRUE(store->LastLogRows(100, rows));
  ASSERT_EQ(rows.size(), written.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(SameRow(rows[i], WithId(written[i], static_cast<int64_t>(i + 1)))) << "row " << i;
  }
  std::vector<ReviewLogRow> whole;
  ASSERT_TRUE(store->WholeLog(whole));
  ASSERT_EQ(whole.size(), written.size());
  for (size_t i = 0; i < whole.size(); ++i) EXPECT_TRUE(SameRow(whole[i], rows[i])) << "row " << i;
  // The last two rows are those with ids 8 and 9, and they come in the order written, not newest
  // first.
  ASSERT_TRUE(store->LastLogRows(2, rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, 8);
  EXPECT_EQ(rows[1].kind, LogKind::Unmastered);
  // Both ends of the range belong to it. Ids 3 to 6 are of day 20451 and 7 to 9 of day 20452. Id 2
  // was written before them but is of day 20453, so it is left out: the day decides, not the place
  // in the log.
  ASSERT_TRUE(store->LogBetween(20451, 20452, rows));
  std::vector<int64_t> ids;
  for (const auto& r : rows) ids.push_back(r.id);
  EXPECT_THAT(ids, ::testing::ElementsAre(3, 4, 5, 6, 7, 8, 9));
  ASSERT_TRUE(store->LogBetween(20450, 20450, rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(SameRow(rows[0], WithId(written[0], 1)));
  ASSERT_TRUE(store->LogBetween(20454, 20500, rows));
  EXPECT_TRUE(rows.empty());
}

TEST(ReviewStoreData, DueCountsPutOverdueCardsOnTheFirstDayAndLeaveLaterOnesOut) {
  TempDir dir;
  auto store = OpenOk(dir.path() / "r.sqlite");
  ASSERT_TRUE(store);
  // Due days: 95 (overdue), 100 twice, 102, 110 (after the range).
  const std::vector<std::pair<uint32_t, int32_t>> cards = {{1, 95}, {2, 100}, {3, 100}, {4, 102}, {5, 110}};
  for (const auto& [entry, due] : cards) {
    // Odd entries go to a.txt and even ones to b.txt, so the counts below have to add up cards of
    // different levels.
    ASSERT_TRUE(store->Record({entry % 2 ? "a.txt" : "b.txt", entry}, SomeCard(due), SomeRow("a.txt", entry, 90)));
  }
  std::vector<int32_t> perDay;
  ASSERT_TRUE(store->DueCounts(100, 104, perDay));
  // Day 100 gets the two cards due then and the overdue one of day 95, which makes 3. Day 102 gets
  // one, the days between and after get 0, and the card of day 110 is past the end.
  EXPECT_THAT(perDay, ::testing::ElementsAre(3, 0, 1, 0, 0));
  // A range of one day, with no card due on that very day: the 1 is the overdue card of day 95.
  ASSERT_TRUE(store->DueCounts(96, 96, perDay));
  EXPECT_THAT(perDay, ::testing::ElementsAre(1));
  // A range that ends before it starts is no failure; the call succeeds and empties the vector.
  ASSERT_TRUE(store->DueCounts(101, 100, perDay));
  EXPECT_TRUE(perDay.empty());
  // By day 110 all five cards are due, so the first day holds 5.
  ASSERT_TRUE(store->DueCounts(110, 111, perDay));
  EXPECT_THAT(perDay, ::testing::ElementsAre(5, 0));
}

TEST(ReviewStoreData, ALevelsDueCardsComeMostOverdueFirstUpToTheLimit) {
  TempDir dir;
  auto store = OpenOk(dir.path() / "r.sqlite");
  ASSERT_TRUE(store);
  // Entry: due day. Another level's card is more overdue than all of them.
  const std::vector<std::pair<uint32_t, int32_t>> cards = {{1, 50}, {2, 47}, {3, 52}, {4, 47}, {5, 49}, {6, 60}};
  for (const auto& [entry, due] : cards) {
    ASSERT_TRUE(store->Record({"a.txt", entry}, SomeCard(due), SomeRow("a.txt", entry, 40)));
  }
  // Due on day 10, earlier than any card of a.txt. It would come first in the lists below if the
  // level were not part of the query.
  ASSERT_TRUE(store->Record({"b.txt", 9}, SomeCard(10), SomeRow("b.txt", 9, 5)));
  // Runs the query and gives only the entry numbers in the order returned, checking on the way
  // that no card is due later than the day asked for.
  auto entries = [&](LearningDay day, size_t limit) {
    std::vector<std::pair<uint32_t, CardState>> due;
    EXPECT_TRUE(store->DueCards("a.txt", day, limit, due));
    std::vector<uint32_t> out;
    for (const auto& [entry, card] : due) {
      EXPECT_LE(card.due, day);
      out.push_back(entry);
    }
    return out;
  };
  // Entries 2 and 4 are both due on day 47 and come by entry number, then 5 of day 49 and 1 of day
  // 50. A card due on the day itself counts as due.
  EXPECT_THAT(entries(50, 30), ::testing::ElementsAre(2u, 4u, 5u, 1u));
  // Five cards are due by day 52; the limit cuts off the least overdue ones, entries 1 and 3.
  EXPECT_THAT(entries(52, 3), ::testing::ElementsAre(2u, 4u, 5u));
  EXPECT_THAT(entries(46, 30), ::testing::IsEmpty());
  EXPECT_THAT(entries(60, 0), ::testing::IsEmpty());
  // The count takes no limit and must agree with the list: by day 50 these are entries 2, 4, 5 and
  // 1.
  EXPECT_EQ(store->CountDue("a.txt", 50), 4);
  EXPECT_EQ(store->CountDue("a.txt", 60), 6);
  EXPECT_EQ(store->CountDue("a.txt", 46), 0);
  EXPECT_EQ(store->CountDue("b.txt", 10), 1);
}

TEST(ReviewStoreData, ResettingALevelRemovesItsCardsOnlyAndLogsTheReset) {
  TempDir dir;
  const fs::path file = dir.path() / "r.sqlite";
  {
    auto store = OpenOk(file);
    ASSERT_TRUE(store);
    for (uint32_t e = 1; e <= 3; ++e) {
      ASSERT_TRUE(store->Record({"a.txt", e}, SomeCard(10), SomeRow("a.txt", e, 7)));
      // The second level's name begins with the first one's. A reset that matched by prefix would
      // take these cards too.
      ASSERT_TRUE(store->Record({"a.txt.bak", e}, SomeCard(10), SomeRow("a.txt.bak", e, 7)));
    }
    // The reset is one row for the whole level, with entry 0 and rating 0 in place of a card and
    // an answer.
    ReviewLogRow reset = SomeRow("a.txt", 0, 8, LogKind::Reset);
    reset.source = AnswerSource::Reset;
    reset.rating = 0;
    ASSERT_TRUE(store->ResetLevel("a.txt", reset));
  }
  auto store = OpenOk(file);
  ASSERT_TRUE(store);
  std::vector<std::pair<uint32_t, CardState>> cards;
  ASSERT_TRUE(store->LoadCards("a.txt", cards));
  EXPECT_TRUE(cards.empty());
  ASSERT_TRUE(store->LoadCards("a.txt.bak", cards));
  EXPECT_EQ(cards.size(), 3u);
  // The log keeps what was learned before the reset, and the reset.
  std::vector<ReviewLogRow> rows;
  ASSERT_TRUE(store->LastLogRows(10, rows));
  // Two levels of three answers each and the reset: 6 + 1 rows.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows.back().kind, LogKind::Reset);
  EXPECT_EQ(rows.back().source, AnswerSource::Reset);
  EXPECT_EQ(rows.back().entry, 0u);
}

// Entries that moved to other lists: each card goes to its new key as it
// was, a card already there with a later answer stays, and a key without a
// card is passed over, so the same moves again change nothing.
TEST(ReviewStoreData, MovedCardsGoToTheirNewKeysUnchangedAndEachMoveIsLogged) {
  TempDir dir;
  const fs::path file = dir.path() / "r.sqlite";
  // The due days differ from card to card, so a card found under a new key can be told apart from
  // the others.
  const CardState a1 = SomeCard(30), a2 = SomeCard(31, 3), a3 = SomeCard(40, 2), a4 = SomeCard(41, 4),
                  a5 = SomeCard(42, 5), a7 = SomeCard(43);
  // The last answer is three days before the due day. This card was answered on day 17 and a3 on
  // day 37, so a3 takes its place; b10 was answered on day 57 and a4 on day 38, so b10 stays.
  CardState b9 = SomeCard(20, 7);  // answered before a3 was
  CardState b10 = SomeCard(60, 2);  // answered after a4 was
  // The moves are carried out in this order. Entry 5 reaches c.txt only because its move to b.txt
  // comes before the one that starts there.
  const std::vector<std::pair<CardKey, CardKey>> moves = {
      {{"a.txt", 1}, {"b.txt", 1}},
      {{"a.txt", 2}, {"c.txt", 2}},
      {{"a.txt", 3}, {"b.txt", 9}},
      {{"a.txt", 4}, {"b.txt", 10}},
      {{"a.txt", 6}, {"b.txt", 6}},  // no card: passed over
      {{"a.txt", 5}, {"b.txt", 5}},  // moved twice: it ends at c.txt 5
      {{"b.txt", 5}, {"c.txt", 5}},
  };
  // The stamp lends its time, day and source to the rows of the moves. Its empty level, entry 0,
  // kind and rating do not reach the log: the checks below want the cards' keys, the two kinds of
  // a move, and rating 0.
  ReviewLogRow stamp = SomeRow("", 0, 45, LogKind::FirstMastered);
  stamp.source = AnswerSource::Update;
  size_t earlierRows = 0;
  {
    auto store = OpenOk(file);
    ASSERT_TRUE(store);
    const std::vector<std::pair<CardKey, CardState>> cards = {
        {{"a.txt", 1}, a1}, {{"a.txt", 2}, a2}, {{"a.txt", 3}, a3}, {{"a.txt", 4}, a4},
        {{"a.txt", 5}, a5}, {{"a.txt", 7}, a7}, {{"b.txt", 9}, b9}, {{"b.txt", 10}, b10}};
    std::vector<ReviewLogRow> rows;
    for (const auto& [key, card] : cards) rows.push_back(SomeRow(key.level, key.entry, card.lastReview));
    ASSERT_TRUE(store->RecordMany(cards, rows));
    earlierRows = rows.size();
    // A value that no run here can give, so the check shows that the call set it.
    size_t moved = 99;
    ASSERT_TRUE(store->MoveCards(moves, stamp, &moved));
    // Seven moves less the one without a card. The move of entry 4 counts although the card at the
    // new key stayed, and entry 5 counts once for each of its two moves.
    EXPECT_EQ(moved, 6u);
  }
  // What a later start finds on the disk.
  auto store = OpenOk(file);
  ASSERT_TRUE(store);
  std::vector<std::pair<CardKey, CardState>> cards;
  ASSERT_TRUE(store->AllCards(cards));
  // In the order of AllCards, by level and then entry. Of a.txt only entry 7 is left, which no
  // move names; entry 4 has gone from there even though its card was the one given up.
  const std::vector<std::pair<CardKey, CardState>> want = {
      {{"a.txt", 7}, a7}, {{"b.txt", 1}, a1}, {{"b.txt", 9}, a3}, {{"b.txt", 10}, b10},
      {{"c.txt", 2}, a2}, {{"c.txt", 5}, a5}};
  EXPECT_EQ(cards, want);
  std::vector<ReviewLogRow> log;
  ASSERT_TRUE(store->WholeLog(log));
  // Each of the six moves writes two rows.
  ASSERT_EQ(log.size(), earlierRows + 12);
  // The rows come in pairs in the order of the moves, first the old key as MovedFrom, then the new
  // key as MovedTo. For entry 4 both carry the interval of b10, the card that was kept.
  const std::vector<std::tuple<std::string, uint32_t, LogKind, int32_t>> rows = {
      {"a.txt", 1, LogKind::MovedFrom, a1.scheduledDays}, {"b.txt", 1, LogKind::MovedTo, a1.scheduledDays},
      {"a.txt", 2, LogKind::MovedFrom, a2.scheduledDays}, {"c.txt", 2, LogKind::MovedTo, a2.scheduledDays},
      {"a.txt", 3, LogKind::MovedFrom, a3.scheduledDays}, {"b.txt", 9, LogKind::MovedTo, a3.scheduledDays},
      {"a.txt", 4, LogKind::MovedFrom, b10.scheduledDays}, {"b.txt", 10, LogKind::MovedTo, b10.scheduledDays},
      {"a.txt", 5, LogKind::MovedFrom, a5.scheduledDays}, {"b.txt", 5, LogKind::MovedTo, a5.scheduledDays},
      {"b.txt", 5, LogKind::MovedFrom, a5.scheduledDays}, {"c.txt", 5, LogKind::MovedTo, a5.scheduledDays},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const ReviewLogRow& row = log[earlierRows + i];
    EXPECT_EQ(std::tuple(row.level, row.entry, row.kind, row.scheduledDays), rows[i]);
    EXPECT_EQ(row.time, stamp.time);
    EXPECT_EQ(row.day, stamp.day);
    EXPECT_EQ(row.source, AnswerSource::Update);
    EXPECT_EQ(row.rating, 0);
  }

  // The same moves again: nothing is left to move.
  size_t moved = 99;
  ASSERT_TRUE(store->MoveCards(moves, stamp, &moved));
  // After the first run none of the old keys has a card, so each move is passed over and no row is
  // added.
  EXPECT_EQ(moved, 0u);
  std::vector<std::pair<CardKey, CardState>> again;
  ASSERT_TRUE(store->AllCards(again));
  EXPECT_EQ(again, want);
  ASSERT_TRUE(store->WholeLog(log));
  EXPECT_EQ(log.size(), earlierRows + 12);
}

// A move the file refuses half way leaves every card where it was and
// no row of it in the log.
TEST(ReviewStoreWrite, MovesThatFailHalfWayLeaveEveryCardWhereItWas) {
  TempDir dir;
  const fs::path file = dir.path() / "r.sqlite";
  auto store = OpenOk(file);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->RecordMany({{{"a.txt", 1}, SomeCard(30)}, {{"a.txt", 2}, SomeCard(31)}},
                                {SomeRow("a.txt", 1, 27), SomeRow("a.txt", 2, 28)}));
  // Another program's rule refuses the second card's new key.
  ASSERT_THAT(Sql(file, "CREATE TRIGGER refuse BEFORE INSERT ON cards WHEN NEW.entry = 99"
                        " BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              ::testing::IsEmpty());
  // Made before the call that is to fail, so that the failure falls within its lifetime.
  const WriteFailures failures;
  size_t moved = 99;
  // The first move would succeed by itself. Only when both are in one transaction does the refusal
  // of the second also take back the first.
  EXPECT_FALSE(store->MoveCards({{{"a.txt", 1}, {"b.txt", 1}}, {{"a.txt", 2}, {"b.txt", 99}}},
                                SomeRow("", 0, 40), &moved));
  // The count is put to 0 on failure; it neither stays at 99 nor tells of the one move that was
  // undone.
  EXPECT_EQ(moved, 0u);
  EXPECT_NE(failures.First(), 0);
  EXPECT_THAT(Sql(file, "SELECT level, entry FROM cards ORDER BY level, entry"),
              ::testing::ElementsAre("a.txt|1", "a.txt|2"));
  // The two rows are those of the RecordMany above.
  EXPECT_THAT(Sql(file, "SELECT count(*) FROM review_log"), ::testing::ElementsAre("2"));
  // Once the rule is gone, the moves go through whole.
  ASSERT_THAT(Sql(file, "DROP TRIGGER refuse"), ::testing::IsEmpty());
  ASSERT_TRUE(store->MoveCards({{{"a.txt", 1}, {"b.txt", 1}}, {{"a.txt", 2}, {"b.txt", 99}}}, SomeRow("", 0, 40),
                               &moved));
  EXPECT_EQ(moved, 2u);
  EXPECT_THAT(Sql(file, "SELECT level, entry FROM cards ORDER BY level, entry"),
              ::testing::ElementsAre("b.txt|1", "b.txt|99"));
}

TEST(ReviewStoreOpen, AnEmptyFileIsANewStore) {
  // What a kill right after the file was made leaves.
  TempDir dir;
  const fs::path file = dir.path() / "r.sqlite";
  WriteBytes(file, "");
  // SQLite takes a file of no bytes for an empty database, so the schema is made here as for a
  // missing file, and OpenOk requires that nothing is reported as damaged.
  auto store = OpenOk(file);
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->Record({"a.txt", 1}, SomeCard(5), SomeRow("a.txt", 1, 2)));
}

// In both cases the status is CannotOpen with a reason to show, and the disk stays as it was: no
// folder is made, and the one in the way is not moved or replaced.
TEST(ReviewStoreOpen, WhatCannotBeOpenedIsToldAndLeftAlone) {
  TempDir dir;
  // No folder: none is made.
  OpenResult r = ReviewStore::Open(dir.path() / "dat" / "r.sqlite", kNow);
  EXPECT_EQ(r.status, StoreStatus::CannotOpen);
  EXPECT_FALSE(r.store);
  EXPECT_THAT(r.reason, ::testing::HasSubstr("no folder"));
  EXPECT_FALSE(fs::exists(dir.path() / "dat"));
  // A folder in the file's place.
  fs::create_directories(dir.path() / "taken.sqlite");
  r = ReviewStore::Open(dir.path() / "taken.sqlite", kNow);
  EXPECT_EQ(r.status, StoreStatus::CannotOpen);
  EXPECT_THAT(r.reason, ::testing::HasSubstr("not a regular file"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "taken.sqlite"));
}

// Files that are databases but not stores of this version: each is left
// byte for byte, with no -wal or -shm beside it.
TEST(ReviewStoreOpen, ADatabaseThatIsNotOursToWriteIsLeftAsItIs) {
  // The reason is a piece of text the message must contain. The second case leaves the schema
  // number at 0, as in a new database, so the table already present is what keeps it from being
  // taken for an empty store.
  const struct {
    const char* name;
    const char* sql;
    StoreStatus status;
    const char* reason;
  } cases[] = {
      {"a newer schema", "CREATE TABLE cards (x); INSERT INTO cards VALUES (1); PRAGMA user_version = 2",
       StoreStatus::NewerSchema, "schema 2"},
      {"another program's tables", "CREATE TABLE cards (name TEXT)", StoreStatus::CannotOpen, "another program"},
      {"a schema number never written", "PRAGMA user_version = -3", StoreStatus::CannotOpen, "not one of ours"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path() / "r.sqlite";
    ASSERT_THAT(Sql(file, c.sql), ::testing::IsEmpty());
    // Sql has closed its connection by now, so the bytes read here are the whole database.
    const std::string before = ReadBytes(file);
    const OpenResult r = ReviewStore::Open(file, kNow);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.store);
    EXPECT_THAT(r.reason, ::testing::HasSubstr(c.reason));
    EXPECT_TRUE(r.setAside.empty());
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not two whole
    // binary files.
    EXPECT_TRUE(ReadBytes(file) == before) << "the bytes changed";
    // The one name also shows that no copy was set aside.
    EXPECT_THAT(Names(dir.path()), ::testing::ElementsAre("r.sqlite"));
  }
}

namespace {

struct Damage {
  const char* name;
  // Makes the damaged file at the path. It must leave no connection open, as the test then reads
  // the bytes and puts side files of its own next to it.
  void (*make)(const fs::path& file);
};

// The cases run from a file SQLite cannot read at all to one that is sound but lacks our tables.
// In the second, the length 16 is given because the header text ends in a zero byte, which a
// std::string made from the bare literal would drop; with the 84 bytes after it, the file has
// exactly the 100 bytes of a database header.
const Damage kDamages[] = {
    {"not a database", [](const fs::path& f) { WriteBytes(f, "[Setting]\nReview=1\n"); }},
    {"a header and nothing else",
     [](const fs::path& f) { WriteBytes(f, std::string("SQLite format 3\0", 16) + std::string(84, '\xff')); }},
    {"a page overwritten",
     [](const fs::path& f) {
       MakeFilledStore(f, 400);
       std::string bytes = ReadBytes(f);
       ASSERT_GT(bytes.size(), 4096u * 4);
       // Bytes 4096 to 8191 are overwritten. The start of the file with its header stays intact,
       // so the damage does not show from the header alone.
       std::fill(bytes.begin() + 4096, bytes.begin() + 2 * 4096, '\xa5');
       WriteBytes(f, bytes);
     }},
    {"our schema's number without our tables",
     [](const fs::path& f) {
       // A sound database, but one that claims our version. It counts as damaged and is set aside,
       // unlike a foreign table under number 0, which is left where it is.
       ASSERT_THAT(Sql(f, "CREATE TABLE x (a); PRAGMA user_version = 1"), ::testing::IsEmpty());
     }},
    {"cut short",
     [](const fs::path& f) {
       MakeFilledStore(f, 400);
       // The header survives and still gives the full number of pages, of which half are no longer
       // there.
       fs::resize_file(f, fs::file_size(f) / 2);
     }},
};

}  // namespace

TEST(ReviewStoreOpen, ADamagedFileIsSetAsideWithItsBytesAndAFreshStoreTakesItsPlace) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    TempDir dir;
    const fs::path file = dir.path() / "Velmarind.reviews.sqlite";
    damage.make(file);
    // Read after the damage is done and before the opening, to compare with the file set aside.
    const std::string bytes = ReadBytes(file);
    // Side files with known contents. They have to move along with the damaged file: left in
    // place, they would lie beside the fresh store as if they were its own log and index.
    WriteBytes(fs::path(file.string() + "-wal"), "the old log");
    WriteBytes(fs::path(file.string() + "-shm"), "the old index");

    // Corrupt differs from the other failures tested here in that it still comes with a working
    // store, the fresh one.
    OpenResult r = ReviewStore::Open(file, kNow);
    EXPECT_EQ(r.status, StoreStatus::Corrupt);
    EXPECT_THAT(r.reason, ::testing::HasSubstr("Velmarind.reviews.sqlite.corrupt-20270103-181320"));
    EXPECT_EQ(r.setAside, dir.path() / "Velmarind.reviews.sqlite.corrupt-20270103-181320");
    EXPECT_TRUE(ReadBytes(r.setAside) == bytes) << "the bytes changed";
    EXPECT_EQ(ReadBytes(r.setAside.string() + "-wal"), "the old log");
    // The index of the log goes with it (SQLite may have rebuilt it).
    EXPECT_TRUE(fs::exists(r.setAside.string() + "-shm"));
    // The fresh store is empty, works, and is the one found next time.
    ASSERT_TRUE(r.store);
    std::vector<std::pair<CardKey, CardState>> all;
    ASSERT_TRUE(r.store->AllCards(all));
    EXPECT_TRUE(all.empty());
    EXPECT_TRUE(r.store->Record({"a.txt", 1}, SomeCard(3), SomeRow("a.txt", 1, 0)));
    // Closed first, so that the next opening finds on the disk what the fresh store wrote. OpenOk
    // then also shows that the fresh file is not set aside in its turn.
    r.store.reset();
    auto again = OpenOk(file);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Card({"a.txt", 1}).has_value());
  }
}

// Both openings get the same time, so both would choose the same name; the second one gets the
// ending -2.
TEST(ReviewStoreOpen, ASecondDamagedFileInTheSameSecondDoesNotReplaceTheFirst) {
  TempDir dir;
  const fs::path file = dir.path() / "r.sqlite";
  WriteBytes(file, "first");
  OpenResult one = ReviewStore::Open(file, kNow);
  ASSERT_EQ(one.status, StoreStatus::Corrupt);
  one.store.reset();
  // The next file must not have a log of the fresh store beside it. A close normally removes that
  // log already, and fs::remove merely returns false when there is nothing to remove.
  fs::remove(file.string() + "-wal");
  WriteBytes(file, "second");
  const OpenResult two = ReviewStore::Open(file, kNow);
  ASSERT_EQ(two.status, StoreStatus::Corrupt);
  EXPECT_EQ(two.setAside.filename(), "r.sqlite.corrupt-20270103-181320-2");
  EXPECT_EQ(ReadBytes(one.setAside), "first");
  EXPECT_EQ(ReadBytes(two.setAside), "second");
}

TEST(ReviewStoreOpen, AReadOnlyFileIsNotWritten) {
  TempDir dir;
  const fs::path file = dir.path() / "r.sqlite";
  MakeFilledStore(file, 10);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = ReadBytes(file);
  const OpenResult r = ReviewStore::Open(file, kNow);
  EXPECT_EQ(r.status, StoreStatus::ReadOnly);
  EXPECT_FALSE(r.store);
  EXPECT_THAT(r.reason, ::testing::HasSubstr("cannot be written"));
  EXPECT_TRUE(ReadBytes(file) == before) << "the bytes changed";
  // The file is in WAL mode, where an ordinary opening makes a -wal and a -shm; neither may appear
  // here.
  EXPECT_THAT(Names(dir.path()), ::testing::ElementsAre("r.sqlite"));
}

TEST(ReviewStoreOpen, AFolderThatCannotBeWrittenGetsNothingWritten) {
  TempDir dir;
  const fs::path folder = dir.path() / "dat";
  fs::create_directories(folder);
  const fs::path file = folder / "r.sqlite";
  MakeFilledStore(file, 10);
  const std::string before = ReadBytes(file);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  // The file may be written by the user, the folder may not.
  ::chmod(file.c_str(), 0666);
  ::chmod(folder.c_str(), 0555);
  RUN_UNPRIVILEGED_OR_SKIP(ok, [&] {
    // Two cases under one folder: a store that is already there, and one that would have to be
    // made. Both must report ReadOnly and give no store.
    const OpenResult existing = ReviewStore::Open(file, kNow);
    const OpenResult fresh = ReviewStore::Open(folder / "new.sqlite", kNow);
    return existing.status == StoreStatus::ReadOnly && !existing.store && fresh.status == StoreStatus::ReadOnly &&
           !fresh.store;
  });
  ::chmod(folder.c_str(), 0755);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(ReadBytes(file) == before) << "the bytes changed";
  EXPECT_THAT(Names(folder), ::testing::ElementsAre("r.sqlite"));
}

namespace {

// Runs fn in a child process and gives its exit code (-1 when it died).
int InChild(const std::function<int()>& fn) {
  // gtest does not see assertions that fail in a child, so the function reports by its exit code,
  // and the caller uses a different number for each step.
  const pid_t pid = ::fork();
  // _exit ends the child at once. A plain exit would also run the exit handlers and flush the
  // buffers copied from the test runner.
  if (pid == 0) ::_exit(fn());
  int status = 0;
  // A signal can interrupt the wait before the child has ended; the wait is then simply repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ReviewStoreWrite, AFullDiskFailsTheRecordAndLeavesNothingOfIt) {
  TempDir dir;
  const fs::path file = dir.path() / "r.sqlite";
  // The child: five reviews, then a disk with no room for more (the file
  // size limit, as a full disk refuses the write), then room again.
  const int code = InChild([&] {
    // Opened inside the child, since an SQLite connection must not be carried across a fork.
    OpenResult r = ReviewStore::Open(file, kNow);
    if (!r.store) return 10;
    for (uint32_t e = 1; e <= 5; ++e) {
      if (!r.store->Record({"a.txt", e}, SomeCard(9), SomeRow("a.txt", e, 6))) return 11;
    }
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with an error; by default the signal
    // would kill the child.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit full = saved;
    // The limit holds for each file by itself. At the longer of the two lengths, that file cannot
    // grow by a single byte. Only the soft limit is lowered, so the child may raise it again
    // without special rights.
    full.rlim_cur = static_cast<rlim_t>(std::max(fs::file_size(file), fs::file_size(file.string() + "-wal")));
    if (::setrlimit(RLIMIT_FSIZE, &full) != 0) return 12;
    const WriteFailures failures;
    if (r.store->Record({"a.txt", 6}, SomeCard(9), SomeRow("a.txt", 6, 6))) return 13;
    if (r.store->LastError().empty()) return 14;
    // Told as a failed save is. (SQLite keeps no errno for a short write,
    // so the file size limit's EFBIG may come through as EIO.)
    if (failures.First() != EFBIG && failures.First() != EIO) return 18;
    if (r.store->RecordMany({{{"a.txt", 7}, SomeCard(9)}}, {SomeRow("a.txt", 7, 6)})) return 15;
    // Reading goes on while writes fail, and neither the single record nor the batch has left a
    // card.
    if (r.store->Card({"a.txt", 6}) || r.store->Card({"a.txt", 7})) return 16;
    if (::setrlimit(RLIMIT_FSIZE, &saved) != 0) return 12;
    // The same store takes a write again once there is room; it does not have to be reopened.
    if (!r.store->Record({"a.txt", 8}, SomeCard(9), SomeRow("a.txt", 8, 6))) return 17;
    return 0;
  });
  ASSERT_EQ(code, 0);
  auto store = OpenOk(file);
  ASSERT_TRUE(store);
  // Entries 6 and 7 are missing from the cards and, below, from the log too, so neither half of a
  // failed record was kept.
  EXPECT_THAT(Sql(file, "SELECT group_concat(entry) FROM (SELECT entry FROM cards ORDER BY entry)"),
              ::testing::ElementsAre("1,2,3,4,5,8"));
  EXPECT_THAT(Sql(file, "SELECT group_concat(entry) FROM (SELECT entry FROM review_log ORDER BY id)"),
              ::testing::ElementsAre("1,2,3,4,5,8"));
  EXPECT_THAT(Sql(file, "PRAGMA integrity_check"), ::testing::ElementsAre("ok"));
}

TEST(ReviewStoreWrite, AWriteLockedOutByAnotherProgramFailsWholeAndTheNextOneGoesIn) {
  TempDir dir;
  const fs::path file = dir.path() / "r.sqlite";
  auto store = OpenOk(file);
  ASSERT_TRUE(store);
  // Another program (a user's sqlite3 shell, say) holds the write lock.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, without writing anything.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const WriteFailures failures;
  EXPECT_FALSE(store->Record({"a.txt", 1}, SomeCard(4), SomeRow("a.txt", 1, 2)));
  EXPECT_THAT(store->LastError(), ::testing::HasSubstr("locked"));
  EXPECT_EQ(failures.First(), EBUSY);
  // Reading still works meanwhile.
  EXPECT_EQ(store->Card({"a.txt", 1}), std::nullopt);
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_TRUE(store->Record({"a.txt", 2}, SomeCard(4), SomeRow("a.txt", 2, 2)));
  std::vector<ReviewLogRow> rows;
  ASSERT_TRUE(store->WholeLog(rows));
  // Only the second record is in the log: the refused one left no row and was not kept back to be
  // written later.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].entry, 2u);
}

namespace {

// The writer of the kill test: reviews numbered from `first` on, every
// third one a batch of five cards, each number written to the pipe once
// its call returned true. Entry n*8+k is card k of number n.
[[noreturn]] void RecordUntilKilled(const fs::path& file, uint32_t first, int pipe) {
  OpenResult r = ReviewStore::Open(file, kNow);
  if (!r.store) ::_exit(10);
  // The loop has no end of its own. The process leaves it by being killed or through one of the
  // exits, whose codes tell a failed write from a failed report.
  for (uint32_t n = first;; ++n) {
    bool ok = false;
    if (n % 3 == 0) {
      std::vector<std::pair<CardKey, CardState>> cards;
      std::vector<ReviewLogRow> rows;
      for (uint32_t k = 0; k < 5; ++k) {
        // The entries of one number stay below the next number's, since k is at most 4: number 3
        // uses entries 24 to 28, and dividing any of them by 8 gives 3 again.
        cards.push_back({{"a.txt", n * 8 + k}, SomeCard(static_cast<int32_t>(n))});
        rows.push_back(SomeRow("a.txt", n * 8 + k, 1, LogKind::Backfilled));
      }
      ok = r.store->RecordMany(cards, rows);
    } else {
      ok = r.store->Record({"a.txt", n * 8}, SomeCard(static_cast<int32_t>(n)), SomeRow("a.txt", n * 8, 1));
    }
    if (!ok) ::_exit(11);
    // Sent only after the call returned true, so a number in the pipe stands for a review the
    // store had confirmed. A kill between the two leaves a review that is stored but not reported,
    // which the check allows. A write this small goes into a pipe whole, so no number arrives in
    // part.
    if (::write(pipe, &n, sizeof n) != sizeof n) ::_exit(12);
  }
}

// Starts the writer on the file, kills it after the delay, and checks the
// file: every number reported (in this round and before) is there, every
// batch is whole, every card has its log row, the file opens as a sound
// store of ours.
void KillWriterAndCheck(const fs::path& file, uint32_t first, std::chrono::microseconds delay,
                        std::set<uint32_t>& reported) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    // Does not return, so the child never runs the checks below.
    RecordUntilKilled(file, first, fds[1]);
  }
  ::close(fds[1]);
  std::this_thread::sleep_for(delay);
  // SIGKILL cannot be caught, so the writer gets no chance to finish a write or close the file.
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A writer that met an error would have left through _exit, and the status would then show an
  // exit and not a signal.
  EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
  // The parent has closed its writing end and the child's went with the child, so the reading
  // takes what is left in the pipe and then meets its end instead of waiting.
  uint32_t n = 0;
  while (::read(fds[0], &n, sizeof n) == sizeof n) reported.insert(n);
  ::close(fds[0]);

  auto store = OpenOk(file);
  ASSERT_TRUE(store);
  std::vector<std::pair<uint32_t, CardState>> cards;
  ASSERT_TRUE(store->LoadCards("a.txt", cards));
  std::map<uint32_t, int> perNumber;
  for (const auto& [entry, card] : cards) ++perNumber[entry / 8];
  // The set also holds the numbers of earlier rounds on the same file, so a later kill must not
  // cost an older review either.
  for (uint32_t r : reported) EXPECT_TRUE(perNumber.count(r)) << "review " << r << " lost";
  // Numbers divisible by three were batches and must have all five cards, the others exactly one.
  // This covers unreported numbers as well.
  for (const auto& [number, count] : perNumber) EXPECT_EQ(count, number % 3 == 0 ? 5 : 1) << number;
  std::vector<ReviewLogRow> rows;
  ASSERT_TRUE(store->LastLogRows(SIZE_MAX, rows));
  // Each entry is written only once, so cards and log rows must match in number.
  EXPECT_EQ(rows.size(), cards.size());
  store.reset();
  EXPECT_THAT(Sql(file, "PRAGMA integrity_check"), ::testing::ElementsAre("ok"));
}

}  // namespace

TEST(ReviewStoreWrite, AKillAtAnyMomentLosesNoReportedReviewAndNoneIsHalfWritten) {
  TempDir dir;
  const fs::path file = dir.path() / "r.sqlite";
  // The store is made and closed again at once, so the kills of this test meet a file that already
  // exists.
  ASSERT_TRUE(OpenOk(file));
  // A fixed seed gives the same row of delays in each run.
  std::mt19937 random(20270104);
  std::set<uint32_t> reported;
  // An ASSERT that fails in the helper ends only the helper, so the loop itself looks for failures
  // before it goes on.
  for (uint32_t round = 0; round < 40 && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // From the middle of opening (and recovering the last one's log) to
    // well into the writes.
    const std::chrono::microseconds delay(std::uniform_int_distribution<int>(0, 40'000)(random));
    // Each round has its own range of numbers, starting at 3, 100003, 200003 and so on, so no
    // entry is written twice over the whole test.
    KillWriterAndCheck(file, round * 100'000 + 3, delay, reported);
  }
  // The kills did land among the writes.
  EXPECT_GT(reported.size(), 20u);
}

TEST(ReviewStoreWrite, AKillWhileTheFileIsMadeLeavesOneThatOpensAsAStore) {
  TempDir dir;
  std::mt19937 random(4);
  for (int round = 0; round < 25 && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // A folder of its own for each round, so that the writer has to make the file anew each time.
    const fs::path folder = dir.path() / std::to_string(round);
    fs::create_directories(folder);
    // Starts empty in each round, as the numbers belong to that round's file alone.
    std::set<uint32_t> reported;
    // Within the making of the file and its first writes.
    const std::chrono::microseconds delay(std::uniform_int_distribution<int>(0, 3'000)(random));
    // A kill may come before the file exists; the helper's OpenOk then makes it. A half-made file
    // must also open with status Ok.
    KillWriterAndCheck(folder / "r.sqlite", 3, delay, reported);
    // Nothing was taken for damaged.
    for (const std::string& name : Names(folder)) EXPECT_THAT(name, ::testing::Not(::testing::HasSubstr("corrupt")));
  }
}
