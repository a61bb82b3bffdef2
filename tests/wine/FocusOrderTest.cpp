// The keyboard's focus order: from "Выход", Tab passes tiles 1 to 47 (the
// hole's tile 0 is hidden) before it reaches "Вперед!", and Shift+Tab
// passes tiles 63 to 48. Space on a tile does nothing; on "Вперед!" it
// starts the shuffle. So the shuffle starts on the Space after the stop
// just before the button, and not on the Space before it.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "CaseName.h"
#include "WinePuzzle.h"

namespace tilvero::wine {
namespace {

struct OrderCase {
  const char* name;
  bool backward;
  // Key presses from "Выход" to "Вперед!".
  int stops;
  friend void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }
};

const OrderCase kOrders[] = {
    {"Tab", false, 48},
    {"ShiftTab", true, 17},
};

class FocusOrder : public WinePuzzleTest, public ::testing::WithParamInterface<OrderCase> {
 protected:
  void Step(int times) {
    for (int k = 0; k < times; ++k) {
      if (GetParam().backward) {
        X().TapKey(XK_Tab, XK_Shift_L);
      } else {
        X().TapKey(XK_Tab);
      }
    }
  }
};

TEST_P(FocusOrder, ReachesTheShuffleButtonAfterTheTiles) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  const Board home = xdriver::HomeBoard(Layout());
  ParkPointer();
  FocusWindow();

  const int before = GetParam().stops - 1;
  Note(std::to_string(before) + " x " + GetParam().name + ", Space");
  Step(before);
  X().TapKey(XK_space);
  ASSERT_TRUE(InputHandled()) << "the program did not take the keys within 30 s";
  const auto still = xdriver::WaitUntilStill(X(), 1000ms, kPatience);
  ASSERT_TRUE(still.ok) << "the screen did not keep still after Space on a tile";
  EXPECT_EQ(ReadBoard(still.shot, &home), home) << "Space with the focus on a tile moved tiles";

  Note("1 x " + std::string(GetParam().name) + ", Space");
  Step(1);
  X().TapKey(XK_space);
  const auto moved = xdriver::WaitForShot(
      X(), [&](const QImage& shot) { return ReadBoard(shot, &home) != home; }, kPatience);
  ASSERT_TRUE(moved.ok) << "Space after " << GetParam().stops << " x " << GetParam().name
                        << " did not start the shuffle";
}

INSTANTIATE_TEST_SUITE_P(Keyboard, FocusOrder, ::testing::ValuesIn(kOrders), tilvero::testing::CaseName());

}  // namespace
}  // namespace tilvero::wine
