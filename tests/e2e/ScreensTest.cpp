// Screens of many sizes and densities: the program takes the screen's DPI
// from the X server (Xft.dpi) and lays everything out in twips, 1440 to the
// inch. On every screen the window overhangs each edge by the same few
// pixels, the grid of tiles is the screen's size with no gap between tiles,
// every tile shows the screen under it at one offset common to all tiles,
// and the puzzle plays. Everything is judged from the screenshots and the
// X server; only the surface items' places come from the program's layout.

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "CaseName.h"
#include "PuzzleFixture.h"
#include "xdriver/TestPicture.h"

namespace tilvero::e2e {
namespace {

struct ScreenCase {
  const char* name;
  int width;
  int height;
  double dpi;
  // Fixed with the test build, for the grids that leave the least room;
  // otherwise the program draws it.
  const char* grid = nullptr;
  friend void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }
};

const ScreenCase kScreens[] = {
    {"Screen800x600", 800, 600, 96},
    {"Screen1366x768", 1366, 768, 96},
    {"Screen1920x1080", 1920, 1080, 96},
    {"Screen2560x1440", 2560, 1440, 96},
    {"Screen3840x2160", 3840, 2160, 96},
    {"Screen1920x1080At120Dpi", 1920, 1080, 120},  // 12 twips per pixel
    {"Screen1920x1080At144Dpi", 1920, 1080, 144},  // 10 twips per pixel
    {"Screen1920x1080At110Dpi", 1920, 1080, 110},  // 13.09... twips per pixel
    // The smallest tiles: the buttons and the label cover most of the cells
    // beside the hole.
    {"Screen800x600Grid8x8", 800, 600, 96, "8x8"},
    {"Screen800x600Grid8x7", 800, 600, 96, "8x7"},
    {"Screen1366x768Grid8x8", 1366, 768, 96, "8x8"},
    // The densities desktops set (Xft.dpi) for 100 % to 200 % on a screen
    // that every grid divides into whole pixels, with the grid drawn and
    // with the smallest tiles.
    {"Screen1680x840At96Dpi", 1680, 840, 96},
    {"Screen1680x840At120Dpi", 1680, 840, 120},
    {"Screen1680x840At144Dpi", 1680, 840, 144},
    {"Screen1680x840At168Dpi", 1680, 840, 168},  // 8.57 twips per pixel: 9
    {"Screen1680x840At192Dpi", 1680, 840, 192},  // 7.5 twips per pixel: 8
    {"Screen1680x840At288Dpi", 1680, 840, 288},
    {"Screen1680x840At96DpiGrid8x8", 1680, 840, 96, "8x8"},
    {"Screen1680x840At120DpiGrid8x8", 1680, 840, 120, "8x8"},
    {"Screen1680x840At144DpiGrid8x8", 1680, 840, 144, "8x8"},
    {"Screen1680x840At168DpiGrid8x8", 1680, 840, 168, "8x8"},
    {"Screen1680x840At192DpiGrid8x8", 1680, 840, 192, "8x8"},
};

// The program with the case's screen, DPI and grid.
LaunchOptions OptionsFor(const ScreenCase& c) {
  LaunchOptions options;
  options.screen = QSize(c.width, c.height);
  options.dpi = c.dpi;
  if (c.grid != nullptr) {
    options.hooked = true;
    options.env = {{"TILVERO_TEST_GRID", c.grid}};
  }
  return options;
}

// "1366x768 96 DPI 4x7", the grid as found; "drawn" when the program drew it.
std::string CaseTitle(const ScreenCase& c, const PuzzleLayout& layout) {
  std::ostringstream out;
  out << c.width << "x" << c.height << " " << c.dpi << " DPI " << layout.Cols() << "x" << layout.Rows()
      << (c.grid == nullptr ? " (drawn)" : "");
  return out.str();
}

int Chroma(QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}); }
bool Close(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}
bool Black(QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) <= 24; }
bool Dark(QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) <= 96; }

