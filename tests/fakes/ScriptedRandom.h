#pragma once
// A random source that plays back a script of draws, for tests that choose
// the grid and the shuffle's moves.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "RandomSource.h"

namespace tilvero::testing {

// A random source that hands out the draws it was given, then fails the test.
class ScriptedRandom final : public RandomSource {
 public:
  ScriptedRandom() = default;
  explicit ScriptedRandom(std::initializer_list<double> draws) : draws_(draws) {}
  void Push(double u) { draws_.push_back(u); }
  void Seed(float seconds) override { seeds.push_back(seconds); }
  // Once the script is played, carry on with seeded draws instead of failing.
  void ContinueWithSeed(uint64_t seed) { fallback_.emplace(seed); }
  double Draw() override {
    if (draws_.empty() && fallback_) {
      ++drawn;
      return static_cast<double>((*fallback_)() >> 11) * 0x1.0p-53;
    }
    if (draws_.empty()) throw std::logic_error("the script ran out of draws");
    ++drawn;
    const double u = draws_.front();
    draws_.pop_front();
    return u;
  }
  size_t Left() const { return draws_.size(); }

  std::vector<float> seeds;
  int drawn = 0;

 private:
  std::deque<double> draws_;
  std::optional<std::mt19937_64> fallback_;
};

}  // namespace tilvero::testing
