// The wall clock of the logic: the time now and the local calendar around
// it, behind one small interface so that tests can fix the day and the
// time zone. (The millisecond tick count of the timers stays apart.)
#pragma once

#include <cstdint>

namespace velmarind {

class IClock {
 public:
  virtual ~IClock() = default;
  // Seconds since 1970-01-01 00:00 UTC.
  virtual int64_t NowSeconds() const = 0;
  // The local time's offset from UTC at the given moment, in seconds
  // (daylight saving time included).
  virtual int32_t UtcOffsetSeconds(int64_t unixSeconds) const = 0;
};

// The machine's clock and time zone (time() and localtime_r).
class SystemClock final : public IClock {
 public:
  int64_t NowSeconds() const override;
  int32_t UtcOffsetSeconds(int64_t unixSeconds) const override;
};

// A learner's day: the local calendar date, numbered as days since
// 1970-01-01, of a day that ends at 4:00 local time (a review at 1 a.m.
// belongs to the evening before).
using LearningDay = int32_t;
constexpr int kDayEndsAtHour = 4;
LearningDay LearningDayOf(const IClock& clock, int64_t unixSeconds);
inline LearningDay Today(const IClock& clock) { return LearningDayOf(clock, clock.NowSeconds()); }

}  // namespace velmarind
