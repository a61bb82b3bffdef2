// What the Windows program shows once it is up, judged against the X
// screen under Wine as for the Qt program on a bare X server: one borderless
// window 50 twips beyond every edge of the screen, every tile showing the
// screen's pixels under it at one shift common to all tiles, the hole
// top-left showing the window's surface under the two buttons.

#include <gtest/gtest.h>

#include <cstdlib>

#include "CaseName.h"
#include "WinePuzzle.h"

namespace tilvero::wine {
namespace {

struct OpeningCase {
  const char* name;
  int width;
  int height;
  int dpi;
  // Where the window lies and how much larger than the screen it is: 50
  // twips beyond each edge, 100 twips in all, in whole pixels.
  QPoint corner;
  int extra;
  // Pixel p of every tile shows the screen's pixel p + shift, as the Qt
  // program's tiles do at the same density.
  QPoint shift;
  friend void PrintTo(const OpeningCase& c, std::ostream* out) { *out << c.name; }
};

const OpeningCase kOpenings[] = {
    // Every grid of 4..8 by 4..8 divides this screen into whole pixels.
    {"Screen1680x840At96Dpi", 1680, 840, 96, {-3, -3}, 7, {1, 1}},
    // Most grids do not divide this one.
    {"Screen1366x768At96Dpi", 1366, 768, 96, {-3, -3}, 7, {1, 1}},
    // 10 twips per pixel; the tiles in device pixels.
    {"Screen1680x840At144Dpi", 1680, 840, 144, {-5, -5}, 10, {3, 3}},
};

class Opening : public WinePuzzleTest, public ::testing::WithParamInterface<OpeningCase> {};

// How many of `area`'s window pixels differ clearly from the background.
int CoveredPixels(const QImage& shot, const QImage& background, const PuzzleLayout& layout, QRect area) {
  int covered = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb seen = shot.pixel(layout.ToScreen(QPoint(x, y))), drawn = background.pixel(x, y);
      if (std::abs(qRed(seen) - qRed(drawn)) + std::abs(qGreen(seen) - qGreen(drawn)) +
              std::abs(qBlue(seen) - qBlue(drawn)) >
          24) {
        ++covered;
      }
    }
  }
  return covered;
}

TEST_P(Opening, TilesShowTheScreenAtOneShift) {
  const OpeningCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Launch({QSize(c.width, c.height), c.dpi, {}}));

  const xdriver::WindowInfo& w = Window();
  EXPECT_EQ(w.geometry, QRect(c.corner, QSize(c.width + c.extra, c.height + c.extra)))
      << "the window lies at " << w.geometry.x() << "," << w.geometry.y() << " and is " << w.geometry.width() << "x"
      << w.geometry.height();
  EXPECT_EQ(w.borderWidth, 0);
  ASSERT_TRUE(w.motifDecorations.has_value()) << "the window does not ask to go undecorated";
  EXPECT_EQ(*w.motifDecorations, 0u) << "the window asks for decorations";
  // The surface, which the hole shows, starts at the window's corner.
  EXPECT_EQ(Layout().WindowOrigin(), w.geometry.topLeft());

  const auto common = Layout().CommonOffset();
  ASSERT_TRUE(common.has_value()) << "the tiles show the screen at different shifts:" << Layout().DescribeOffsets();
  EXPECT_EQ(*common, c.shift) << "every tile shows the screen at shift (" << common->x() << ", " << common->y() << ")";
  // Every pixel of every tile's picture, not only the stretches the grid was
  // read from.
  EXPECT_EQ(xdriver::TileInCell(OpeningShot(), ScreenPicture(), Layout(), 0), 0) << "the top-left cell is no hole";
  for (int cell = 1; cell < Layout().Cells(); ++cell) {
    const auto check = xdriver::CompareTile(OpeningShot(), ScreenPicture(), Layout(), cell, cell);
    EXPECT_TRUE(check.Exact()) << "tile " << cell << ": " << check.Describe();
  }

  ExpectSurfaceInCell(OpeningShot(), 0, "the hole");
  const QRect shuffle = Layout().ShuffleButton(), exit = Layout().ExitButton();
  for (const QRect button : {shuffle, exit}) {
    EXPECT_GE(CoveredPixels(OpeningShot(), Background(), Layout(), button), button.width() * button.height() / 2)
        << "no button over the background at " << button.x() << "," << button.y() << " " << button.width() << "x"
        << button.height();
  }
  EXPECT_TRUE(OpeningShot().copy(Layout().ToScreen(shuffle)) != OpeningShot().copy(Layout().ToScreen(exit)))
      << "the two buttons look the same";
}

INSTANTIATE_TEST_SUITE_P(Screens, Opening, ::testing::ValuesIn(kOpenings), tilvero::testing::CaseName());

}  // namespace
}  // namespace tilvero::wine
