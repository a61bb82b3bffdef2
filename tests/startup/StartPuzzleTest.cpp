// Start-up on fake screens: the grid draw, the window's size, every tile's
// size, place and capture source, the board's numbering and the idle state.

#include <gtest/gtest.h>

#include "CaseName.h"
#include "FakeWindow.h"

namespace tilvero::testing {
namespace {

struct TilePlace {
  int tile;
  float left, top;
  std::array<int32_t, 2> source;  // screen pixels the tile shows from
};

struct Screen {
  const char* name;
  int widthPx, heightPx, cols, rows;
  float formWidth, formHeight;
  int32_t tileWidth, tileHeight, tilePixelWidth, tilePixelHeight;
  std::vector<TilePlace> places;
};

class StartupOnScreen : public ::testing::TestWithParam<Screen> {};

TEST_P(StartupOnScreen, SizesPlacesAndFillsEveryTile) {
  const Screen& s = GetParam();
  StartedPuzzle p(s.cols, s.rows, s.widthPx, s.heightPx);
  const Puzzle& m = p.puzzle;
  const FakeWindow& form = p.platform.window;

  EXPECT_EQ(m.GridCols, s.cols);
  EXPECT_EQ(m.GridRows, s.rows);
  EXPECT_EQ(form.width, s.formWidth);
  EXPECT_EQ(form.height, s.formHeight);
  EXPECT_EQ(m.TileWidth, s.tileWidth);
  EXPECT_EQ(m.TileHeight, s.tileHeight);

  for (const TilePlace& t : s.places) {
    const FakeTile& tile = form.tiles.at(t.tile);
    EXPECT_EQ(tile.left, t.left) << "tile " << t.tile;
    EXPECT_EQ(tile.top, t.top) << "tile " << t.tile;
    ASSERT_TRUE(tile.source.has_value()) << "tile " << t.tile;
    EXPECT_EQ(*tile.source, (std::array<int32_t, 4>{t.source[0], t.source[1], s.tilePixelWidth,
                                                      s.tilePixelHeight}))
        << "tile " << t.tile;
  }
  // Every tile is sized and placed by its slot; all but tile 0 are filled.
  ASSERT_EQ(form.blocksShown, 63);
  for (int k = 0; k < 64; ++k) {
    const FakeTile& tile = form.tiles[k];
    EXPECT_EQ(tile.width, static_cast<float>(s.tileWidth));
    EXPECT_EQ(tile.height, static_cast<float>(s.tileHeight));
    EXPECT_EQ(tile.left, static_cast<float>((k % s.cols) * s.tileWidth));
    EXPECT_EQ(tile.top, static_cast<float>((k / s.cols) * s.tileHeight));
    EXPECT_EQ(tile.visible, k != 0);
    EXPECT_EQ(tile.source.has_value(), k != 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, StartupOnScreen,
    ::testing::Values(
        Screen{"Screen1280x1024Grid5x4", 1280, 1024, 5, 4, 19300, 15460, 3840, 3840, 256, 256,
               {{1, 3840, 0, {256, 0}},
                {19, 15360, 11520, {1024, 768}},
                {20, 0, 15360, {0, 1024}},
                {63, 11520, 46080, {768, 3072}}}},
        Screen{"Screen1366x768Grid4x7", 1366, 768, 4, 7, 20590, 11620, 5122, 1645, 341, 109,
               {{3, 15366, 0, {1023, 0}}, {27, 15366, 9870, {1023, 654}}, {28, 0, 11515, {0, 763}}}},
        Screen{"Screen800x600Grid8x8", 800, 600, 8, 8, 12100, 9100, 1500, 1125, 100, 75,
               {{63, 10500, 7875, {700, 525}}}}),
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
  for (int r = 0; r <= 9; ++r) {
    for (int c = 0; c <= 9; ++c) {
      const bool inGrid = c >= 1 && c <= n.cols && r >= 1 && r <= n.rows;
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
        Numbering{"Grid8x8", 8, 8, {{0, 1, 2, 3, 4, 5, 6, 7},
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
  const Puzzle& m = p.puzzle;
  EXPECT_FALSE(m.Sliding);
  EXPECT_EQ(m.MotionY, 0);
  EXPECT_EQ(m.HoleCol, 1);
  EXPECT_EQ(m.HoleRow, 1);
  EXPECT_EQ(m.StepSize, 400);
  EXPECT_EQ(m.MovingTile, 0);
  EXPECT_EQ(m.ShuffleDir, 0);
  EXPECT_EQ(m.LastShuffleDir, 0);
  EXPECT_EQ(p.platform.window.shown, 1);
  EXPECT_EQ(p.platform.windowUses, 1);
  // Seeded once from the time of day, then two draws: columns, then rows.
  EXPECT_EQ(p.random.seeds, std::vector<float>{43200.25f});
  EXPECT_EQ(p.random.drawn, 2);
}

TEST(Startup, GridSideDrawCoversFourToEight) {
  const struct {
    double u;
    int side;
  } cases[] = {{0.0, 4}, {0.1999999, 4}, {0.2, 5}, {0.4, 6}, {0.6, 7}, {0.8, 8}, {1.0 - 0x1.0p-53, 8}};
  for (const auto& c : cases) {
    ScriptedRandom random{c.u, 0.5};
    FakePlatform platform(1280, 1024);
    Puzzle m(random);
    StartPuzzle(m, platform);
    EXPECT_EQ(m.GridCols, c.side) << c.u;
    EXPECT_EQ(m.GridRows, 6);
  }
}

TEST(Startup, ACaptureThatFailsLeavesTilesUnfilledAndStillShows) {
  StartedPuzzle p(5, 4, 1280, 1024, 15, /*captureWorks=*/false);
  EXPECT_EQ(p.platform.captures, 1);
  EXPECT_EQ(p.platform.window.blocksShown, 0);
  for (const FakeTile& t : p.platform.window.tiles) EXPECT_FALSE(t.source.has_value());
  EXPECT_EQ(p.platform.window.shown, 1);
  // And the game plays.
  p.puzzle.ClickTile(1);
  EXPECT_TRUE(p.puzzle.Sliding);
}

TEST(Startup, NonWholeTwipsPerPixelRoundsTheFactorForTheCapture) {
  // 110 DPI: 1440 / 110 = 13.09 twips per pixel, rounded to 13 for the copy.
  StartedPuzzle p(4, 4, 1920, 1080, 1440.0f / 110.0f);
  EXPECT_EQ(p.puzzle.TileWidth, 25134 / 4);
  EXPECT_EQ(p.platform.window.tiles[1].source->at(2), 6283 / 13);
}

}  // namespace
}  // namespace tilvero::testing
