// What the learner did and what lies ahead, from the review log and the
// cards: the figures of the statistics window. Plain functions over rows
// the review store read; the window only shows them.
//
// Every figure counts learning days (a day ends at 4:00 local time), as the
// store recorded them with each row. An answer taken back ("撤销上次掌握")
// counts nowhere: its Undone row cancels the latest counted row of the same
// entry before it. Taking an entry back from the mastered list, or
// forgetting a level, leaves the history as it was: what was learned on a
// day was learned then. An entry that moved to another list (its MovedFrom
// and MovedTo rows) takes its history along; the move counts as no learning.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "schedule/card.h"

namespace velmarind {

// One day of the chart: entries mastered for the first time, reviews
// answered as still known (Hard, Good, Easy) and reviews answered Again.
struct DayActivity {
  LearningDay day = 0;
  int32_t mastered = 0;
  int32_t remembered = 0;
  int32_t forgotten = 0;
  bool Any() const { return mastered + remembered + forgotten > 0; }
  friend bool operator==(const DayActivity&, const DayActivity&) = default;
};

struct TodayFigures {
  int32_t mastered = 0;
  int32_t remembered = 0;
  int32_t forgotten = 0;
  int32_t stillDue = 0;  // cards due today or earlier not answered today
  int32_t streak = 0;    // days in a row with any learning
  friend bool operator==(const TodayFigures&, const TodayFigures&) = default;
};

// A level's reviews over a span of days.
struct LevelAnswers {
  int32_t answered = 0;
  int32_t remembered = 0;
  // The share answered as still known, 0 to 1; none without answers.
  std::optional<double> RememberedShare() const {
    if (answered == 0) return std::nullopt;
    return static_cast<double>(remembered) / answered;
  }
};

// When one mastered entry was learned, as the log tells it.
struct EntryHistory {
  std::optional<LearningDay> firstMastered;  // since it was last forgotten or taken back
  std::optional<LearningDay> lastReview;     // its last counted answer, the mastering included
};

// The log, read once (rows oldest first, as the store gives them).
class LearningHistory {
 public:
  explicit LearningHistory(std::span<const ReviewLogRow> rows);

  // One entry per day of [from, to], oldest first; days without learning
  // have zero counts.
  std::vector<DayActivity> Days(LearningDay from, LearningDay to) const;
  // Days in a row with any learning, ending today; a today with nothing yet
  // does not break a streak that reached yesterday.
  int32_t Streak(LearningDay today) const;
  // Today's counts; `stillDue` is left for the caller (it comes from the cards).
  TodayFigures Today(LearningDay today) const;
  // Per level, the reviews answered in [from, to] (masterings are not reviews).
  LevelAnswers AnswersOf(const std::string& level, LearningDay from, LearningDay to) const;
  // The entry's history; empty when the log has nothing counted for it.
  EntryHistory HistoryOf(const CardKey& key) const;

 private:
  struct KeyHash {
    size_t operator()(const CardKey& key) const noexcept;
  };
  struct Counted {
    LearningDay day;
    LogKind kind;
    int32_t rating;
    std::string level;
  };
  std::vector<Counted> m_rows;  // what counts, oldest first
  std::unordered_map<CardKey, EntryHistory, KeyHash> m_entries;
};

// Reviews due on each of `days` days from today on; a card overdue counts
// on today.
std::vector<int32_t> DueForecast(std::span<const std::pair<CardKey, CardState>> cards, LearningDay today, int32_t days);

// Cards due today or earlier whose last answer was before today.
int32_t StillDueToday(std::span<const std::pair<CardKey, CardState>> cards, LearningDay today);

}  // namespace velmarind
