#include "core/random.h"

#include <chrono>

namespace velmarind {
namespace {
uint64_t g_randomState = 0x853c49e6748fea9bULL;
}

void SeedRandom(uint32_t seed) {
  // Spread the 32-bit seed over the state so that nearby seeds differ.
  uint64_t z = static_cast<uint64_t>(seed) + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  g_randomState = z ^ (z >> 31);
}

int32_t NextRandom() {
  g_randomState = g_randomState * kRandomMultiplier + kRandomIncrement;
  return static_cast<int32_t>(g_randomState >> 33);  // 31 bits
}

RandomBackwards::RandomBackwards(uint64_t n) {
  // n steps of x -> a x + c at once: square the step (a, c) -> (a a, (a + 1) c)
  // and apply it for each set bit of n.
  uint64_t mult = 1;
  uint64_t plus = 0;
  uint64_t stepMult = kRandomMultiplier;
  uint64_t stepPlus = kRandomIncrement;
  for (; n != 0; n >>= 1) {
    if ((n & 1) != 0) {
      mult *= stepMult;
      plus = plus * stepMult + stepPlus;
    }
    stepPlus = (stepMult + 1) * stepPlus;
    stepMult *= stepMult;
  }
  g_randomState = g_randomState * mult + plus;
  m_state = g_randomState;
}

uint32_t TickCountMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace velmarind
