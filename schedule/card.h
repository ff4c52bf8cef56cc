// A mastered entry's review card and the rows of the review log: the data
// the schedule computes and the review store keeps.
#pragma once

#include <cstdint>
#include <string>

#include "core/clock.h"

namespace velmarind {

enum class Rating : int32_t { Again = 1, Hard = 2, Good = 3, Easy = 4 };
enum class CardPhase : int32_t { New = 0, Learning = 1, Review = 2, Relearning = 3 };

// Which level and entry a card belongs to. The level is its word file's
// name (UTF-8, as in [Word] WB<n>), not its index, which users edit.
struct CardKey {
  std::string level;
  uint32_t entry = 0;
  friend bool operator==(const CardKey&, const CardKey&) = default;
};

struct CardState {
  double stability = 0;
  double difficulty = 0;
  CardPhase phase = CardPhase::New;
  LearningDay due = 0;          // the day it is shown again
  LearningDay lastReview = 0;   // the day of its last answer
  int32_t scheduledDays = 0;    // the interval given at the last answer
  int32_t reps = 0;
  int32_t lapses = 0;
  friend bool operator==(const CardState&, const CardState&) = default;
};

// Where an answer came from.
// (Update: the start that brought new word lists moved the card.)
enum class AnswerSource : int32_t {
  Bubble = 0, Drill = 1, Menu = 2, Undo = 3, Reset = 4, Backfill = 5, Import = 6, Update = 7
};

// What a row of the log records.
enum class LogKind : int32_t {
  FirstMastered = 0,  // the first review: the entry was mastered (rated Good)
  Review = 1,         // a review of a card that was due
  Undone = 2,         // the last mastering or answer of this run taken back
  Reset = 3,          // the level's progress was forgotten ("重背掌握单词")
  Unmastered = 4,     // one entry taken back from the mastered list
  Backfilled = 5,     // a card made for a flag set before reviews existed
  // An entry that moved to another list took its card along: two rows
  // written together, MovedFrom at the old level and number, then MovedTo
  // at the new ones.
  MovedFrom = 6,
  MovedTo = 7,
};

struct ReviewLogRow {
  int64_t id = 0;           // set by the store
  int64_t time = 0;         // Unix seconds
  LearningDay day = 0;      // LearningDayOf(time)
  std::string level;
  uint32_t entry = 0;       // 0 for a whole-level row (Reset)
  LogKind kind = LogKind::FirstMastered;
  int32_t rating = 0;       // a Rating, or 0 where the row grades nothing
  int32_t elapsedDays = 0;  // days since the card's last review
  int32_t scheduledDays = 0;  // the interval the answer gave
  AnswerSource source = AnswerSource::Bubble;
};

}  // namespace velmarind
