#include "core/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "support/fixed_clock.h"
#include "support/test_support.h"

namespace velmarind {
namespace {

using testing::FixedClock;
using namespace std::chrono;

// Unix seconds of a UTC date and time.
int64_t Utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  const sys_days date{year{y} / month{m} / day{d}};
  return date.time_since_epoch().count() * 86400 + hh * 3600 + mm * 60 + ss;
}

// The day number of a calendar date.
LearningDay Date(int y, unsigned m, unsigned d) {
  return static_cast<LearningDay>(sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count());
}

// Central European time: the clocks go from 2:00 to 3:00 on 2027-03-28
// (01:00 UTC), and from 3:00 back to 2:00 on 2027-10-31 (01:00 UTC).
FixedClock Berlin() {
  FixedClock clock(0, 3600);
  clock.SwitchOffsetAt(Utc(2027, 3, 28, 1), 7200);
  clock.SwitchOffsetAt(Utc(2027, 10, 31, 1), 3600);
  return clock;
}

// Each moment's learning day, in Beijing time (+8, no daylight saving) and
// in Berlin time through both changes of the clocks: the day ends when the
// local clock reads 4:00, not at midnight, whatever the offset did that
// night.
TEST(LearningDay, EndsAtFourOnTheLocalClockThroughDaylightSavingChanges) {
  const FixedClock beijing(0, 8 * 3600);
  const FixedClock berlin = Berlin();
  struct Case {
    const char* what;
    const FixedClock& clock;
    int64_t at;
    LearningDay day;
  } const cases[] = {
      {"03:59:59 local belongs to the evening before", beijing, Utc(2027, 1, 3, 19, 59, 59), Date(2027, 1, 3)},
      {"04:00:00 local starts the day", beijing, Utc(2027, 1, 3, 20, 0, 0), Date(2027, 1, 4)},
      {"23:59:59 local", beijing, Utc(2027, 1, 4, 15, 59, 59), Date(2027, 1, 4)},
      {"midnight local still belongs to the day before", beijing, Utc(2027, 1, 4, 16, 0, 0), Date(2027, 1, 4)},
      {"01:00 local too", beijing, Utc(2027, 1, 4, 17, 0, 0), Date(2027, 1, 4)},
      {"noon local", beijing, Utc(2027, 1, 4, 4, 0, 0), Date(2027, 1, 4)},
      {"the UTC date is not the local one", beijing, Utc(2027, 1, 4, 22, 0, 0), Date(2027, 1, 5)},
      // Spring forward: the night is an hour shorter.
      {"01:59:59 CET, before the switch", berlin, Utc(2027, 3, 28, 0, 59, 59), Date(2027, 3, 27)},
      {"03:00 CEST, just after the switch", berlin, Utc(2027, 3, 28, 1, 0, 0), Date(2027, 3, 27)},
      {"03:59:59 CEST", berlin, Utc(2027, 3, 28, 1, 59, 59), Date(2027, 3, 27)},
      {"04:00 CEST starts the day, an hour earlier in UTC", berlin, Utc(2027, 3, 28, 2, 0, 0), Date(2027, 3, 28)},
      {"03:59:59 CEST the day after", berlin, Utc(2027, 3, 29, 1, 59, 59), Date(2027, 3, 28)},
      {"04:00 CEST the day after", berlin, Utc(2027, 3, 29, 2, 0, 0), Date(2027, 3, 29)},
      // Fall back: the night is an hour longer; the repeated hour stays in the evening.
      {"02:30 CEST, the first time", berlin, Utc(2027, 10, 31, 0, 30), Date(2027, 10, 30)},
      {"02:30 CET, the second time", berlin, Utc(2027, 10, 31, 1, 30), Date(2027, 10, 30)},
      {"03:59:59 CET", berlin, Utc(2027, 10, 31, 2, 59, 59), Date(2027, 10, 30)},
      {"04:00 CET starts the day, an hour later in UTC", berlin, Utc(2027, 10, 31, 3, 0, 0), Date(2027, 10, 31)},
      {"03:59:59 CEST the day before", berlin, Utc(2027, 10, 30, 1, 59, 59), Date(2027, 10, 29)},
      {"04:00 CEST the day before", berlin, Utc(2027, 10, 30, 2, 0, 0), Date(2027, 10, 30)},
  };
  for (const Case& c : cases) EXPECT_EQ(LearningDayOf(c.clock, c.at), c.day) << c.what;
  // The learning day of March 27 lasts 23 hours, from 03:00 UTC to 02:00 UTC.
  EXPECT_EQ(LearningDayOf(berlin, Utc(2027, 3, 27, 2, 59, 59)), Date(2027, 3, 26));
  EXPECT_EQ(LearningDayOf(berlin, Utc(2027, 3, 27, 3)), Date(2027, 3, 27));
}

// West of Greenwich and before 1970 the division still rounds down.
TEST(LearningDay, NegativeOffsetsAndTimesBefore1970RoundDown) {
  const FixedClock newYork(0, -5 * 3600);
  EXPECT_EQ(LearningDayOf(newYork, Utc(2027, 1, 5, 8, 59, 59)), Date(2027, 1, 4));  // 03:59:59 local
  EXPECT_EQ(LearningDayOf(newYork, Utc(2027, 1, 5, 9, 0, 0)), Date(2027, 1, 5));    // 04:00 local
  const FixedClock utc;
  EXPECT_EQ(LearningDayOf(utc, 0), -1);                  // 1970-01-01 00:00 is the evening of Dec 31
  EXPECT_EQ(LearningDayOf(utc, 4 * 3600), 0);
  EXPECT_EQ(LearningDayOf(utc, Utc(1969, 12, 30, 12)), Date(1969, 12, 30));
  EXPECT_EQ(Date(1969, 12, 30), -2);
}

TEST(LearningDay, TodayReadsTheClocksNow) {
  FixedClock clock(Utc(2027, 1, 4, 3, 59, 59));
  EXPECT_EQ(Today(clock), Date(2027, 1, 3));
  clock.Advance(1);
  EXPECT_EQ(Today(clock), Date(2027, 1, 4));
  clock.Set(Utc(2027, 1, 9, 12));
  EXPECT_EQ(Today(clock), Date(2027, 1, 9));
}

// The machine's clock follows the TZ rules: the same days as the fixed
// Berlin clock above, through both changes.
TEST(SystemClock, FollowsTheTimeZonesDaylightSavingRules) {
  struct TzsetAfter {
    ~TzsetAfter() { ::tzset(); }  // the old zone again for the rest of the run
  } const tzsetAfter;
  const testing::ScopedEnv tz("TZ", "Europe/Berlin");
  ::tzset();
  const SystemClock system;
  EXPECT_EQ(system.UtcOffsetSeconds(Utc(2027, 1, 15, 12)), 3600);
  EXPECT_EQ(system.UtcOffsetSeconds(Utc(2027, 7, 15, 12)), 7200);
  const FixedClock berlin = Berlin();
  for (int64_t at : {Utc(2027, 3, 28, 0, 59, 59), Utc(2027, 3, 28, 1, 59, 59), Utc(2027, 3, 28, 2),
                     Utc(2027, 10, 31, 1, 30), Utc(2027, 10, 31, 2, 59, 59), Utc(2027, 10, 31, 3)}) {
    EXPECT_EQ(system.UtcOffsetSeconds(at), berlin.UtcOffsetSeconds(at)) << at;
    EXPECT_EQ(LearningDayOf(system, at), LearningDayOf(berlin, at)) << at;
  }
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const int64_t now = system.NowSeconds();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 5);
}

}  // namespace
}  // namespace velmarind
