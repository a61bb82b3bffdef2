// The move rule on a 4 × 4 grid of 4800 × 3840-twip tiles, from the board
// as start-up leaves it: hole at (1, 1), row 1 holding 0 1 2 3, row 2
// holding 4 5 6 7.

#include <gtest/gtest.h>

#include "CaseName.h"
#include "FakeWindow.h"

namespace tilvero::testing {
namespace {

// 1280 / 4 = 320 and 1024 / 4 = 256 pixels, which at 15 twips a pixel gives the 4800 × 3840 tiles.
struct StartedFourByFour : StartedPuzzle {
  StartedFourByFour() : StartedPuzzle(4, 4, 1280, 1024) {}
};

// Motion is what a tick takes away from the tile's place, so a positive value means left or up and
// a negative one right or down.
struct AcceptedMove {
  const char* name;
  int16_t tile;
  int32_t motionX, motionY;
  int32_t holeCol, holeRow;
  // The target is the top-left corner of the old hole cell, and the slide starts from the corner
  // of the cell the tile leaves.
  int32_t targetLeft, targetTop, slideLeft, slideTop;
};

class MoveRuleAccepts : public ::testing::TestWithParam<AcceptedMove> {};

// No slide tick runs in this test, so whatever it finds changed was changed by the click alone.
TEST_P(MoveRuleAccepts, CommitsBoardHoleAndSlideAtOnce) {
  const AcceptedMove& c = GetParam();
  StartedFourByFour p;
  Puzzle& puzzle = p.puzzle;
  // Kept from before the click, because the click moves the hole and the tile must end up in the
  // old hole cell.
  const int32_t oldCol = puzzle.HoleCol, oldRow = puzzle.HoleRow;

  puzzle.ClickTile(c.tile);

  EXPECT_EQ(puzzle.MovingTile, c.tile);
  EXPECT_EQ(puzzle.MotionX, c.motionX);
  EXPECT_EQ(puzzle.MotionY, c.motionY);
  EXPECT_EQ(puzzle.HoleCol, c.holeCol);
  EXPECT_EQ(puzzle.HoleRow, c.holeRow);
  EXPECT_EQ(puzzle.Board(c.holeCol, c.holeRow), 0);
  EXPECT_EQ(puzzle.Board(oldCol, oldRow), c.tile);
  EXPECT_EQ(puzzle.TargetLeft, c.targetLeft);
  EXPECT_EQ(puzzle.TargetTop, c.targetTop);
  EXPECT_EQ(puzzle.SlideLeft, c.slideLeft);
  EXPECT_EQ(puzzle.SlideTop, c.slideTop);
  // The hidden hole tile jumps to the cell being left; the tile itself
  // has not moved yet.
  EXPECT_EQ(p.LeftOf(0), c.slideLeft);
  EXPECT_EQ(p.TopOf(0), c.slideTop);
  EXPECT_EQ(p.LeftOf(c.tile), c.slideLeft);
  EXPECT_EQ(p.TopOf(c.tile), c.slideTop);
}

// Tile 1 lies at (2, 1), so its slide starts at left 4800 and the hole goes to column 2. Tile 4
// lies at (1, 2), so its slide starts at top 3840 and the hole goes to row 2.
INSTANTIATE_TEST_SUITE_P(FromStart, MoveRuleAccepts,
                         ::testing::Values(AcceptedMove{"RightOfHole", 1, 400, 0, 2, 1, 0, 0, 4800, 0},
                                           AcceptedMove{"BelowHole", 4, 0, 400, 1, 2, 0, 0, 0, 3840}),
                         CaseName());

TEST(MoveRule, MovesTileOneBackFromTheLeft) {
  StartedFourByFour p;
  Puzzle& puzzle = p.puzzle;
  puzzle.ClickTile(1);
  while (puzzle.Sliding) puzzle.SlideTick();

  // The first slide has to be over by now, or this click would be dropped. Tile 1 is at (1, 1) and
  // the hole at (2, 1), so the same tile goes back to the right.
  puzzle.ClickTile(1);

  // Taking away -400 adds 400 a tick, which carries the tile from 0 towards 4800.
  EXPECT_EQ(puzzle.MotionX, -400);
  EXPECT_EQ(puzzle.MotionY, 0);
  EXPECT_EQ(puzzle.Board(1, 1), 0);
  EXPECT_EQ(puzzle.Board(2, 1), 1);
  EXPECT_EQ(puzzle.HoleCol, 1);
  EXPECT_EQ(puzzle.TargetLeft, 4800);
  EXPECT_EQ(puzzle.TargetTop, 0);
  EXPECT_EQ(puzzle.SlideLeft, 0);
  EXPECT_EQ(puzzle.SlideTop, 0);
  EXPECT_EQ(p.LeftOf(0), 0);
  EXPECT_EQ(p.TopOf(0), 0);
}

TEST(MoveRule, UpMovesTheHoleDownAndAboveMovesItUp) {
  StartedFourByFour p;
  Puzzle& puzzle = p.puzzle;
  puzzle.ClickTile(4);  // hole to (1, 2)
  while (puzzle.Sliding) puzzle.SlideTick();

  puzzle.ClickTile(4);  // tile 4 is now above the hole

  EXPECT_EQ(puzzle.MotionX, 0);
  EXPECT_EQ(puzzle.MotionY, -400);
  EXPECT_EQ(puzzle.HoleRow, 1);
  EXPECT_EQ(puzzle.Board(1, 2), 4);
  // Row 2 begins one tile height down, at 3840.
  EXPECT_EQ(puzzle.TargetTop, 3840);
  EXPECT_EQ(puzzle.SlideTop, 0);
}

struct RefusedClick {
  const char* name;
  int16_t index;
  // A refused click still records its index here, except a negative one: -3 leaves the 0 from
  // start-up.
  int32_t movingTileAfter;  // what MovingTile holds afterwards (was 0)
};

class MoveRuleRefuses : public ::testing::TestWithParam<RefusedClick> {};

TEST_P(MoveRuleRefuses, ChangesNothingButMovingTile) {
  const RefusedClick& c = GetParam();
  StartedFourByFour p;
  Puzzle& puzzle = p.puzzle;
  const Board board = puzzle.Board;
  const auto tiles = p.Window().tiles;

  puzzle.ClickTile(c.index);

  EXPECT_EQ(puzzle.MovingTile, c.movingTileAfter);
  EXPECT_FALSE(puzzle.Sliding);
  EXPECT_EQ(puzzle.MotionY, 0);
  EXPECT_EQ(puzzle.HoleCol, 1);
  EXPECT_EQ(puzzle.HoleRow, 1);
  EXPECT_EQ(puzzle.Board.Cells(), board.Cells());
  EXPECT_EQ(p.Window().positionWrites, 0);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(p.Window().tiles[k].left, tiles[k].left) << k;
}

// Tile 5 lies at (2, 2) and tile 2 at (3, 1), neither beside the hole at (1, 1). The 4 × 4 grid
// uses tiles 0 to 15, so 16 and 63 are spare.
INSTANTIATE_TEST_SUITE_P(FromStart, MoveRuleRefuses,
                         ::testing::Values(RefusedClick{"Diagonal", 5, 5}, RefusedClick{"TwoToTheRight", 2, 2},
                                           RefusedClick{"HoleTileIndexZero", 0, 0},
                                           RefusedClick{"SpareTileBelowGrid", 16, 16},
                                           RefusedClick{"LastSpareTile", 63, 63}, RefusedClick{"NegativeIndex", -3, 0}),
                         CaseName());

// Slides tiles so that the hole walks along row 1 to column col, then
// down to row row.
void WalkHoleTo(Puzzle& puzzle, int col, int row) {
  // The slide is run to its end because a click on the next tile would be dropped while this one
  // moves.
  auto slide = [&](int16_t tile) {
    puzzle.ClickTile(tile);
    while (puzzle.Sliding) puzzle.SlideTick();
  };
  // Expects the hole at (1, 1). The board is read anew for each step, and the cell read is always
  // the hole's next neighbour. For (2, 3) the tiles slid are 1, 5 and 9.
  for (int c = 2; c <= col; ++c) slide(puzzle.Board(c, 1));
  for (int r = 2; r <= row; ++r) slide(puzzle.Board(col, r));
}

struct HolePlace {
  const char* name;
  int col, row;
  int acceptedTiles;  // of all 63 clickable tiles
};

class MoveRuleAtHole : public ::testing::TestWithParam<HolePlace> {};

// On an edge the test towards that edge reads the ring of zeros and never
// matches, so only the neighbours inside the grid can move.
TEST_P(MoveRuleAtHole, AcceptsExactlyTheNeighboursInsideTheGrid) {
  const HolePlace& c = GetParam();
  int accepted = 0;
  // An accepted click moves the hole, so each tile is tried on a fresh puzzle. Tile 0 is left out
  // because it is the hole itself.
  for (int16_t tile = 1; tile < 64; ++tile) {
    StartedFourByFour p;
    WalkHoleTo(p.puzzle, c.col, c.row);
    ASSERT_EQ(p.puzzle.HoleCol, c.col);
    ASSERT_EQ(p.puzzle.HoleRow, c.row);
    p.puzzle.ClickTile(tile);
    if (p.puzzle.Sliding) {
      ++accepted;
      // The hole is now where the clicked tile lay, so its distance from the old place shows
      // whether that tile was a direct neighbour. A diagonal one would give 1 + 1 = 2.
      const int dCol = std::abs(p.puzzle.HoleCol - c.col), dRow = std::abs(p.puzzle.HoleRow - c.row);
      EXPECT_EQ(dCol + dRow, 1) << "tile " << tile;
    }
  }
  EXPECT_EQ(accepted, c.acceptedTiles);
}

// A corner has two neighbours inside the grid, an edge cell three and an inner cell four. At (3,
// 1) they are those to the left, to the right and below.
INSTANTIATE_TEST_SUITE_P(HolePlaces, MoveRuleAtHole,
                         ::testing::Values(HolePlace{"TopLeft", 1, 1, 2}, HolePlace{"TopRight", 4, 1, 2},
                                           HolePlace{"BottomRight", 4, 4, 2}, HolePlace{"BottomLeft", 1, 4, 2},
                                           HolePlace{"TopEdge", 3, 1, 3}, HolePlace{"RightEdge", 4, 3, 3},
                                           HolePlace{"Inside", 2, 3, 4}),
                         CaseName());

TEST(MoveRule, ClicksDuringASlideAreDroppedNotQueued) {
  StartedFourByFour p;
  Puzzle& puzzle = p.puzzle;
  puzzle.ClickTile(1);
  puzzle.SlideTick();
  const int writes = p.Window().positionWrites;

  // The hole is at (2, 1) now. These are the moving tile, tile 2 which could move if the puzzle
  // were idle, tile 4 which was beside the old hole, the hole tile and a spare one.
  for (int16_t tile : {int16_t{1}, int16_t{2}, int16_t{4}, int16_t{0}, int16_t{40}}) puzzle.ClickTile(tile);

  // Unlike a refused click on an idle puzzle, a click during a slide does not even record its
  // index. The running slide needs this number to move the right tile.
  EXPECT_EQ(puzzle.MovingTile, 1);
  EXPECT_EQ(puzzle.MotionX, 400);
  EXPECT_EQ(puzzle.HoleCol, 2);
  EXPECT_EQ(p.Window().positionWrites, writes);
  // The slide finishes as if nothing had been clicked.
  while (puzzle.Sliding) puzzle.SlideTick();
  EXPECT_EQ(p.LeftOf(1), 0);
}

}  // namespace
}  // namespace tilvero::testing
