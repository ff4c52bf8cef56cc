#include "core/clock.h"

#include <ctime>

namespace velmarind {

namespace {
constexpr int64_t kSecondsPerDay = 86400;

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
}  // namespace

int64_t SystemClock::NowSeconds() const { return static_cast<int64_t>(std::time(nullptr)); }

int32_t SystemClock::UtcOffsetSeconds(int64_t unixSeconds) const {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

// The day ends when the local wall clock reads 4:00, whatever the offset
// did during the night: the wall time is moved back by four hours and its
// date taken. (On a night the clocks change, that day is an hour shorter
// or longer, as the learner lives it.)
LearningDay LearningDayOf(const IClock& clock, int64_t unixSeconds) {
  const int64_t wall = unixSeconds + clock.UtcOffsetSeconds(unixSeconds);
  return static_cast<LearningDay>(FloorDiv(wall - int64_t{kDayEndsAtHour} * 3600, kSecondsPerDay));
}

}  // namespace velmarind
