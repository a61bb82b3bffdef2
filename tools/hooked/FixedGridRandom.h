#pragma once
// The test builds' fixed grid: TILVERO_TEST_GRID=CxR makes start-up draw a
// grid of C columns and R rows instead of a random one; every later draw
// is the usual sequence's. Plain C++, for the test builds on every
// platform.

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "RandomSource.h"
#include "StartPuzzle.h"

namespace tilvero::hooked {

// Plays two fixed draws that give the wanted grid, then the usual sequence.
class FixedGridRandom final : public RandomSource {
 public:
  FixedGridRandom(int cols, int rows) : fixed_{DrawForGridSide(cols), DrawForGridSide(rows)} {}
  void Seed(float seconds) override { seeded_.Seed(seconds); }
  double Draw() override { return next_ < 2 ? fixed_[next_++] : seeded_.Draw(); }

 private:
  double fixed_[2];
  int next_ = 0;
  SeededRandom seeded_;
};

inline std::optional<FixedGridRandom> GridFromEnvironment() {
  const char* grid = std::getenv("TILVERO_TEST_GRID");
  int cols = 0, rows = 0;
  if (grid == nullptr || std::sscanf(grid, "%dx%d", &cols, &rows) != 2) return std::nullopt;
  const auto drawable = [](int side) { return side >= kSmallestGridSide && side <= kLargestGridSide; };
  if (!drawable(cols) || !drawable(rows)) return std::nullopt;
  return FixedGridRandom(cols, rows);
}

}  // namespace tilvero::hooked
