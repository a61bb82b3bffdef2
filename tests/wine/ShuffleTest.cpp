// The shuffle button: "Вперед!" starts random moves, a second click stops
// them once the slide under way has landed; the board stays a permutation.

#include <gtest/gtest.h>

#include "WinePuzzle.h"

namespace tilvero::wine {
namespace {

class ShuffleButton : public WinePuzzleTest {};

TEST_F(ShuffleButton, StartsAndStopsRandomMoves) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  const QRect button = Layout().ToScreen(Layout().ShuffleButton());
  const Board home = xdriver::HomeBoard(Layout());

  ASSERT_NO_FATAL_FAILURE(ClickAt(Layout().ShuffleButtonCentre(), "click on the shuffle button"));
  ParkPointer();

  // Tiles leave home and keep moving: one slide takes a dozen frames at
  // most, so twenty changes between screenshots take more than one move.
  const auto moved = xdriver::WaitForShot(
      X(), [&](const QImage& shot) { return ReadBoard(shot, &home) != home; }, kPatience);
  ASSERT_TRUE(moved.ok) << "no tile moved after clicking the shuffle button";
  int changes = 0;
  QImage previous = moved.shot;
  const auto moving = xdriver::WaitForShot(
      X(),
      [&](const QImage& shot) {
        if (shot != previous) ++changes;
        previous = shot;
        return changes >= 20;
      },
      kPatience);
  ASSERT_TRUE(moving.ok) << "tiles stopped moving while the shuffle was on (" << changes << " changes seen)";
  const QImage captionWhileOn = moving.shot.copy(button);

  // Not where the first click was: two presses there could make a double click.
  ASSERT_NO_FATAL_FAILURE(
      ClickAt(Layout().ShuffleButtonCentre() + QPoint(12, 2), "second click on the shuffle button"));
  ParkPointer();
  const QImage still = WaitForRestingBoard("after stopping the shuffle");
  EXPECT_TRUE(still.copy(button) != captionWhileOn) << "the shuffle button looks the same running and stopped";

  // And it stays put.
  const auto later = xdriver::WaitUntilStill(X(), 1000ms, kPatience);
  EXPECT_TRUE(later.ok);
  EXPECT_TRUE(later.shot == still) << "the screen changed after the shuffle had stopped";
}

}  // namespace
}  // namespace tilvero::wine
