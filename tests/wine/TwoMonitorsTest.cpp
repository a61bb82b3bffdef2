// Two monitors side by side, the primary on the left: the puzzle covers the
// primary, its tiles the screen there at one shift, and the monitor beside
// it shows nothing of the window, not even the strip the window overhangs
// the primary's edge by.

#include <gtest/gtest.h>

#include "WinePuzzle.h"

namespace tilvero::wine {
namespace {

TEST_F(WinePuzzleTest, PuzzleCoversThePrimaryMonitorAlone) {
  const QRect primary(0, 0, 1280, 768), beside(1280, 0, 1024, 768);
  ASSERT_NO_FATAL_FAILURE(LaunchHooked({QSize(2304, 768), 96, {primary, beside}}, {}));
  const QImage& shot = OpeningShot();

  EXPECT_EQ(Window().geometry, QRect(-3, -3, 1287, 775)) << "the window is not the primary monitor's";

  int changed = 0;
  for (int y = beside.top(); y <= beside.bottom(); ++y) {
    for (int x = beside.left(); x <= beside.right(); ++x) {
      if ((shot.pixel(x, y) | 0xFF000000u) != (ScreenPicture().pixel(x, y) | 0xFF000000u)) ++changed;
    }
  }
  if (changed > 0) SaveShot(shot, "two-monitors");
  EXPECT_EQ(changed, 0) << "pixels of the other monitor changed";

  // The primary's lower right quarter lies on tiles whatever the grid: most
  // of it (all but the tiles' borders) shows the screen one pixel down and
  // right of where it lay.
  int pixels = 0, shifted = 0;
  for (int y = primary.height() / 2; y < primary.bottom(); ++y) {
    for (int x = primary.width() / 2; x < primary.right(); ++x) {
      ++pixels;
      if ((shot.pixel(x, y) | 0xFF000000u) == (ScreenPicture().pixel(x + 1, y + 1) | 0xFF000000u)) ++shifted;
    }
  }
  EXPECT_GE(shifted, pixels * 85 / 100) << "only " << shifted << " of " << pixels
                                        << " pixels show the screen at the tiles' shift";
}

}  // namespace
}  // namespace tilvero::wine
