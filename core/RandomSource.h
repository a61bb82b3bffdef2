#pragma once
// The program's one random sequence: seeded once at start-up from the time
// of day, then one uniform draw in [0, 1) per call.

#include <cstdint>
#include <random>

namespace tilvero {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void Seed(float secondsSinceMidnight) = 0;
  virtual double Draw() = 0;
};

// The generator the program ships with.
class SeededRandom final : public RandomSource {
 public:
  void Seed(float secondsSinceMidnight) override;
  double Draw() override;

 private:
  std::mt19937_64 engine_;
};

}  // namespace tilvero
