// The shuffle tick and its switch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseName.h"
#include "FakeWindow.h"

namespace tilvero::testing {
namespace {

void FinishSlide(Puzzle& puzzle) {
  while (puzzle.Sliding) puzzle.SlideTick();
}

void ClickAndFinish(Puzzle& puzzle, int16_t tile) {
  puzzle.ClickTile(tile);
  FinishSlide(puzzle);
}

struct Draw {
  const char* name;
  double u;
  int32_t code;
  int16_t tile;  // the neighbour of the hole at (2, 2) that code names
};

class ShuffleDraw : public ::testing::TestWithParam<Draw> {};

// Hole at (2, 2) of a 4 × 4 grid, moved there by hand so nothing is barred:
// every code reads a tile, and the first draw makes the move.
TEST_P(ShuffleDraw, MapsTheDrawToItsCodeAndNeighbour) {
  const Draw& c = GetParam();
  StartedPuzzle p(4, 4, 1280, 1024);
  ClickAndFinish(p.puzzle, 1);
  ClickAndFinish(p.puzzle, 5);
  ASSERT_EQ(p.puzzle.HoleCol, 2);
  ASSERT_EQ(p.puzzle.HoleRow, 2);
  p.random.Push(c.u);
  const int drawnBefore = p.random.drawn;

  p.puzzle.ShuffleTick();

  EXPECT_EQ(p.random.drawn - drawnBefore, 1);
  EXPECT_EQ(p.puzzle.LastShuffleDir, 0);
  EXPECT_EQ(p.puzzle.ShuffleDir, c.code);
  EXPECT_EQ(p.puzzle.MovingTile, c.tile);
  EXPECT_TRUE(p.puzzle.Sliding);
}

// Around the hole at (2, 2): 4 left, 6 right, 5 above, 9 below.
INSTANTIATE_TEST_SUITE_P(Codes, ShuffleDraw,
                         ::testing::Values(Draw{"Zero", 0.0, 1, 4}, Draw{"BelowAQuarter", 0.2499999, 1, 4},
                                           Draw{"AQuarter", 0.25, 2, 6}, Draw{"AHalf", 0.5, 3, 5},
                                           Draw{"ThreeQuarters", 0.75, 4, 9}, Draw{"JustBelowOne", 0.9999999999, 4, 9},
                                           Draw{"LargestBelowOne", 1.0 - 0x1.0p-53, 4, 9}),
                         CaseName());

struct DrawScript {
  const char* name;
  std::vector<double> draws;
  int32_t code;
  int16_t tile;
};

class FirstShuffleMove : public ::testing::TestWithParam<DrawScript> {};

// From the start the hole is in the top-left corner and nothing is barred:
// codes 1 and 3 read the ring and are drawn again; the move is 2 or 4.
TEST_P(FirstShuffleMove, RedrawsUntilANeighbourIsFound) {
  const DrawScript& c = GetParam();
  StartedPuzzle p(4, 4, 1280, 1024);
  for (double u : c.draws) p.random.Push(u);

  p.puzzle.ShuffleTick();

  EXPECT_EQ(p.random.Left(), 0u);
  EXPECT_EQ(p.puzzle.ShuffleDir, c.code);
  EXPECT_EQ(p.puzzle.MovingTile, c.tile);
  EXPECT_TRUE(p.puzzle.Sliding);
}

INSTANTIATE_TEST_SUITE_P(FromStart, FirstShuffleMove,
                         ::testing::Values(DrawScript{"RightAtOnce", {0.3}, 2, 1},
                                           DrawScript{"DownAtOnce", {0.8}, 4, 4},
                                           DrawScript{"LeftThenAboveThenRight", {0.1, 0.6, 0.4}, 2, 1},
                                           DrawScript{"AboveThenDown", {0.74, 0.76}, 4, 4}),
                         CaseName());

// A code-1 shuffle move has just brought the hole into the top-left corner:
// code 2 is barred and 1 and 3 read the ring, so only code 4 ends the tick.
TEST(Shuffle, AfterCodeOneIntoTheCornerOnlyDownFits) {
  StartedPuzzle p(4, 4, 1280, 1024);
  ClickAndFinish(p.puzzle, 1);  // hole to (2, 1) by hand
  p.random.Push(0.0);           // code 1: tile 1 slides right, hole back to (1, 1)
  p.puzzle.ShuffleTick();
  FinishSlide(p.puzzle);
  ASSERT_EQ(p.puzzle.HoleCol, 1);
  ASSERT_EQ(p.puzzle.ShuffleDir, 1);

  for (double u : {0.3, 0.0, 0.6, 0.49, 0.9}) p.random.Push(u);
  p.puzzle.ShuffleTick();

  EXPECT_EQ(p.random.Left(), 0u);
  EXPECT_EQ(p.puzzle.LastShuffleDir, 1);
  EXPECT_EQ(p.puzzle.ShuffleDir, 4);
  EXPECT_EQ(p.puzzle.MovingTile, 4);
  EXPECT_EQ(p.puzzle.HoleRow, 2);
}

TEST(Shuffle, ATickDuringASlideDrawsNothingAndChangesNothing) {
  StartedPuzzle p(5, 4, 1280, 1024);
  p.random.Push(0.3);
  p.puzzle.ShuffleTick();
  ASSERT_TRUE(p.puzzle.Sliding);
  const PuzzleState before = p.puzzle;
  const int drawnBefore = p.random.drawn;

  p.puzzle.ShuffleTick();  // the script is empty: a draw would fail the test

  EXPECT_EQ(p.random.drawn, drawnBefore);
  EXPECT_EQ(p.puzzle.ShuffleDir, before.ShuffleDir);
  EXPECT_EQ(p.puzzle.LastShuffleDir, before.LastShuffleDir);
  EXPECT_EQ(p.puzzle.MovingTile, before.MovingTile);
  EXPECT_EQ(p.puzzle.HoleCol, before.HoleCol);
  EXPECT_EQ(p.puzzle.HoleRow, before.HoleRow);
  EXPECT_EQ(p.puzzle.Board.Cells(), before.Board.Cells());
}

TEST(Shuffle, TheSwitchFlipsTheTimerThenTheCaption) {
  StartedPuzzle p(4, 4, 1280, 1024);
  EXPECT_EQ(p.Window().caption, "Вперед!");
  EXPECT_FALSE(p.Window().shuffling);
  for (int i = 0; i < 3; ++i) p.puzzle.ToggleShuffle();
  EXPECT_EQ(p.Window().switchLog, (std::vector<std::string>{"Shuffling=on", "Caption=Стоп", "Shuffling=off",
                                                            "Caption=Вперед", "Shuffling=on", "Caption=Стоп"}));
}

// The switch keeps its state in the window's control, not in the puzzle.
TEST(Shuffle, TheSwitchReadsItsStateFromTheControl) {
  StartedPuzzle p(4, 4, 1280, 1024);
  p.Window().shuffling = true;
  p.puzzle.ToggleShuffle();
  EXPECT_FALSE(p.Window().shuffling);
  EXPECT_EQ(p.Window().caption, "Вперед");
}

}  // namespace
}  // namespace tilvero::testing
