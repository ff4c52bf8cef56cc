/*
 * Combines the review log's answers with the cards' due days into plain values, so a finished
 * report or row list can be read without going back to either. Day ranges are counted back from
 * the caller's today and include both ends. FormatLearningDay is the shared step for dates: month
 * grouping cuts its text short, and the CSV export prints it whole.
 */
#include "stats/stats_report.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "core/codec.h"

namespace velmarind {

// A negative n gives an empty span and an n beyond the stored days gives them all, since last()
// must not be asked for more than there is. The span points into days, so it is valid only while
// this report lives and days is unchanged.
std::span<const DayActivity> StatsReport::LastDays(int32_t n) const {
  const size_t count = std::min(days.size(), static_cast<size_t>(std::max(n, 0)));
  return std::span<const DayActivity>(days).last(count);
}

StatsReport BuildStatsReport(const LearningHistory& history, std::span<const std::pair<CardKey, CardState>> cards,
                             std::span<const LevelCount> levels, LearningDay today, bool reviewsOn) {
  StatsReport report;
  report.today = today;
  report.reviewsOn = reviewsOn;
  report.todayFigures = history.Today(today);
  // Must follow the assignment above, which replaces the whole struct.
  report.todayFigures.stillDue = reviewsOn ? StillDueToday(cards, today) : 0;
  report.days = history.Days(today - kChartDaysLongest + 1, today);
  report.forecast = DueForecast(cards, today, kForecastDays);
  report.levels.reserve(levels.size());
  for (const LevelCount& level : levels) {
    // With today = 100 and 30 share days, this asks for days 71 to 100.
    report.levels.push_back({level, history.AnswersOf(level.key, today - kShareDays + 1, today)});
  }
  return report;
}

std::vector<MasteredRow> MasteredRows(const LearningHistory& history,
                                      std::span<const std::pair<CardKey, CardState>> cards,
                                      const std::string& levelKey, std::span<const MasteredEntry> entries) {
  // Indexed once so that each entry's lookup needs no scan of the cards; if a key occurs twice,
  // the later card wins.
  std::unordered_map<uint32_t, LearningDay> due;
  for (const auto& [key, card] : cards) {
    if (key.level == levelKey) due[key.entry] = card.due;
  }
  std::vector<MasteredRow> rows;
  rows.reserve(entries.size());
  for (const MasteredEntry& entry : entries) {
    MasteredRow row{entry, history.HistoryOf({levelKey, entry.entry}), std::nullopt};
    if (const auto it = due.find(entry.entry); it != due.end()) row.nextDue = it->second;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string FormatLearningDay(LearningDay day) {
  // Days since 1970-01-01 to a date of the proleptic Gregorian calendar, by
  // eras of 400 years (146,097 days).
  const int64_t z = static_cast<int64_t>(day) + 719468;
  // Division truncates toward zero, so negative values are shifted first to round down: z = -1
  // gives era -1 and doe 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March, putting the leap day last. Day 0 gives yoe 369, doy 306 and mp 10,
  // hence January 1, and the year moves on to 1970.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                static_cast<long long>(d));
  return text;
}

std::vector<MonthActivity> ByMonth(std::span<const DayActivity> days) {
  std::vector<MonthActivity> months;
  for (const DayActivity& day : days) {
    std::string month = FormatLearningDay(day.day).substr(0, 7);
    // Only the newest group is compared, so days must arrive in date order or a month would appear
    // twice.
    if (months.empty() || months.back().month != month) months.push_back({std::move(month), {day.day, 0, 0, 0}});
    DayActivity& total = months.back().total;
    total.mastered += day.mastered;
    total.remembered += day.remembered;
    total.forgotten += day.forgotten;
  }
  return months;
}

namespace {

void AppendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    // Inner quotes are doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendCsvRow(std::string& out, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out += ',';
    first = false;
    AppendCsvField(out, field);
  }
  out += "\r\n";
}

std::string DayOrEmpty(const std::optional<LearningDay>& day) { return day ? FormatLearningDay(*day) : std::string(); }

}  // namespace

std::string MasteredListCsv(TextView levelName, std::span<const MasteredRow> rows) {
  std::string out = "\xEF\xBB\xBF";
  AppendCsvRow(out, {"级别", "编号", "单词", "读音", "释义", "首次掌握", "上次复习", "下次复习"});
  const std::string level = ToUtf8(levelName);
  for (const MasteredRow& row : rows) {
    // The temporary strings live until the call ends, so the views stay valid.
    AppendCsvRow(out, {level, std::to_string(row.entry.entry), ToUtf8(row.entry.word), ToUtf8(row.entry.reading),
                       ToUtf8(row.entry.meaning), DayOrEmpty(row.history.firstMastered),
                       DayOrEmpty(row.history.lastReview), DayOrEmpty(row.nextDue)});
  }
  return out;
}

}  // namespace velmarind
