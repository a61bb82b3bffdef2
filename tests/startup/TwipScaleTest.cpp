// Twips to pixels: one whole factor for every DPI, and tiles that meet on
// the screen wherever their edges fall between two pixels.

#include <gtest/gtest.h>

#include <ostream>

#include "CaseName.h"
#include "TwipScale.h"

namespace tilvero {

void PrintTo(const PixelSize& s, std::ostream* out) { *out << s.width << " x " << s.height; }

namespace testing {
namespace {

struct Density {
  const char* name;
  double dpi;
  float twipsPerPixel;
};

class TwipsPerPixel : public ::testing::TestWithParam<Density> {};

TEST_P(TwipsPerPixel, IsTheNearestWholeNumber) {
  const Density& d = GetParam();
  const TwipScale scale(d.dpi, d.dpi);
  EXPECT_EQ(scale.TwipsPerPixelX(), d.twipsPerPixel);
  EXPECT_EQ(scale.TwipsPerPixelY(), d.twipsPerPixel);
}

INSTANTIATE_TEST_SUITE_P(
    Densities, TwipsPerPixel,
    ::testing::Values(Density{"Dpi96At100Percent", 96.0, 15.0f}, Density{"Dpi110Is13_09", 110.0, 13.0f},
                      Density{"Dpi120At125Percent", 120.0, 12.0f}, Density{"Dpi144At150Percent", 144.0, 10.0f},
                      Density{"Dpi168At175PercentIs8_57", 168.0, 9.0f}, Density{"Dpi192At200PercentIs7_5", 192.0, 8.0f},
                      Density{"Dpi288At300Percent", 288.0, 5.0f}, Density{"AbsurdlyDenseIsAtLeast1", 5000.0, 1.0f},
                      Density{"NoDpiKnownIs96", 0.0, 15.0f}),
    CaseName());

struct Grid {
  const char* name;
  int screenPixels;
  int tiles;
  double dpi;
};

class NeighbouringTiles : public ::testing::TestWithParam<Grid> {};

// Neighbouring tiles of a grid, converted one by one: each ends where the
// next begins, or one pixel past it; never short of it.
TEST_P(NeighbouringTiles, MeetWithoutAGap) {
  const Grid& g = GetParam();
  const TwipScale scale(g.dpi, g.dpi);
  const int tileTwips = g.screenPixels * static_cast<int>(scale.TwipsPerPixelX()) / g.tiles;
  for (int k = 0; k + 1 < g.tiles; ++k) {
    const PixelRect tile = scale.TilePixels(k * tileTwips, 0, tileTwips, tileTwips);
    const PixelRect next = scale.TilePixels((k + 1) * tileTwips, 0, tileTwips, tileTwips);
    EXPECT_TRUE(tile.Right() >= next.x && tile.Right() <= next.x + 1)
        << "tile " << k << " ends before " << tile.Right() << ", tile " << k + 1 << " begins at " << next.x;
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, NeighbouringTiles,
                         ::testing::Values(Grid{"Across1366In4Columns", 1366, 4, 96.0},
                                           Grid{"Across1366In7Columns", 1366, 7, 96.0},
                                           Grid{"Across1920In7Columns", 1920, 7, 96.0},
                                           Grid{"Down768In7Rows", 768, 7, 96.0},
                                           Grid{"Down1080In8RowsAt168Dpi", 1080, 8, 168.0},
                                           Grid{"Across2560In7ColumnsAt192Dpi", 2560, 7, 192.0}),
                         CaseName());

// A sliding tile moves 400 twips a step, which is no whole number of
// pixels at most DPIs: its size stays the same all the way.
TEST(TwipScale, ATileKeepsItsSizeWhileItSlides) {
  const TwipScale scale(96, 96);
  const int width = 5122, height = 1645;  // 1366 x 768, 4 x 7
  const PixelSize resting = scale.TilePixels(0, 0, width, height).Size();
  for (int step = 0; step <= 13; ++step) {
    EXPECT_EQ(scale.TilePixels(step * 400, step * 400, width, height).Size(), resting) << "step " << step;
  }
}

}  // namespace
}  // namespace testing
}  // namespace tilvero
