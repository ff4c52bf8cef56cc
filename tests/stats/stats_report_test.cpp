/*
 * Checks how review history becomes what the user sees: calendar dates, monthly sums, a statistics
 * report and a list exported as CSV. Each test feeds small hand-made inputs straight to the
 * functions under test, and passes the current day as a plain number where one is needed, so no
 * clock or file is involved. The two small builders make log rows and cards, the latter keyed by
 * level and entry number together.
 */
#include "stats/stats_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace velmarind {
namespace {

ReviewLogRow Row(LearningDay day, const char* level, uint32_t entry, LogKind kind, Rating rating) {
  ReviewLogRow row;
  row.day = day;
  row.level = level;
  row.entry = entry;
  row.kind = kind;
  row.rating = static_cast<int32_t>(rating);
  return row;
}

std::pair<CardKey, CardState> Card(const char* level, uint32_t entry, LearningDay due, LearningDay last) {
  CardState card;
  card.due = due;
  card.lastReview = last;
  return {CardKey{level, entry}, card};
}

// Day 0 is 1970-01-01 and earlier days are negative. Day 59 is 31 + 28 days on, so 1 March in a
// common year, while 11016 and 11017 straddle the leap day of 2000.
TEST(FormatLearningDayTest, DaysAreCalendarDates) {
  const std::pair<LearningDay, const char*> cases[] = {
      {0, "1970-01-01"},     {-1, "1969-12-31"},   {59, "1970-03-01"},   {11016, "2000-02-29"},
      {11017, "2000-03-01"}, {20822, "2027-01-04"}, {-719468, "0000-03-01"}, {2932896, "9999-12-31"},
  };
  for (const auto& [day, text] : cases) EXPECT_EQ(FormatLearningDay(day), text) << day;
}

// Days are grouped by calendar month, and a month's total keeps the day number of its first listed
// day. January 2027 sums 0+3+0, 2+1+0 and 1+0+4 to 3, 3 and 5, under day 20819.
TEST(FormatLearningDayTest, MonthsAddUpTheirDays) {
  const std::vector<DayActivity> days = {
      {20818, 1, 0, 0}, {20819, 0, 2, 1},  // 2026-12-31, 2027-01-01
      {20820, 3, 1, 0}, {20849, 0, 0, 4},  // 2027-01-02, 2027-01-31
      {20850, 1, 1, 1},                    // 2027-02-01
  };
  const std::vector<MonthActivity> months = ByMonth(days);
  ASSERT_EQ(months.size(), 3u);
  EXPECT_EQ(months[0].month, "2026-12");
  EXPECT_EQ(months[0].total, (DayActivity{20818, 1, 0, 0}));
  EXPECT_EQ(months[1].month, "2027-01");
  EXPECT_EQ(months[1].total, (DayActivity{20819, 3, 3, 5}));
  EXPECT_EQ(months[2].month, "2027-02");
  EXPECT_TRUE(ByMonth({}).empty());
}

TEST(StatsReportTest, TheReportHoldsTodayAYearOfDaysTheForecastAndEachLevel) {
  const LearningDay today = 20820;
  const std::vector<ReviewLogRow> rows = {
      Row(today - 400, "N5.txt", 9, LogKind::FirstMastered, Rating::Good),  // before the year shown
      Row(today - 364, "N5.txt", 1, LogKind::FirstMastered, Rating::Good),
      Row(today - 30, "N5.txt", 1, LogKind::Review, Rating::Good),  // just before the share's 30 days
      Row(today - 29, "N5.txt", 1, LogKind::Review, Rating::Again),
      Row(today, "N5.txt", 1, LogKind::Review, Rating::Good),
      Row(today, "Gone.txt", 4, LogKind::FirstMastered, Rating::Good),  // a level no longer in [Word]
  };
  const std::vector<std::pair<CardKey, CardState>> cards = {
      Card("N5.txt", 1, today + 3, today), Card("N5.txt", 9, today - 2, today - 10), Card("Gone.txt", 4, today + 1, today),
  };
  const std::vector<LevelCount> levels = {{"N5.txt", u"日语N5", 840, 2}, {"N4.txt", u"日语N4", 678, 0}};
  const StatsReport report = BuildStatsReport(LearningHistory(rows), cards, levels, today, true);

  // Comes from the Gone.txt row: today's figures count a mastering even when its level is not in
  // the list passed in.
  EXPECT_EQ(report.todayFigures.mastered, 1);
  EXPECT_EQ(report.todayFigures.remembered, 1);
  EXPECT_EQ(report.todayFigures.stillDue, 1);
  ASSERT_EQ(report.days.size(), static_cast<size_t>(kChartDaysLongest));
  // The window includes today, so 365 days start at today - 364 and the row at today - 400 falls
  // outside.
  EXPECT_EQ(report.days.front().day, today - 364);
  EXPECT_EQ(report.days.front().mastered, 1);
  EXPECT_EQ(report.days.back().day, today);
  EXPECT_EQ(report.LastDays(7).size(), 7u);
  EXPECT_EQ(report.LastDays(7).front().day, today - 6);
  // Asking for more days than the report holds gives all of them.
  EXPECT_EQ(report.LastDays(1000).size(), report.days.size());
  ASSERT_EQ(report.forecast.size(), static_cast<size_t>(kForecastDays));
  EXPECT_EQ(report.forecast[0], 1);  // the overdue one
  // The Gone.txt card, due tomorrow, stays in the forecast although its level gets no row below.
  EXPECT_EQ(report.forecast[1], 1);
  EXPECT_EQ(report.forecast[3], 1);
  ASSERT_EQ(report.levels.size(), 2u);
  EXPECT_EQ(report.levels[0].level.name, u"日语N5");
  // Answers from today - 29 to today count: one Again and one Good, so two answered and one
  // remembered.
  EXPECT_EQ(report.levels[0].lastDays.answered, 2);
  EXPECT_EQ(report.levels[0].lastDays.remembered, 1);
  EXPECT_EQ(report.levels[1].lastDays.answered, 0);
}

// The card is a day overdue, so only the final false argument keeps stillDue at 0.
TEST(StatsReportTest, WithReviewsOffNothingIsDueButMasteringsStillCount) {
  const LearningDay today = 100;
  const std::vector<ReviewLogRow> rows = {Row(today, "N5.txt", 1, LogKind::FirstMastered, Rating::Good)};
  const std::vector<std::pair<CardKey, CardState>> cards = {Card("N5.txt", 1, today - 1, today - 5)};
  const StatsReport report = BuildStatsReport(LearningHistory(rows), cards, {}, today, false);
  EXPECT_EQ(report.todayFigures.mastered, 1);
  EXPECT_EQ(report.todayFigures.stillDue, 0);
  EXPECT_FALSE(report.reviewsOn);
}

TEST(MasteredListTest, RowsCarryTheirHistoryAndDueDayAndTheCsvOpensInASpreadsheet) {
  const std::vector<ReviewLogRow> rows = {
      Row(20822, "N5.txt", 3, LogKind::FirstMastered, Rating::Good),
      Row(20825, "N5.txt", 3, LogKind::Review, Rating::Good),
      Row(20822, "N4.txt", 3, LogKind::FirstMastered, Rating::Good),  // same number, other level
  };
  const std::vector<std::pair<CardKey, CardState>> cards = {Card("N5.txt", 3, 20835, 20825), Card("N4.txt", 7, 1, 1)};
  const std::vector<MasteredEntry> entries = {
      {3, u"学校", u"がっこう", u"学校"},
      {7, u"say \"hi\", then", u"", u"line one\nline two"},  // mastered before reviews existed
  };
  const std::vector<MasteredRow> list = MasteredRows(LearningHistory(rows), cards, "N5.txt", entries);
  // Each entry passed in gets a row, in the same order, with or without a history.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].history.firstMastered, 20822);
  EXPECT_EQ(list[0].history.lastReview, 20825);
  EXPECT_EQ(list[0].nextDue, 20835);
  EXPECT_FALSE(list[1].history.firstMastered);
  EXPECT_FALSE(list[1].nextDue);  // N4's card 7 is not this level's

  const std::string csv = MasteredListCsv(u"日语N5", list);
  // The byte order mark lets spreadsheets recognise UTF-8. Fields holding a comma, quote or line
  // break are quoted and inner quotes doubled; unset days stay as empty fields, so the columns
  // keep their places. Records end in CRLF, but the line feed inside the note is kept as it is.
  EXPECT_EQ(csv,
            "\xEF\xBB\xBF"
            "级别,编号,单词,读音,释义,首次掌握,上次复习,下次复习\r\n"
            "日语N5,3,学校,がっこう,学校,2027-01-04,2027-01-07,2027-01-17\r\n"
            "日语N5,7,\"say \"\"hi\"\", then\",,\"line one\nline two\",,,\r\n");
  EXPECT_EQ(MasteredListCsv(u"x", {}), "\xEF\xBB\xBF级别,编号,单词,读音,释义,首次掌握,上次复习,下次复习\r\n");
}

}  // namespace
}  // namespace velmarind
