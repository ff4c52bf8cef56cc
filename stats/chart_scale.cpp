/*
 * Picks the step and top of a chart's value axis by integer arithmetic, and lists the tick values
 * along it.
 */
#include "stats/chart_scale.h"

#include <algorithm>
#include <limits>

namespace velmarind {

std::vector<int64_t> ValueScale::Ticks() const {
  std::vector<int64_t> ticks;
  for (int64_t value = 0; value <= top; value += step) {
    ticks.push_back(value);
    // Stops before the next addition could pass the top and overflow.
    if (value > top - step) break;
  }
  return ticks;
}

ValueScale RoundScale(int64_t highest, int32_t maxSteps) {
  const int64_t steps = std::max<int32_t>(maxSteps, 1);
  highest = std::max<int64_t>(highest, 1);
  // The smallest round step that covers the highest value in `steps` steps.
  const int64_t least = (highest + steps - 1) / steps;
  for (int64_t power = 1;; power *= 10) {
    for (const int64_t factor : {1, 2, 5}) {
      const int64_t step = factor * power;
      // Highest 23 in 4 steps: least is 6, so the step is 10 and the top 30.
      if (step >= least) return {step, (highest + step - 1) / step * step};
    }
    if (power > std::numeric_limits<int64_t>::max() / 100) return {least, least * steps};
  }
}

}  // namespace velmarind
