// The push rule on a 4 × 4 grid, from the board as start-up leaves it
// (row 1 holding 0 1 2 3, row 2 4 5 6 7, and so on) after a few clicks
// that put the hole in a corner, on an edge or in the middle.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseName.h"
#include "FakeWindow.h"

namespace tilvero::testing {
namespace {

struct StartedFourByFour : StartedPuzzle {
  StartedFourByFour() : StartedPuzzle(4, 4, 1280, 1024) {}
};

void FinishSlide(Puzzle& puzzle) {
  while (puzzle.Sliding) puzzle.SlideTick();
}

void ClickAndFinish(Puzzle& puzzle, const std::vector<int16_t>& tiles) {
  for (const int16_t tile : tiles) {
    puzzle.ClickTile(tile);
    FinishSlide(puzzle);
  }
}

struct PushCase {
  const char* name;
  std::vector<int16_t> clicks;  // put the hole at (holeCol, holeRow)
  int32_t holeCol;
  int16_t holeRow;
  PushDirection push;
  int16_t tile;              // the tile that moves, 0 for none
  int32_t fromCol, fromRow;  // where it lay, and where the hole goes
};

class PushFromHole : public ::testing::TestWithParam<PushCase> {};

TEST_P(PushFromHole, MovesTheTileOnTheSideItComesFromAsAClickOnItDoes) {
  const PushCase& c = GetParam();
  StartedFourByFour pushed, clicked;
  ClickAndFinish(pushed.puzzle, c.clicks);
  ClickAndFinish(clicked.puzzle, c.clicks);
  ASSERT_EQ(pushed.puzzle.HoleCol, c.holeCol);
  ASSERT_EQ(pushed.puzzle.HoleRow, c.holeRow);
  const Board before = pushed.puzzle.Board;
  const int32_t movingBefore = pushed.puzzle.MovingTile;
  const int writesBefore = pushed.Window().positionWrites;

  pushed.puzzle.PushTile(c.push);

  if (c.tile == 0) {
    EXPECT_FALSE(pushed.puzzle.Sliding);
    EXPECT_EQ(pushed.puzzle.MovingTile, movingBefore);
    EXPECT_EQ(pushed.puzzle.HoleCol, c.holeCol);
    EXPECT_EQ(pushed.puzzle.HoleRow, c.holeRow);
    EXPECT_EQ(pushed.puzzle.Board.Cells(), before.Cells());
    EXPECT_EQ(pushed.Window().positionWrites, writesBefore);
    return;
  }
  EXPECT_TRUE(pushed.puzzle.Sliding);
  EXPECT_EQ(pushed.puzzle.MovingTile, c.tile);
  EXPECT_EQ(pushed.puzzle.HoleCol, c.fromCol);
  EXPECT_EQ(pushed.puzzle.HoleRow, c.fromRow);
  Board expected = before;
  expected(c.holeCol, c.holeRow) = c.tile;
  expected(c.fromCol, c.fromRow) = 0;
  EXPECT_EQ(pushed.puzzle.Board.Cells(), expected.Cells());

  // Once landed, every tile lies where a click on the same tile puts it.
  clicked.puzzle.ClickTile(c.tile);
  FinishSlide(pushed.puzzle);
  FinishSlide(clicked.puzzle);
  EXPECT_EQ(pushed.puzzle.Board.Cells(), clicked.puzzle.Board.Cells());
  for (int k = 0; k < kTileCount; ++k) {
    EXPECT_EQ(pushed.Window().tiles[k].left, clicked.Window().tiles[k].left) << "tile " << k;
    EXPECT_EQ(pushed.Window().tiles[k].top, clicked.Window().tiles[k].top) << "tile " << k;
  }
}

using enum PushDirection;
const std::vector<int16_t> kToTopLeft{};
const std::vector<int16_t> kToBottomRight{1, 2, 3, 7, 11, 15};
const std::vector<int16_t> kToRightEdge{1, 2, 3, 7};
const std::vector<int16_t> kToMiddle{1, 5, 9};

const PushCase kPushes[] = {
    {"TopLeftCornerLeft", kToTopLeft, 1, 1, Left, 1, 2, 1},
    {"TopLeftCornerRight", kToTopLeft, 1, 1, Right, 0, 0, 0},
    {"TopLeftCornerUp", kToTopLeft, 1, 1, Up, 4, 1, 2},
    {"TopLeftCornerDown", kToTopLeft, 1, 1, Down, 0, 0, 0},
    {"BottomRightCornerLeft", kToBottomRight, 4, 4, Left, 0, 0, 0},
    {"BottomRightCornerRight", kToBottomRight, 4, 4, Right, 14, 3, 4},
    {"BottomRightCornerUp", kToBottomRight, 4, 4, Up, 0, 0, 0},
    {"BottomRightCornerDown", kToBottomRight, 4, 4, Down, 15, 4, 3},
    {"RightEdgeLeft", kToRightEdge, 4, 2, Left, 0, 0, 0},
    {"RightEdgeRight", kToRightEdge, 4, 2, Right, 6, 3, 2},
    {"RightEdgeUp", kToRightEdge, 4, 2, Up, 11, 4, 3},
    {"RightEdgeDown", kToRightEdge, 4, 2, Down, 7, 4, 1},
    {"MiddleLeft", kToMiddle, 2, 3, Left, 10, 3, 3},
    {"MiddleRight", kToMiddle, 2, 3, Right, 8, 1, 3},
    {"MiddleUp", kToMiddle, 2, 3, Up, 13, 2, 4},
    {"MiddleDown", kToMiddle, 2, 3, Down, 9, 2, 2},
};

INSTANTIATE_TEST_SUITE_P(HolePlaces, PushFromHole, ::testing::ValuesIn(kPushes), CaseName());

TEST(PushRule, PushesDuringASlideAreDroppedNotQueued) {
  StartedFourByFour p;
  Puzzle& puzzle = p.puzzle;
  puzzle.PushTile(Left);  // tile 1 slides left; the hole is at (2, 1)
  puzzle.SlideTick();
  const Board board = puzzle.Board;
  const int writes = p.Window().positionWrites;

  for (const PushDirection push : {Left, Right, Up, Down}) puzzle.PushTile(push);

  EXPECT_EQ(puzzle.MovingTile, 1);
  EXPECT_EQ(puzzle.HoleCol, 2);
  EXPECT_EQ(puzzle.HoleRow, 1);
  EXPECT_EQ(puzzle.Board.Cells(), board.Cells());
  EXPECT_EQ(p.Window().positionWrites, writes);
  // The slide finishes as if no key had come, and nothing moves after it.
  FinishSlide(puzzle);
  EXPECT_EQ(p.LeftOf(1), 0);
  EXPECT_EQ(p.TopOf(1), 0);
  EXPECT_EQ(puzzle.Board.Cells(), board.Cells());
}

// While shuffling, a push is dropped during a shuffle move's slide and moves
// its tile between two; the shuffle goes on from where the push left the
// hole.
TEST(PushRule, ShufflingGoesOnAroundAPush) {
  StartedFourByFour p;
  Puzzle& puzzle = p.puzzle;
  puzzle.ToggleShuffle();
  const std::vector<std::string> switched = p.Window().switchLog;
  p.random.Push(0.25);  // code 2: tile 1, right of the hole, slides in
  puzzle.ShuffleTick();
  ASSERT_EQ(puzzle.MovingTile, 1);

  puzzle.PushTile(Up);  // dropped: the shuffle's slide runs
  EXPECT_EQ(puzzle.MovingTile, 1);
  FinishSlide(puzzle);
  puzzle.PushTile(Up);  // tile 5 from below the hole at (2, 1)
  EXPECT_EQ(puzzle.MovingTile, 5);
  EXPECT_EQ(puzzle.HoleCol, 2);
  EXPECT_EQ(puzzle.HoleRow, 2);
  FinishSlide(puzzle);

  EXPECT_TRUE(p.Window().Shuffling());
  EXPECT_EQ(p.Window().switchLog, switched);
  p.random.Push(0.75);  // code 4: the tile below the hole, now 9
  puzzle.ShuffleTick();
  EXPECT_EQ(puzzle.ShuffleDir, 4);
  EXPECT_EQ(puzzle.MovingTile, 9);
  EXPECT_EQ(puzzle.HoleRow, 3);
}

}  // namespace
}  // namespace tilvero::testing
