#include "schedule/fsrs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmarind {

namespace {

constexpr double kMinStability = 0.001;
constexpr double kMaxStability = 36500.0;

// Rounds half up, toward +infinity, as the reference implementation's
// arithmetic does (std::round would take -2.5 to -3).
double RoundHalfUp(double x) {
  const double down = std::floor(x);
  return x - down >= 0.5 ? down + 1 : down;
}

// The reference rounds every stored figure to eight decimals; matching its
// figures means rounding at the same places.
double Round8(double x) { return RoundHalfUp(x * 1e8) / 1e8; }

double Clamp(double value, double low, double high) { return std::min(std::max(value, low), high); }

int32_t ToDays(double wholeNumber) { return static_cast<int32_t>(wholeNumber); }

// Interval fuzz: the wider the interval, the wider (in proportion, the
// narrower) the range it is spread over.
struct FuzzBand {
  double start;
  double end;
  double factor;
};
constexpr FuzzBand kFuzzBands[] = {
    {2.5, 7.0, 0.15},
    {7.0, 20.0, 0.1},
    {20.0, std::numeric_limits<double>::infinity(), 0.05},
};

}  // namespace

Fsrs::Fsrs(const FsrsParameters& parameters) : m_p(parameters) {
  m_decay = -m_p.w[20];
  m_factor = Round8(std::exp(std::log(0.9) / m_decay) - 1.0);
  m_intervalModifier = Round8((std::pow(m_p.desiredRetention, 1.0 / m_decay) - 1.0) / m_factor);
}

double Fsrs::Retrievability(double elapsedDays, double stability) const {
  return Round8(std::pow(1.0 + m_factor * elapsedDays / stability, m_decay));
}

double Fsrs::InitialDifficulty(Rating rating) const {
  const double g = static_cast<double>(rating);
  return Round8(m_p.w[4] - std::exp((g - 1.0) * m_p.w[5]) + 1.0);
}

double Fsrs::NextDifficulty(double difficulty, Rating rating) const {
  const double g = static_cast<double>(rating);
  const double delta = -m_p.w[6] * (g - 3.0);
  const double damped = difficulty + Round8(delta * (10.0 - difficulty) / 9.0);
  // Mean reversion toward the difficulty of a first Easy (unclamped, as
  // the reference has it).
  const double reverted = Round8(m_p.w[7] * InitialDifficulty(Rating::Easy) + (1.0 - m_p.w[7]) * damped);
  return Clamp(reverted, 1.0, 10.0);
}

Fsrs::Memory Fsrs::NextMemory(const CardState& card, int32_t elapsedDays, double r, Rating rating) const {
  const auto& w = m_p.w;
  if (card.phase == CardPhase::New) {
    const size_t g = static_cast<size_t>(rating);
    return {std::max(w[g - 1], 0.1), Clamp(InitialDifficulty(rating), 1.0, 10.0)};
  }
  (void)elapsedDays;  // the long-term scheduler has no same-day formula
  const double s = card.stability;
  const double d = card.difficulty;
  double next;
  if (rating == Rating::Again) {
    const double forgotten = Round8(Clamp(
        w[11] * std::pow(d, -w[12]) * (std::pow(s + 1.0, w[13]) - 1.0) * std::exp((1.0 - r) * w[14]),
        kMinStability, kMaxStability));
    // Never longer after a lapse than before it.
    next = Clamp(Round8(s), kMinStability, forgotten);
  } else {
    const double hardPenalty = rating == Rating::Hard ? w[15] : 1.0;
    const double easyBonus = rating == Rating::Easy ? w[16] : 1.0;
    next = Round8(Clamp(s * (1.0 + std::exp(w[8]) * (11.0 - d) * std::pow(s, -w[9]) *
                                       (std::exp((1.0 - r) * w[10]) - 1.0) * hardPenalty * easyBonus),
                        kMinStability, kMaxStability));
  }
  return {next, NextDifficulty(d, rating)};
}

int32_t Fsrs::Interval(double stability, int32_t elapsedDays, std::optional<double> fuzz) const {
  const double maximum = static_cast<double>(m_p.maximumInterval);
  const double interval = std::min(std::max(1.0, RoundHalfUp(stability * m_intervalModifier)), maximum);
  if (!fuzz || interval < 2.5) return ToDays(interval);
  double delta = 1.0;
  for (const FuzzBand& band : kFuzzBands) delta += band.factor * std::max(std::min(interval, band.end) - band.start, 0.0);
  double low = std::max(2.0, RoundHalfUp(interval - delta));
  const double high = std::min(RoundHalfUp(interval + delta), maximum);
  const double elapsed = static_cast<double>(elapsedDays);
  if (interval > elapsed) low = std::max(low, elapsed + 1.0);
  low = std::min(low, high);
  const double f = Clamp(*fuzz, 0.0, 1.0);
  return ToDays(std::min(std::floor(f * (high - low + 1.0) + low), high));
}

FsrsAnswer Fsrs::Answer(const CardState& card, Rating rating, LearningDay day, std::optional<double> fuzz) const {
  const bool isNew = card.phase == CardPhase::New;
  const int32_t elapsed = isNew ? 0 : std::max(0, day - card.lastReview);
  const double r = isNew ? 1.0 : Retrievability(elapsed, card.stability);

  // The intervals of the four answers are held in order (Again no longer
  // than Hard, each better answer at least a day longer than the one
  // below it), so all four are worked out and the given one taken.
  constexpr Rating kAll[] = {Rating::Again, Rating::Hard, Rating::Good, Rating::Easy};
  Memory memory[4];
  int32_t interval[4];
  for (size_t i = 0; i < 4; ++i) {
    memory[i] = NextMemory(card, elapsed, r, kAll[i]);
    interval[i] = Interval(memory[i].stability, elapsed, fuzz);
  }
  interval[0] = std::min(interval[0], interval[1]);
  interval[1] = std::max(interval[1], interval[0] + 1);
  interval[2] = std::max(interval[2], interval[1] + 1);
  interval[3] = std::max(interval[3], interval[2] + 1);

  const size_t g = static_cast<size_t>(rating) - 1;
  FsrsAnswer answer;
  answer.card = card;
  answer.card.stability = memory[g].stability;
  answer.card.difficulty = memory[g].difficulty;
  answer.card.phase = CardPhase::Review;
  answer.card.lastReview = std::max(day, isNew ? day : card.lastReview);
  answer.card.scheduledDays = interval[g];
  answer.card.due = answer.card.lastReview + interval[g];
  answer.card.reps = card.reps + 1;
  if (rating == Rating::Again && !isNew) answer.card.lapses = card.lapses + 1;
  answer.elapsedDays = elapsed;
  answer.scheduledDays = interval[g];
  return answer;
}

}  // namespace velmarind