// Reading the window's surface from a screenshot.
class SurfaceView : public PuzzleTest {
 protected:
  QRgb At(const QImage& shot, QPoint window) const { return shot.pixel(Layout().ToScreen(window)); }
  bool Visible(QPoint window) const { return Layout().OnScreen().contains(window); }

  // What the window's surface shows at `window`: the background picture
  // where it reaches, elsewhere the plain fill `fill`.
  bool ShowsSurface(const QImage& shot, QPoint window, QRgb fill) {
    const QRgb seen = At(shot, window);
    if (QRect(QPoint(0, 0), Background().size()).contains(window)) {
      return Close(seen, Background().pixel(window), 8);
    }
    return seen == fill;
  }

  // Counts the visible pixels of `area` that show the surface.
  std::pair<int, int> SurfaceCount(const QImage& shot, QRect area, QRgb fill) {
    int visible = 0, surface = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        if (!Visible(QPoint(x, y))) continue;
        ++visible;
        if (ShowsSurface(shot, QPoint(x, y), fill)) ++surface;
      }
    }
    return {visible, surface};
  }

  // The plain fill of the window's surface where the background picture
  // does not reach, read from `area`; 0 when the picture covers all of it.
  QRgb SurfaceFill(const QImage& shot, QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const QPoint p(x, y);
        if (!Visible(p) || QRect(QPoint(0, 0), Background().size()).contains(p)) continue;
        const QRgb fill = At(shot, p);
        EXPECT_LE(Chroma(fill), 8) << "the surface's fill should be a plain grey";
        return fill;
      }
    }
    return 0;
  }
};

class Screens : public SurfaceView, public ::testing::WithParamInterface<ScreenCase> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Launch(OptionsFor(GetParam()))); }

  void WindowCoversTheScreenWithTheOverhang();
  void EveryTileShowsItsBlockOfTheScreen();
  void EveryTileShowsTheScreenAtOneOffset();
  void GridCoversTheScreenWithNoGap();
  void SurfaceItemsSitAtTheirTwips();
  void ClickSlidesATileIntoTheHole();
};

void Screens::WindowCoversTheScreenWithTheOverhang() {
  const QSize screen(GetParam().width, GetParam().height);
  const auto windows = X().WindowsOfProcess(ProgramPid());
  ASSERT_EQ(windows.size(), 1u) << "the program should show exactly one top-level window";
  EXPECT_EQ(windows.front().borderWidth, 0);
  ExpectEvenOverhang(windows.front().geometry, screen);
  // Its surface, where the hole shows the window's picture, starts at its
  // corner.
  EXPECT_EQ(Layout().WindowOrigin(), windows.front().geometry.topLeft());
}

void Screens::EveryTileShowsItsBlockOfTheScreen() {
  ExpectOpeningBoard();
  ExpectSurfaceInCell(OpeningShot(), 0, "the hole");
}

// Read from the screenshot alone: where each pixel of a tile's picture came
// from, against where it shows. Every tile shows the screen shifted by the
// same small amount, as if the screen were only cut, not rearranged,
// whether or not the grid cuts the screen into whole pixels.
void Screens::EveryTileShowsTheScreenAtOneOffset() {
  ExpectOneOffset(Layout(), OpeningShot(), ScreenPicture(), CaseTitle(GetParam(), Layout()));
}

