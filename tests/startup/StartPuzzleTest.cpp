// Start-up on fake screens: the grid draw, the window's size, every tile's
// size, place and the block of the screen it shows, the board's numbering and the idle state.

#include <gtest/gtest.h>

#include "CaseName.h"
#include "FakeWindow.h"

namespace tilvero::testing {
namespace {

// A tile's expected corner in twips, worked out by hand so that the cases do not rest solely on
// the slot formula that the test's loop repeats.
struct TilePlace {
  int tile;
  float left, top;
};

// One start-up case: screen size in pixels, grid sides to be drawn, and the expected window and
// tile sizes in twips at the fake's default of 15 per pixel.
struct Screen {
  const char* name;
  int widthPx, heightPx, cols, rows;
  float windowWidth, windowHeight;
  int32_t tileWidth, tileHeight;
  std::vector<TilePlace> places;
};

class StartupOnScreen : public ::testing::TestWithParam<Screen> {};

// The scripted draws force the grid, so each expected size follows from the screen alone. Exact
// float comparison is sound because all the values are whole numbers small enough for a float to
// hold.
TEST_P(StartupOnScreen, SizesPlacesAndFillsEveryTile) {
  const Screen& s = GetParam();
  StartedPuzzle p(s.cols, s.rows, s.widthPx, s.heightPx);
  const Puzzle& puzzle = p.puzzle;
  const FakeWindow& window = p.platform.window;

  EXPECT_EQ(puzzle.GridCols, s.cols);
  EXPECT_EQ(puzzle.GridRows, s.rows);
  EXPECT_EQ(window.width, s.windowWidth);
  EXPECT_EQ(window.height, s.windowHeight);
  EXPECT_EQ(puzzle.TileWidth, s.tileWidth);
  EXPECT_EQ(puzzle.TileHeight, s.tileHeight);

  for (const TilePlace& t : s.places) {
    const FakeTile& tile = window.tiles.at(t.tile);
    EXPECT_EQ(tile.left, t.left) << "tile " << t.tile;
    EXPECT_EQ(tile.top, t.top) << "tile " << t.tile;
  }
  // Every tile is sized and placed by its slot; all but tile 0 show the
  // block of the screen that lies under the tile itself.
  ASSERT_EQ(window.blocksShown, 63);
  // All 64 tiles are checked, not just those in the grid. The spare ones follow the same slot rule
  // and so fall into rows below it: in a 5 x 4 grid tile 20 has top 4 * 3840 = 15360, the height
  // of the 1024-pixel screen.
  for (int k = 0; k < 64; ++k) {
    const FakeTile& tile = window.tiles[k];
    EXPECT_EQ(tile.width, static_cast<float>(s.tileWidth));
    EXPECT_EQ(tile.height, static_cast<float>(s.tileHeight));
    EXPECT_EQ(tile.left, static_cast<float>((k % s.cols) * s.tileWidth));
    EXPECT_EQ(tile.top, static_cast<float>((k / s.cols) * s.tileHeight));
    EXPECT_EQ(tile.visible, k != 0);
    // Has to stop the test on a mismatch, since the source is dereferenced below.
    ASSERT_EQ(tile.source.has_value(), k != 0) << "tile " << k;
    if (k == 0) continue;
    const PixelRect placed = window.TilePixels(static_cast<int16_t>(k));
    EXPECT_EQ(*tile.source, (std::array<int32_t, 4>{placed.x, placed.y, placed.width, placed.height})) << "tile " << k;
  }
}

// The window is the screen plus 100 twips each way: 1280 * 15 + 100 = 19300. Tile sides drop the
// fraction: 768 * 15 / 7 = 1645.7 gives 1645, so row 6 starts at 9870.
INSTANTIATE_TEST_SUITE_P(
    Examples, StartupOnScreen,
    ::testing::Values(Screen{"Screen1280x1024Grid5x4",
                             1280,
                             1024,
                             5,
                             4,
                             19300,
                             15460,
                             3840,
                             3840,
                             {{1, 3840, 0}, {19, 15360, 11520}, {20, 0, 15360}, {63, 11520, 46080}}},
                      Screen{"Screen1366x768Grid4x7",
                             1366,
                             768,
                             4,
                             7,
                             20590,
                             11620,
                             5122,
                             1645,
                             {{3, 15366, 0}, {27, 15366, 9870}, {28, 0, 11515}}},
                      Screen{"Screen800x600Grid8x8", 800, 600, 8, 8, 12100, 9100, 1500, 1125, {{63, 10500, 7875}}}),
    CaseName());

struct Numbering {
  const char* name;
  int cols, rows;
  std::vector<std::vector<int16_t>> rowsHeld;  // rows 1.. as start-up numbers them
};

class StartupNumbering : public ::testing::TestWithParam<Numbering> {};

TEST_P(StartupNumbering, NumbersTheGridAndLeavesTheRingZero) {
  const Numbering& n = GetParam();
  StartedPuzzle p(n.cols, n.rows, 1280, 1024);
  const Board& board = p.puzzle.Board;
  // Indices 0 to 9 take in the ring around the largest grid, 8 x 8. For smaller grids they also
  // cover the unused cells, which must be zero too.
  for (int r = 0; r <= 9; ++r) {
    for (int c = 0; c <= 9; ++c) {
      const bool inGrid = c >= 1 && c <= n.cols && r >= 1 && r <= n.rows;
      // The table is read only inside the grid, as a ring cell would index it at -1 or past its
      // end. The board takes column first and the table row first: in Grid5x4, cell 3,2 is
      // rowsHeld[1][2], which is 7.
      const int16_t expected = inGrid ? n.rowsHeld[r - 1][c - 1] : 0;
      EXPECT_EQ(board(c, r), expected) << "cell " << c << "," << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Grids, StartupNumbering,
    ::testing::Values(
        Numbering{"Grid4x4", 4, 4, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}}},
        Numbering{"Grid5x4", 5, 4, {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12, 13, 14}, {15, 16, 17, 18, 19}}},
        Numbering{"Grid8x8",
                  8,
                  8,
                  {{0, 1, 2, 3, 4, 5, 6, 7},
                   {8, 9, 10, 11, 12, 13, 14, 15},
                   {16, 17, 18, 19, 20, 21, 22, 23},
                   {24, 25, 26, 27, 28, 29, 30, 31},
                   {32, 33, 34, 35, 36, 37, 38, 39},
                   {40, 41, 42, 43, 44, 45, 46, 47},
                   {48, 49, 50, 51, 52, 53, 54, 55},
                   {56, 57, 58, 59, 60, 61, 62, 63}}}),
    CaseName());

TEST(Startup, EndsIdleWithTheHoleTopLeftAndTheWindowShownLast) {
  StartedPuzzle p(6, 5, 1920, 1080);
  const Puzzle& puzzle = p.puzzle;
  EXPECT_FALSE(puzzle.Sliding);
  EXPECT_EQ(puzzle.MotionY, 0);
  EXPECT_EQ(puzzle.HoleCol, 1);
  EXPECT_EQ(puzzle.HoleRow, 1);
  EXPECT_EQ(puzzle.StepSize, 400);
  EXPECT_EQ(puzzle.MovingTile, 0);
  EXPECT_EQ(puzzle.ShuffleDir, 0);
  EXPECT_EQ(puzzle.LastShuffleDir, 0);
  EXPECT_EQ(p.platform.window.shown, 1);
  // The platform counts each request for the window, so start-up has to ask once and keep the
  // reference.
  EXPECT_EQ(p.platform.windowUses, 1);
  // Seeded once from the time of day, then two draws: columns, then rows.
  EXPECT_EQ(p.random.seeds, std::vector<float>{43200.25f});
  EXPECT_EQ(p.random.drawn, 2);
}

// Feeds raw draws instead of going through StartedPuzzle, so that the edges between sides can be
// hit. The expected sides match 4 plus the whole part of 5u: 0.1999999 gives 4, 0.2 gives 5.
TEST(Startup, GridSideDrawCoversFourToEight) {
  const struct {
    double u;
    int side;
  } cases[] = {{0.0, 4}, {0.1999999, 4}, {0.2, 5}, {0.4, 6}, {0.6, 7}, {0.8, 8}, {1.0 - 0x1.0p-53, 8}};
  for (const auto& c : cases) {
    // The case's draw comes first and so sets the columns; 0.5 then gives 6 rows. A third draw
    // would throw.
    ScriptedRandom random{c.u, 0.5};
    FakePlatform platform(1280, 1024);
    Puzzle puzzle(random);
    StartPuzzle(puzzle, platform);
    EXPECT_EQ(puzzle.GridCols, c.side) << c.u;
    EXPECT_EQ(puzzle.GridRows, 6);
  }
}

TEST(Startup, ACaptureThatFailsLeavesTilesUnfilledAndStillShows) {
  StartedPuzzle p(5, 4, 1280, 1024, 15, /*captureWorks=*/false);
  // One attempt only: a failed capture is not retried.
  EXPECT_EQ(p.platform.captures, 1);
  EXPECT_EQ(p.platform.window.blocksShown, 0);
  for (const FakeTile& t : p.platform.window.tiles) EXPECT_FALSE(t.source.has_value());
  EXPECT_EQ(p.platform.window.shown, 1);
  // And the game plays.
  p.puzzle.ClickTile(1);
  // Tile 1 starts right beside the hole in the top-left cell, so a click on it is a legal move.
  EXPECT_TRUE(p.puzzle.Sliding);
}

}  // namespace
}  // namespace tilvero::testing
