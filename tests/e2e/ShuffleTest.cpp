// The shuffle button: "Вперед!" starts random moves, "Стоп" stops them once
// the slide under way has landed.

#include <gtest/gtest.h>

#include "PuzzleFixture.h"

namespace tilvero::e2e {
namespace {

using namespace std::chrono_literals;

class ShuffleButton : public PuzzleTest {};

TEST_F(ShuffleButton, StartsAndStopsRandomMoves) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  const QRect button = Layout().ToScreen(Layout().ShuffleButton());
  const Board home = xdriver::HomeBoard(Layout());

  ASSERT_NO_FATAL_FAILURE(ClickAt(Layout().ShuffleButtonCentre(), "click on the shuffle button"));
  ParkPointer();

  // Tiles leave home, and keep moving: count the changes between
  // screenshots. One slide takes at most 12 steps, so 20 changes take more
  // than one move.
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
  ASSERT_TRUE(moving.ok) << "tiles stopped moving while the shuffle was on";
  const QImage captionWhileOn = moving.shot.copy(button);

  // Not where the first click was: two presses there could make a double click.
  ASSERT_NO_FATAL_FAILURE(
      ClickAt(Layout().ShuffleButtonCentre() + QPoint(12, 2), "second click on the shuffle button"));
  ParkPointer();
  // Every tile lands in a cell; one cell is the hole.
  const QImage still = WaitForRestingBoard("after stopping the shuffle");
  // The caption went from "Стоп" back to "Вперед".
  EXPECT_TRUE(still.copy(button) != captionWhileOn) << "the shuffle button looks the same running and stopped";

  // And it stays put.
  const auto later = xdriver::WaitUntilStill(X(), 1000ms, kPatience);
  EXPECT_TRUE(later.ok);
  EXPECT_TRUE(later.shot == still) << "the screen changed after the shuffle had stopped";
}

}  // namespace
}  // namespace tilvero::e2e
