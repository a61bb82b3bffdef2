#include "RandomSource.h"

#include <bit>

namespace tilvero {

void SeededRandom::Seed(float secondsSinceMidnight) {
  // The seconds carry fractions, so runs started within one second still differ.
  engine_.seed(std::bit_cast<uint32_t>(secondsSinceMidnight) * 0x9E3779B97F4A7C15ull);
}

double SeededRandom::Draw() {
  // 53 random bits scaled into [0, 1): the largest value is 1 - 2^-53, so
  // floor(n * u) stays below n for every small n.
  return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

}  // namespace tilvero
