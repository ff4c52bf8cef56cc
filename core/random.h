// The program's one pseudo-random generator. The entry picker and the
// background choice draw from it; start-up and every background choice seed
// it with the millisecond tick count. Deterministic for a given seed.
#pragma once

#include <cstdint>

namespace velmarind {

void SeedRandom(uint32_t seed);
// Next non-negative number, 0 to 2^31 - 1.
int32_t NextRandom();
// Milliseconds from a steady clock (the tick count used as seed).
uint32_t TickCountMs();

}  // namespace velmarind
