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

  // Tiles leave home, and keep moving: count the changes between
  // screenshots. One slide takes at most 12 steps, so 20 changes take more
  // than one move.
  QImage previous;
  ASSERT_NO_FATAL_FAILURE(StartShuffle(&previous));
  int changes = 0;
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

  // Every tile lands in a cell; one cell is the hole.
  QImage still;
  ASSERT_NO_FATAL_FAILURE(StopShuffle("after stopping the shuffle", &still));
  // The caption went from "Стоп" back to "Вперед".
  EXPECT_TRUE(still.copy(button) != captionWhileOn) << "the shuffle button looks the same running and stopped";

  // And it stays put.
  const auto later = xdriver::WaitUntilStill(X(), 1000ms, kPatience);
  EXPECT_TRUE(later.ok);
  EXPECT_TRUE(later.shot == still) << "the screen changed after the shuffle had stopped";
}

}  // namespace
}  // namespace tilvero::e2e
