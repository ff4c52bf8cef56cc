// The value axis of a bar chart: a round step (1, 2 or 5 times a power of
// ten) and the top it reaches, so that the highest bar fits under a few
// ticks.
#pragma once

#include <cstdint>
#include <vector>

namespace velmarind {

struct ValueScale {
  int64_t step = 1;
  int64_t top = 1;  // a whole number of steps, at least the highest value

  // 0, step, 2 step... up to top.
  std::vector<int64_t> Ticks() const;
};

// The scale for bars up to `highest` with at most `maxSteps` steps above
// zero (at least one). Whole numbers only: the chart counts entries.
ValueScale RoundScale(int64_t highest, int32_t maxSteps = 4);

}  // namespace velmarind
