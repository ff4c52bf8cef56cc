// The program's one pseudo-random generator. The entry picker and the
// background choice draw from it; start-up and every background choice seed
// it with the millisecond tick count. Deterministic for a given seed.
#pragma once

#include <cstdint>

namespace velmarind {

void SeedRandom(uint32_t seed);
// Next non-negative number, 0 to 2^31 - 1.
int32_t NextRandom();
// The generator's step, x -> kRandomMultiplier x + kRandomIncrement mod 2^64.
constexpr uint64_t kRandomMultiplier = 6364136223846793005ULL;
constexpr uint64_t kRandomIncrement = 1442695040888963407ULL;
// The inverse of an odd number modulo 2^64.
constexpr uint64_t InverseModTwoTo64(uint64_t a) {
  uint64_t x = a;  // right in the lowest 3 bits for any odd a
  for (int i = 0; i < 5; ++i) x *= 2 - a * x;  // each step doubles the right bits
  return x;
}
constexpr uint64_t kRandomInverseMultiplier = InverseModTwoTo64(kRandomMultiplier);
static_assert(kRandomMultiplier * kRandomInverseMultiplier == 1);

// The draws of the generator read last to first, so that a long run of
// draws can be replayed backwards without being stored. Making one moves
// the generator on by n draws at once, where n calls of NextRandom would
// leave it; Previous() then gives what those calls would have returned,
// the last first (n times).
class RandomBackwards {
 public:
  explicit RandomBackwards(uint64_t n);
  int32_t Previous() noexcept {
    const int32_t value = static_cast<int32_t>(m_state >> 33);
    m_state = (m_state - kRandomIncrement) * kRandomInverseMultiplier;
    return value;
  }

 private:
  uint64_t m_state;
};

// Milliseconds from a steady clock (the tick count used as seed).
uint32_t TickCountMs();

}  // namespace velmarind
