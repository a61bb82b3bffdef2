// The slide, tick by tick: for every travel distance D the tile is shown at
// whole steps of 400 twips from its start while more than a step is left,
// then on its target.

#include <gtest/gtest.h>

#include <vector>

#include "FakeWindow.h"

namespace tilvero::testing {
namespace {

struct Travel {
  int32_t distance;
  std::vector<int32_t> shownAt;  // offsets from the start, one per tick
};

// Offsets shown on each tick until the puzzle is idle again; checks on the
// way that every tick sets exactly the tile's Left and Top.
std::vector<int32_t> RunSlide(StartedPuzzle& p, int tile, bool horizontal, int32_t start) {
  std::vector<int32_t> shown;
  while (p.puzzle.Sliding) {
    const int writes = p.Window().positionWrites;
    p.puzzle.SlideTick();
    EXPECT_EQ(p.Window().positionWrites, writes + 2);
    const int32_t now = horizontal ? p.LeftOf(tile) : p.TopOf(tile);
    shown.push_back(std::abs(now - start));
    if (shown.size() > 100) break;
  }
  return shown;
}

class SlideTravel : public ::testing::TestWithParam<Travel> {};

// Tile 1 lies right of the hole: it travels TileWidth to the left.
TEST_P(SlideTravel, HorizontalTicksAndPositions) {
  const Travel& c = GetParam();
  StartedPuzzle p(4, 4, 4 * c.distance, 1000, 1);
  ASSERT_EQ(p.puzzle.TileWidth, c.distance);
  p.puzzle.ClickTile(1);
  EXPECT_EQ(RunSlide(p, 1, true, c.distance), c.shownAt);
  EXPECT_EQ(p.LeftOf(1), 0);
  EXPECT_EQ(p.TopOf(1), 0);
}

// Tile 4 lies below the hole: it travels TileHeight upwards.
TEST_P(SlideTravel, VerticalTicksAndPositions) {
  const Travel& c = GetParam();
  StartedPuzzle p(4, 4, 1000, 4 * c.distance, 1);
  ASSERT_EQ(p.puzzle.TileHeight, c.distance);
  p.puzzle.ClickTile(4);
  EXPECT_EQ(RunSlide(p, 4, false, c.distance), c.shownAt);
  EXPECT_EQ(p.LeftOf(4), 0);
  EXPECT_EQ(p.TopOf(4), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Distances, SlideTravel,
    ::testing::Values(Travel{300, {300}}, Travel{400, {400}}, Travel{800, {800}}, Travel{801, {400, 801}},
                      Travel{1440, {400, 800, 1440}}, Travel{1920, {400, 800, 1200, 1920}},
                      Travel{2400, {400, 800, 1200, 1600, 2400}}, Travel{2401, {400, 800, 1200, 1600, 2000, 2401}},
                      Travel{2742, {400, 800, 1200, 1600, 2000, 2742}},
                      Travel{3840, {400, 800, 1200, 1600, 2000, 2400, 2800, 3200, 3840}},
                      Travel{4800, {400, 800, 1200, 1600, 2000, 2400, 2800, 3200, 3600, 4000, 4800}}),
    [](const ::testing::TestParamInfo<Travel>& row) {
      return std::string("D").append(std::to_string(row.param.distance));
    });

TEST(Slide, TileLeftOfTheHoleMovesRightAndIsNeverShownAt2000) {
  StartedPuzzle p(4, 4, 4 * 2400, 1000, 1);
  p.puzzle.ClickTile(1);
  while (p.puzzle.Sliding) p.puzzle.SlideTick();
  ASSERT_EQ(p.puzzle.HoleCol, 2);

  p.puzzle.ClickTile(1);  // now left of the hole
  ASSERT_EQ(p.puzzle.MotionX, -400);
  std::vector<int32_t> lefts;
  while (p.puzzle.Sliding) {
    p.puzzle.SlideTick();
    lefts.push_back(p.LeftOf(1));
  }
  EXPECT_EQ(lefts, (std::vector<int32_t>{400, 800, 1200, 1600, 2400}));
}

TEST(Slide, IdleTicksTouchNothing) {
  StartedPuzzle p(5, 4, 1280, 1024);
  const auto tiles = p.Window().tiles;
  const PuzzleState before = p.puzzle;
  for (int i = 0; i < 1000; ++i) p.puzzle.SlideTick();
  EXPECT_EQ(p.Window().positionWrites, 0);
  EXPECT_EQ(p.puzzle.SlideLeft, before.SlideLeft);
  EXPECT_FALSE(p.puzzle.Sliding);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(p.Window().tiles[k].top, tiles[k].top);
}

TEST(Slide, SnapLeavesMotionAndTargetForTheNextMoveAndAClickStartsAtOnce) {
  StartedPuzzle p(4, 4, 1280, 1024);
  Puzzle& puzzle = p.puzzle;
  puzzle.ClickTile(4);
  while (puzzle.Sliding) puzzle.SlideTick();
  // The slide ends; motion, target and moving tile keep their last values.
  EXPECT_EQ(puzzle.MotionY, 400);
  EXPECT_EQ(puzzle.MovingTile, 4);
  EXPECT_EQ(puzzle.TargetTop, 0);

  puzzle.ClickTile(5);  // right of the hole, now at (1, 2)
  EXPECT_TRUE(puzzle.Sliding);
  EXPECT_EQ(puzzle.MovingTile, 5);
}

}  // namespace
}  // namespace tilvero::testing
