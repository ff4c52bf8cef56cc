// What the statistics window asks of the running program: the review log
// and the cards, the levels and their mastered entries, and taking entries
// back. The program's session answers it; tests answer it with data of
// their own.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "stats/stats_report.h"

namespace velmarind {

class IStatsSource {
 public:
  virtual ~IStatsSource() = default;
  virtual bool ReviewsOn() const = 0;
  virtual LearningDay Today() const = 0;
  // The whole log (oldest first) and every card; false when there is no
  // review store to read, with the reason in `why`.
  virtual bool ReadHistory(std::vector<ReviewLogRow>& rows, std::vector<std::pair<CardKey, CardState>>& cards,
                           Text& why) = 0;
  // The levels of [Word], in their order.
  virtual std::vector<LevelCount> Levels() = 0;
  // The mastered entries of level `level` (an index into Levels()), in file order.
  virtual std::vector<MasteredEntry> MasteredEntries(size_t level) = 0;
  // Takes the entries back: flags cleared, cards removed, a log row each;
  // they are drawn again as new ones. False, with the reason, when that
  // could not be saved.
  virtual bool Unmaster(size_t level, std::span<const uint32_t> entries, Text& why) = 0;
};

}  // namespace velmarind
