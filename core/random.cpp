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
  g_randomState = g_randomState * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<int32_t>(g_randomState >> 33);  // 31 bits
}

uint32_t TickCountMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace velmarind