void Screens::GridCoversTheScreenWithNoGap() {
  const PuzzleLayout& layout = Layout();
  const QImage& shot = OpeningShot();
  // Between two neighbours' pictures lie their two frames, the left one
  // over the right one by a pixel at most.
  for (int col = 0; col + 1 < layout.Cols(); ++col) {
    const int gap = layout.InnerRect(col + 1).left() - layout.InnerRect(col).right() - 1;
    EXPECT_GE(gap, 2 * xdriver::kTileBorder - 1) << "between columns " << col << " and " << col + 1;
    EXPECT_LE(gap, 2 * xdriver::kTileBorder) << "between columns " << col << " and " << col + 1;
  }
  for (int row = 0; row + 1 < layout.Rows(); ++row) {
    const int gap =
        layout.InnerRect(layout.CellAt(0, row + 1)).top() - layout.InnerRect(layout.CellAt(0, row)).bottom() - 1;
    EXPECT_GE(gap, 2 * xdriver::kTileBorder - 1) << "between rows " << row << " and " << row + 1;
    EXPECT_LE(gap, 2 * xdriver::kTileBorder) << "between rows " << row << " and " << row + 1;
  }
  // The grid starts at the surface's corner, beyond the screen's, and is
  // the screen's size to within a pixel.
  const QRect firstCell = layout.CellRect(0);
  const QRect lastCell = layout.CellRect(layout.Cells() - 1);
  EXPECT_EQ(firstCell.topLeft(), QPoint(0, 0)) << "the grid does not start at the window's surface's corner";
  const QSize grid(lastCell.right() - firstCell.left() + 1, lastCell.bottom() - firstCell.top() + 1);
  std::cout << "[ grid     ] " << grid.width() << " x " << grid.height() << " px on a " << GetParam().width << " x "
            << GetParam().height << " screen\n";
  EXPECT_LE(std::abs(grid.width() - GetParam().width), 1);
  EXPECT_LE(std::abs(grid.height() - GetParam().height), 1);

  // Right of the grid, the window's surface shows: the background picture
  // where it reaches, elsewhere its plain grey fill.
  const QPoint gridEnd = lastCell.bottomRight() + QPoint(1, 1);  // window pixels
  const QPoint screenEnd = layout.OnScreen().bottomRight();
  const QRect right(QPoint(gridEnd.x(), 0), QPoint(screenEnd.x(), gridEnd.y() - 1));
  ASSERT_FALSE(right.isEmpty());
  const QRgb fill = SurfaceFill(shot, right);
  const auto [visible, surface] = SurfaceCount(shot, right, fill);
  EXPECT_GT(visible, 0);
  EXPECT_GE(surface, visible * 95 / 100) << "right of the grid (window x " << right.left() << ".." << right.right()
                                         << "): only " << surface << " of " << visible
                                         << " pixels show the window's surface";
  // The last pixel of the grid is a tile's border, not the surface.
  const auto [lastVisible, lastSurface] =
      SurfaceCount(shot, QRect(lastCell.right(), lastCell.top() + 4, 1, lastCell.height() - 8), fill);
  if (lastVisible > 0) {
    EXPECT_LT(lastSurface, lastVisible / 2) << "the last column's right border is missing";
  }
}

