// What the program shows once it is up: one borderless window over the
// whole screen, the screen cut into tiles, and the hole in the top-left
// cell showing the window's surface.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "CaseName.h"
#include "PuzzleFixture.h"

namespace tilvero::e2e {
namespace {

using xdriver::PuzzleLayout;

// The two sizes differ in shape, 1.25 and about 1.78 times as wide as high, so the checks don't
// rest on a single aspect ratio.
const ScreenSize kScreens[] = {
    {"Screen1280x1024", 1280, 1024},
    {"Screen1366x768", 1366, 768},
};

class Opening : public PuzzleTest, public ::testing::WithParamInterface<ScreenSize> {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can use the layout and
  // the opening shot without checking the launch again.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Launch(QSize(GetParam().width, GetParam().height))); }
};

// Takes a point in window coordinates and reads it from a shot in screen coordinates. The window
// overhangs the screen, so callers must keep to points that are on it; QImage has no valid pixel
// outside its bounds.
QRgb PixelAt(const QImage& shot, const PuzzleLayout& layout, QPoint window) {
  return shot.pixel(layout.ToScreen(window));
}

// The weights add up to 1000, so a grey (v, v, v) gives v itself and the result stays within
// 0..255.
int Luminance(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }
// Zero for a pure grey, growing with the tint: (200, 190, 180) gives 20.
int Chroma(QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}); }
// Bounds the brightest channel, not the luminance: pure blue has a luminance of only 29 but is not
// dark.
bool Dark(QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) <= 96; }
bool Black(QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) <= 24; }
// Green must lead both other channels as well as be bright, which rules out white and grey: (40,
// 120, 40) passes, (100, 150, 100) leads by only 50 and fails.
bool Green(QRgb c) { return qGreen(c) >= 96 && qGreen(c) - qRed(c) >= 64 && qGreen(c) - qBlue(c) >= 64; }

TEST_P(Opening, WindowIsBorderlessAndOverhangsTheScreen) {
  const auto windows = X().WindowsOfProcess(Program().Pid());
  // Fatal, because front() on an empty list is undefined.
  ASSERT_EQ(windows.size(), 1u) << "the program should show exactly one top-level window";
  const xdriver::WindowInfo& w = windows.front();

  ExpectEvenOverhang(w.geometry, QSize(GetParam().width, GetParam().height));
  EXPECT_EQ(w.borderWidth, 0);
  // A missing hint and a hint of 0 are different things: only the second asks for no decorations.
  // Fatal, as the value is dereferenced next.
  ASSERT_TRUE(w.motifDecorations.has_value()) << "the window does not ask to go undecorated";
  EXPECT_EQ(*w.motifDecorations, 0u) << "the window asks for decorations";
  EXPECT_EQ(w.pid, Program().Pid());
  ASSERT_TRUE(w.name || w.netName) << "the window has no title";
  if (w.name) {
    EXPECT_EQ(*w.name, "Form1");
  }
  if (w.netName) {
    EXPECT_EQ(*w.netName, "Form1");
  }
}

TEST_P(Opening, EveryTileShowsTheScreenBlockOfItsCell) { ExpectOpeningBoard(); }

TEST_P(Opening, EveryTileHasASunkenBorder) {
  const PuzzleLayout& layout = Layout();
  const QImage& shot = OpeningShot();
  const QRect onScreen = layout.OnScreen();
  for (int cell = 1; cell < layout.Cells(); ++cell) {
    const QRect r = layout.CellRect(cell);
    // Compare the second line in from each edge (neighbours may cover the
    // first): top and left against bottom and right, corners left out.
    const int top = r.top() + 1, left = r.left() + 1, bottom = r.bottom() - 1, right = r.right() - 1;
    long darkSide = 0, lightSide = 0;
    int darkCount = 0, lightCount = 0, ring = 0, grey = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        const QPoint p(x, y);
        // What is left is the tile's frame: the picture inside is skipped, and so is any part of
        // an edge tile that lies off the screen.
        if (!onScreen.contains(p) || layout.InnerRect(cell).contains(p)) continue;
        const QRgb c = PixelAt(shot, layout, p);
        ++ring;
        if (Chroma(c) <= 24) ++grey;
        // The strict comparisons drop the corners, where both sides meet. For a cell spanning
        // 0..99 each way, (1, 1) counts for neither side and (2, 1) for the top.
        const bool alongTopOrLeft = ((y == top && x > left && x < right) || (x == left && y > top && y < bottom));
        const bool alongBottomOrRight =
            ((y == bottom && x > left && x < right) || (x == right && y > top && y < bottom));
        if (alongTopOrLeft) {
          darkSide += Luminance(c);
          ++darkCount;
        } else if (alongBottomOrRight) {
          lightSide += Luminance(c);
          ++lightCount;
        }
      }
    }
    // Both counts are divisors below.
    ASSERT_GT(darkCount, 0);
    ASSERT_GT(lightCount, 0);
    EXPECT_GE(grey, ring * 9 / 10) << "tile " << cell << ": its border is not a grey panel (" << grey << " of " << ring
                                   << " pixels grey)";
    // Means are compared, not sums, since clipping at the screen's edge can leave the two sides
    // with different numbers of pixels.
    EXPECT_LT(darkSide / darkCount, lightSide / lightCount)
        << "tile " << cell << ": the top and left of its border should be darker than the "
        << "bottom and right";
  }
}

