#pragma once
// The board: tile indexes by column and row, both 0..9, column fastest.
// The grid sits in columns 1..GridCols and rows 1..GridRows; every other
// cell is the ring of zeros that lets a neighbour test read "no tile"
// without a range test of its own.

#include <array>
#include <cstdint>

#include "RunTimeError.h"

namespace tilvero {

class Board {
 public:
  static constexpr int32_t kLowest = 0;
  static constexpr int32_t kHighest = 9;
  static constexpr int32_t kSide = kHighest - kLowest + 1;

  int16_t& operator()(int32_t col, int32_t row) { return cells_[Offset(col, row)]; }
  int16_t operator()(int32_t col, int32_t row) const { return cells_[Offset(col, row)]; }

  // Storage order, for tests that look at the raw layout.
  const std::array<int16_t, kSide * kSide>& Cells() const { return cells_; }

 private:
  static int32_t Offset(int32_t col, int32_t row) {
    if (col < kLowest || col > kHighest || row < kLowest || row > kHighest) RaiseSubscriptOutOfRange();
    return (col - kLowest) + kSide * (row - kLowest);
  }

  std::array<int16_t, kSide * kSide> cells_{};
};

}  // namespace tilvero