void Screens::SurfaceItemsSitAtTheirTwips() {
  const PuzzleLayout& layout = Layout();
  const QImage& shot = OpeningShot();
  // The hole's part of the window, where tiles cover nothing.
  const QRect hole(QPoint(0, 0), QPoint(layout.CellRect(1).left() - 1, layout.CellRect(layout.Cols()).top() - 1));
  std::cout << "[ items    ] shuffle button " << layout.ShuffleButton().x() << "," << layout.ShuffleButton().y() << " "
            << layout.ShuffleButton().width() << "x" << layout.ShuffleButton().height() << ", exit button "
            << layout.ExitButton().x() << "," << layout.ExitButton().y() << ", label " << layout.Label().x() << ","
            << layout.Label().y() << " " << layout.Label().width() << "x" << layout.Label().height() << ", outline to "
            << layout.Outline().right() << "\n";

  // The label: black from its first row and column on, the surface just
  // outside them.
  // On a small screen with many rows the tiles below the hole cover it
  // whole; then there is no label to see.
  const QRect label = layout.Label() & hole;
  if (!label.isEmpty()) {
    int edge = 0, black = 0, outside = 0, surface = 0;
    for (int x = label.left() + 2; x <= label.right(); ++x) {
      ++edge;
      if (Black(At(shot, QPoint(x, label.top())))) ++black;
      ++outside;
      if (ShowsSurface(shot, QPoint(x, label.top() - 1), 0)) ++surface;
    }
    for (int y = label.top() + 2; y <= label.bottom(); ++y) {
      ++edge;
      if (Black(At(shot, QPoint(label.left(), y)))) ++black;
      if (Visible(QPoint(label.left() - 1, y))) {
        ++outside;
        if (ShowsSurface(shot, QPoint(label.left() - 1, y), 0)) ++surface;
      }
    }
    EXPECT_GE(black, edge * 9 / 10) << "the label's top row and left column are not black (" << black << " of " << edge
                                    << ")";
    EXPECT_GE(surface, outside * 9 / 10) << "the surface does not show just above and left of the label (" << surface
                                         << " of " << outside << ")";
  }

  // The buttons cover the surface inside their rectangles and only there.
  for (const QRect button : {layout.ShuffleButton(), layout.ExitButton()}) {
    int inside = 0, covered = 0, around = 0, clear = 0;
    for (int y = button.top() + 2; y <= button.bottom() - 2; ++y) {
      for (int x = button.left() + 2; x <= button.right() - 2; ++x) {
        ++inside;
        if (!ShowsSurface(shot, QPoint(x, y), 0)) ++covered;
      }
    }
    const QRect ring = button.adjusted(-1, -1, 1, 1);
    for (int y = ring.top(); y <= ring.bottom(); ++y) {
      for (int x = ring.left(); x <= ring.right(); ++x) {
        const QPoint p(x, y);
        // Beyond the hole's cell the tiles lie around the button.
        if (button.contains(p) || !Visible(p) || !hole.contains(p)) continue;
        ++around;
        if (ShowsSurface(shot, p, 0)) ++clear;
      }
    }
    EXPECT_GE(covered, inside * 9 / 10) << "no button inside " << button.x() << "," << button.y() << " "
                                        << button.width() << "x" << button.height();
    EXPECT_GE(clear, around * 9 / 10) << "the button at " << button.x() << "," << button.y() << " reaches beyond "
                                      << button.width() << "x" << button.height() << " (" << clear << " of " << around
                                      << " pixels around it show the surface)";
  }

  // The outline's right and bottom sides, where the hole leaves them to
  // see; the rest lies off the screen. At high densities with small tiles
  // the tiles beside the hole hide all of it.
  const QRect outline = layout.Outline();
  int outlinePixels = 0, darkPixels = 0;
  for (int i = 0; i <= outline.right(); ++i) {
    for (const QPoint p : {QPoint(outline.right(), i), QPoint(i, outline.bottom())}) {
      if (!Visible(p) || layout.UnderButton(p) || !hole.contains(p)) continue;
      ++outlinePixels;
      if (Dark(At(shot, p))) ++darkPixels;
    }
  }
  const bool outlineInHole = hole.contains(QPoint(outline.right(), 0)) || hole.contains(QPoint(0, outline.bottom()));
  if (outlineInHole) {
    EXPECT_GT(outlinePixels, 20) << "too little of the outline to see";
  }
  EXPECT_EQ(darkPixels, outlinePixels) << "the outline along x = " << outline.right() << " and y = " << outline.bottom()
                                       << " is not all dark";
}

void Screens::ClickSlidesATileIntoTheHole() {
  // The neighbour whose cell has the most surface to see once it is left.
  const int tile = NeighbourLeavingMostSurface();
  ASSERT_NO_FATAL_FAILURE(ClickCell(tile));
  WaitForBoard(xdriver::AfterMove(xdriver::HomeBoard(Layout()), tile), "after clicking tile " + std::to_string(tile));
  ExpectSurfaceInCell(Shot(), tile, "the tile's old cell");
}

