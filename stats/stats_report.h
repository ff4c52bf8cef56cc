// Everything the statistics window shows, made in one go from the review
// log, the cards and the levels, and the mastered list's CSV file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "stats/learning_stats.h"

namespace velmarind {

// How many days the chart can show back from today, today included.
constexpr int32_t kChartDaysLongest = 365;
constexpr int32_t kForecastDays = 14;
constexpr int32_t kShareDays = 30;

// A level of [Word], as the caller knows it.
struct LevelCount {
  std::string key;  // its word file's name, the cards' level
  Text name;        // as the level list shows it
  int32_t total = 0;
  int32_t mastered = 0;
};

struct LevelFigures {
  LevelCount level;
  LevelAnswers lastDays;  // the reviews of the last kShareDays days
};

// One entry of the mastered list.
struct MasteredEntry {
  uint32_t entry = 0;
  Text word;
  Text reading;
  Text meaning;
};

struct MasteredRow {
  MasteredEntry entry;
  EntryHistory history;
  std::optional<LearningDay> nextDue;  // none without a card
};

struct StatsReport {
  LearningDay today = 0;
  bool reviewsOn = false;
  TodayFigures todayFigures;
  std::vector<DayActivity> days;  // the last kChartDaysLongest days, oldest first
  std::vector<int32_t> forecast;  // kForecastDays days from today
  std::vector<LevelFigures> levels;

  // The last n days of the chart (n at most kChartDaysLongest).
  std::span<const DayActivity> LastDays(int32_t n) const;
};

StatsReport BuildStatsReport(const LearningHistory& history, std::span<const std::pair<CardKey, CardState>> cards,
                             std::span<const LevelCount> levels, LearningDay today, bool reviewsOn);

// The mastered list of one level: its mastered entries with what the log
// and the cards say of each, in the order given.
std::vector<MasteredRow> MasteredRows(const LearningHistory& history,
                                      std::span<const std::pair<CardKey, CardState>> cards,
                                      const std::string& levelKey, std::span<const MasteredEntry> entries);

// A learning day as the calendar date it is, "2027-01-04".
std::string FormatLearningDay(LearningDay day);

// Days added up by calendar month ("2027-01"), oldest first; the chart's
// year shows months.
struct MonthActivity {
  std::string month;
  DayActivity total;  // its day is the month's first day in the span
};
std::vector<MonthActivity> ByMonth(std::span<const DayActivity> days);

// The mastered list as a spreadsheet opens it with its Chinese intact:
// UTF-8 with a byte-order mark, CRLF line ends, a header row, and fields
// quoted where they hold a comma, a quote or a line break.
std::string MasteredListCsv(TextView levelName, std::span<const MasteredRow> rows);

}  // namespace velmarind
