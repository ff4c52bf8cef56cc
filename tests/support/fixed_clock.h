// A wall clock for tests: the time is whatever the test sets, and the
// local offset follows a rule the test gives: one offset, or a list of
// switches (from this instant on, this offset), as a daylight saving
// change makes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/clock.h"

namespace velmarind::testing {

class FixedClock final : public IClock {
 public:
  explicit FixedClock(int64_t now = 0, int32_t offset = 0) : m_now(now), m_offset(offset) {}

  int64_t NowSeconds() const override { return m_now; }
  int32_t UtcOffsetSeconds(int64_t unixSeconds) const override {
    int32_t offset = m_offset;
    for (const auto& [from, after] : m_switches) {
      if (unixSeconds >= from) offset = after;
    }
    return offset;
  }

  void Set(int64_t now) { m_now = now; }
  void Advance(int64_t seconds) { m_now += seconds; }
  // From the instant `from` on (Unix seconds), the offset is `offset`.
  // Switches are taken in the order given; the last that applies wins.
  void SwitchOffsetAt(int64_t from, int32_t offset) { m_switches.emplace_back(from, offset); }

 private:
  int64_t m_now;
  int32_t m_offset;
  std::vector<std::pair<int64_t, int32_t>> m_switches;
};

}  // namespace velmarind::testing
