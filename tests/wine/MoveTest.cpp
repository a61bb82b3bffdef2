// Moving tiles with the mouse: a click on a tile beside the hole slides it
// into the hole, and its old cell then shows the window's surface.

#include <gtest/gtest.h>

#include "CaseName.h"
#include "WinePuzzle.h"

namespace tilvero::wine {
namespace {

struct SlideCase {
  const char* name;
  // The clicked tile's cell, by column and row; the hole is at (0, 0).
  int col;
  int row;
  friend void PrintTo(const SlideCase& c, std::ostream* out) { *out << c.name; }
};

const SlideCase kSlides[] = {
    {"TileRightOfTheHole", 1, 0},
    {"TileBelowTheHole", 0, 1},
};

class SlideIntoHole : public WinePuzzleTest, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(SlideIntoHole, ClickSlidesTheTileIntoTheHole) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  const int tile = Layout().CellAt(GetParam().col, GetParam().row);
  ASSERT_NO_FATAL_FAILURE(ClickCell(tile));
  WaitForBoard(xdriver::AfterMove(xdriver::HomeBoard(Layout()), tile), "after clicking tile " + std::to_string(tile));
  ExpectSurfaceInCell(Shot(), tile, "the tile's old cell");
}

INSTANTIATE_TEST_SUITE_P(Moves, SlideIntoHole, ::testing::ValuesIn(kSlides), tilvero::testing::CaseName());

}  // namespace
}  // namespace tilvero::wine