TEST_P(Opening, HoleShowsTheSurfaceOutlineLabelAndButtons) {
  const PuzzleLayout& layout = Layout();
  const QImage& shot = OpeningShot();
  ASSERT_NO_FATAL_FAILURE(ExpectSurfaceInCell(shot, 0, "the hole"));

  // The outline's right and bottom sides; the rest lies off the screen.
  const QRect outline = layout.Outline();
  int outlinePixels = 0, darkPixels = 0;
  // One index walks both sides, as y down the right one and as x along the bottom one.
  for (int i = 0; i <= outline.right(); ++i) {
    for (const QPoint p : {QPoint(outline.right(), i), QPoint(i, outline.bottom())}) {
      if (!layout.OnScreen().contains(p)) continue;
      ++outlinePixels;
      if (Dark(PixelAt(shot, layout, p))) ++darkPixels;
    }
  }
  // Keeps the next check from passing on 0 == 0 if no outline point were on the screen.
  EXPECT_GT(outlinePixels, 100);
  EXPECT_EQ(darkPixels, outlinePixels) << "the outline along x = " << outline.right() << " and y = " << outline.bottom()
                                       << " is not all dark";

  // The label's part inside the hole: black with green writing.
  const QRect label = layout.Label() & layout.CellRect(0).adjusted(0, 0, -2, -2);
  int labelPixels = 0, black = 0, green = 0;
  for (int y = label.top(); y <= label.bottom(); ++y) {
    for (int x = label.left(); x <= label.right(); ++x) {
      const QRgb c = PixelAt(shot, layout, QPoint(x, y));
      ++labelPixels;
      if (Black(c)) ++black;
      if (Green(c)) ++green;
    }
  }
  // An empty label area would pass this as 0 >= 0; the check for green writing then fails instead.
  EXPECT_GE(black, labelPixels / 2) << "the label is not black (" << black << " of " << labelPixels << " pixels)";
  EXPECT_GT(green, 0) << "no green writing in the label's visible part " << label.x() << "," << label.y() << " "
                      << label.width() << "x" << label.height();

  // The buttons cover the background and differ from each other (their
  // captions do).
  for (const QRect button : {layout.ShuffleButton(), layout.ExitButton()}) {
    int differ = 0, all = 0;
    for (int y = button.top(); y <= button.bottom(); ++y) {
      for (int x = button.left(); x <= button.right(); ++x) {
        const QRgb seen = PixelAt(shot, layout, QPoint(x, y));
        const QRgb backdrop = Background().pixel(x, y);
        ++all;
        // The channel differences are summed, so a pixel off by (10, 8, 6) makes 24 and still
        // counts as background.
        if (std::abs(qRed(seen) - qRed(backdrop)) + std::abs(qGreen(seen) - qGreen(backdrop)) +
                std::abs(qBlue(seen) - qBlue(backdrop)) >
            24) {
          ++differ;
        }
      }
    }
    EXPECT_GE(differ, all / 2) << "no button at " << button.x() << "," << button.y();
  }
  EXPECT_TRUE(shot.copy(layout.ToScreen(layout.ShuffleButton())) != shot.copy(layout.ToScreen(layout.ExitButton())))
      << "the two buttons look the same";
}

// Runs each of the four tests above once per screen, eight runs in all, each with its own launch
// from SetUp.
INSTANTIATE_TEST_SUITE_P(Screens, Opening, ::testing::ValuesIn(kScreens), tilvero::testing::CaseName());

}  // namespace
}  // namespace tilvero::e2e
