/*
 * Checks the board's 10 x 10 storage: its cell order, its zero start, and error 9 for subscripts
 * outside 0 to 9.
 */
#include <gtest/gtest.h>

#include "Board.h"
#include "RunTimeError.h"

namespace tilvero {
namespace {

TEST(Board, StoresColumnsFastest) {
  Board b;
  b(3, 0) = 1;
  b(0, 2) = 2;
  b(9, 9) = 3;
  // The index is the first subscript plus ten times the second: (0, 2) gives 20, (9, 9) gives 99.
  EXPECT_EQ(b.Cells()[3], 1);
  EXPECT_EQ(b.Cells()[20], 2);
  EXPECT_EQ(b.Cells()[99], 3);
}

TEST(Board, EveryCellStartsAtZero) {
  const Board b;
  for (int16_t cell : b.Cells()) EXPECT_EQ(cell, 0);
}

TEST(Board, SubscriptsOutside0To9RaiseSubscriptOutOfRange) {
  Board b;
  const int bad[][2] = {{-1, 0}, {0, -1}, {10, 5}, {5, 10}, {10, 10}, {-32768, 0}};
  for (const auto& cell : bad) {
    try {
      b(cell[0], cell[1]) = 1;
      ADD_FAILURE() << cell[0] << "," << cell[1] << " was accepted";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.Number(), 9);
    }
  }
}

}  // namespace
}  // namespace tilvero
