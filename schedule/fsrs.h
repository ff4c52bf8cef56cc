// The review schedule: FSRS version 6 with its published default weights,
// the long-term scheduler (whole days, no same-day learning steps), a
// desired retention of 0.9 and a maximum interval of 36,500 days. Given a
// card, an answer and the day it was given, it computes the card the
// answer leaves and the figures of its log row, to the figures of the
// established implementation (ts-fsrs 5.x).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/clock.h"
#include "schedule/card.h"

namespace velmarind {

// The 21 default weights of FSRS-6 (w0..w20; w20 is the forgetting
// curve's decay).
constexpr std::array<double, 21> kFsrs6DefaultWeights = {
    0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001,  1.8722, 0.1666, 0.796,
    1.4835, 0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};

struct FsrsParameters {
  std::array<double, 21> w = kFsrs6DefaultWeights;
  double desiredRetention = 0.9;
  int32_t maximumInterval = 36500;
};

// What one answer does.
struct FsrsAnswer {
  CardState card;            // the card as the answer leaves it
  int32_t elapsedDays = 0;   // days since its last answer (0 for a new card)
  int32_t scheduledDays = 0;  // the interval the answer gave
};

class Fsrs {
 public:
  explicit Fsrs(const FsrsParameters& parameters = {});

  // The card after `rating` was given on `day`. `fuzz`, a number in [0, 1)
  // drawn for this answer, spreads intervals of three days and more over a
  // small range around them, so that entries mastered together do not all
  // come back together; without it the intervals are the exact ones. A day
  // before the card's last answer (a clock set back) counts as that day.
  FsrsAnswer Answer(const CardState& card, Rating rating, LearningDay day,
                    std::optional<double> fuzz = std::nullopt) const;

  // The probability of recall after `elapsedDays` at `stability`.
  double Retrievability(double elapsedDays, double stability) const;
  const FsrsParameters& Parameters() const { return m_p; }

 private:
  struct Memory {
    double stability;
    double difficulty;
  };
  Memory NextMemory(const CardState& card, int32_t elapsedDays, double retrievability, Rating rating) const;
  double InitialDifficulty(Rating rating) const;
  double NextDifficulty(double difficulty, Rating rating) const;
  int32_t Interval(double stability, int32_t elapsedDays, std::optional<double> fuzz) const;

  FsrsParameters m_p;
  double m_decay;
  double m_factor;
  double m_intervalModifier;
};

}  // namespace velmarind