// One start-up per screen, looked at from every side.
TEST_P(Screens, OpenCoveringTheScreenAndPlay) {
  {
    SCOPED_TRACE("the window");
    WindowCoversTheScreenWithTheOverhang();
  }
  {
    SCOPED_TRACE("the tiles");
    EveryTileShowsItsBlockOfTheScreen();
  }
  {
    SCOPED_TRACE("the offset");
    EveryTileShowsTheScreenAtOneOffset();
  }
  {
    SCOPED_TRACE("the grid");
    GridCoversTheScreenWithNoGap();
  }
  {
    SCOPED_TRACE("the buttons, the label and the outline");
    SurfaceItemsSitAtTheirTwips();
  }
  {
    SCOPED_TRACE("a move");
    ClickSlidesATileIntoTheHole();
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Screens, ::testing::ValuesIn(kScreens), tilvero::testing::CaseName());

// Where the grid does not cut the screen into whole pixels, a tile's place
// and the block of the screen it shows are rounded apart unless the program
// takes care: the tiles must still all show the screen at one offset. The
// screens the grids divide least well, at 100 % and 125 %, with the grid
// drawn (for every draw) and fixed.
const ScreenCase kAlignment[] = {
    {"Screen1366x768", 1366, 768, 96},
    {"Screen1366x768Grid4x7", 1366, 768, 96, "4x7"},
    {"Screen1366x768Grid7x7", 1366, 768, 96, "7x7"},
    {"Screen1366x768Grid8x8", 1366, 768, 96, "8x8"},
    {"Screen1920x1080", 1920, 1080, 96},
    {"Screen1920x1080Grid4x7", 1920, 1080, 96, "4x7"},
    {"Screen1920x1080Grid7x7", 1920, 1080, 96, "7x7"},
    {"Screen1920x1080Grid8x8", 1920, 1080, 96, "8x8"},
    {"Screen1366x768At120Dpi", 1366, 768, 120},
    {"Screen1366x768At120DpiGrid4x7", 1366, 768, 120, "4x7"},
    {"Screen1366x768At120DpiGrid7x7", 1366, 768, 120, "7x7"},
    {"Screen1366x768At120DpiGrid8x8", 1366, 768, 120, "8x8"},
};

class Alignment : public PuzzleTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(Alignment, EveryTileShowsTheScreenAtOneOffset) {
  ASSERT_NO_FATAL_FAILURE(Launch(OptionsFor(GetParam())));
  if (GetParam().grid != nullptr) {
    const std::string found = std::to_string(Layout().Cols()) + "x" + std::to_string(Layout().Rows());
    ASSERT_EQ(found, GetParam().grid) << "the test build did not take the grid given";
  }
  ExpectOneOffset(Layout(), OpeningShot(), ScreenPicture(), CaseTitle(GetParam(), Layout()));
}

INSTANTIATE_TEST_SUITE_P(Screens, Alignment, ::testing::ValuesIn(kAlignment), tilvero::testing::CaseName());

// The window has 64 tiles; those the grid does not use lie in rows below it.
// With a 4 x 4 grid on a 1366 x 768 screen the grid ends exactly at the
// screen's bottom edge, and the strip of the window's overhang below it
// shows the top of the first row of those spare tiles, not the surface.
class BeyondTheGrid : public SurfaceView {};

TEST_F(BeyondTheGrid, SpareTilesShowInTheStripBelowTheGrid) {
  LaunchOptions options;
  options.screen = QSize(1366, 768);
  options.hooked = true;
  options.env = {{"TILVERO_TEST_GRID", "4x4"}};
  ASSERT_NO_FATAL_FAILURE(Launch(options));
  ASSERT_EQ(Layout().Cols(), 4);
  ASSERT_EQ(Layout().Rows(), 4);
  const QImage& shot = OpeningShot();
  const QPoint gridEnd = Layout().CellRect(Layout().Cells() - 1).bottomRight() + QPoint(1, 1);
  const QRect below(QPoint(0, gridEnd.y()), Layout().OnScreen().bottomRight());
  ASSERT_FALSE(below.isEmpty()) << "the grid reaches the screen's bottom edge";
  const auto [visible, surface] = SurfaceCount(shot, below, SurfaceFill(shot, below));
  EXPECT_LE(surface, visible * 5 / 100) << "below the grid (window y " << below.top() << ".." << below.bottom()
                                        << ", screen y " << Layout().ToScreen(below).top() << ".."
                                        << Layout().ToScreen(below).bottom() << "): " << surface << " of " << visible
                                        << " pixels show the window's surface instead of the spare tiles' top";
}

}  // namespace
}  // namespace tilvero::e2e
