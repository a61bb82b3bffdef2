// Where the screen cannot be read (a secure desktop, a locked session, a
// failed call), the puzzle opens all the same, its tiles plain: the test
// build's hook stands in for the failing read.

#include <gtest/gtest.h>

#include <map>

#include "WinePuzzle.h"

namespace tilvero::wine {
namespace {

TEST_F(WinePuzzleTest, UnreadableScreenGivesPlainTiles) {
  // Four columns of 420 pixels: the right half of the screen lies on tiles
  // alone, away from the hole and the buttons.
  ASSERT_NO_FATAL_FAILURE(
      LaunchHooked({QSize(1680, 840), 96, {}}, {{"TILVERO_TEST_SCREEN", "unreadable"}, {"TILVERO_TEST_GRID", "4x4"}}));
  const QImage& shot = OpeningShot();
  std::map<QRgb, int> colours;
  int pixels = 0, fromTheScreen = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = shot.width() / 2; x < shot.width(); ++x) {
      const QRgb seen = shot.pixel(x, y) | 0xFF000000u;
      ++colours[seen];
      ++pixels;
      if (seen == (ScreenPicture().pixel(x - 1, y - 1) | 0xFF000000u)) ++fromTheScreen;
    }
  }
  // The tiles' face, and their borders' few shades.
  const auto face = std::max_element(colours.begin(), colours.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  if (colours.size() > 6 || face->second < pixels * 9 / 10) SaveShot(shot, "plain-tiles");
  EXPECT_LE(colours.size(), 6u) << "the tiles show a picture: " << colours.size() << " colours";
  EXPECT_GE(face->second, pixels * 9 / 10) << "no colour covers the tiles";
  EXPECT_NE(face->first, 0xFF000000u) << "the tiles are black, not plain";
  EXPECT_LT(fromTheScreen, pixels / 100) << "the tiles show the screen";

  ExpectExit();
  FocusWindow();
  Note("key Escape");
  X().TapEscape();
  const auto status = Program().WaitFor(kPatience);
  ASSERT_TRUE(status.has_value()) << "the program still runs 30 s later";
  EXPECT_TRUE(status->Success()) << "the program " << status->Describe() << "\n" << Program().LogTail();
}

}  // namespace
}  // namespace tilvero::wine
