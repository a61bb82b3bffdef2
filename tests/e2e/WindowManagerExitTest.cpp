// Leaving under a real window manager (openbox): the "Выход" button, the
// Escape key and the window manager's close (as a taskbar asks for it) each
// end the program at once with status 0 -- with the puzzle at rest, in the
// middle of a slide and in the middle of shuffling. The window stays
// without a frame under the window manager.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

#include "CaseName.h"
#include "PuzzleFixture.h"

namespace tilvero::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Way { ExitButton, EscapeKey, WindowManagerClose };
enum class Moment { AtRest, MidSlide, MidShuffle };

struct LeaveCase {
  const char* name;
  Way way;
  Moment moment;
  friend void PrintTo(const LeaveCase& c, std::ostream* out) { *out << c.name; }
};

const LeaveCase kLeaves[] = {
    {"ExitButtonAtRest", Way::ExitButton, Moment::AtRest},
    {"ExitButtonMidSlide", Way::ExitButton, Moment::MidSlide},
    {"ExitButtonMidShuffle", Way::ExitButton, Moment::MidShuffle},
    {"EscapeKeyAtRest", Way::EscapeKey, Moment::AtRest},
    {"EscapeKeyMidSlide", Way::EscapeKey, Moment::MidSlide},
    {"EscapeKeyMidShuffle", Way::EscapeKey, Moment::MidShuffle},
    {"WindowManagerCloseAtRest", Way::WindowManagerClose, Moment::AtRest},
    {"WindowManagerCloseMidSlide", Way::WindowManagerClose, Moment::MidSlide},
    {"WindowManagerCloseMidShuffle", Way::WindowManagerClose, Moment::MidShuffle},
};

class LeaveUnderWindowManager : public PuzzleTest, public ::testing::WithParamInterface<LeaveCase> {
 protected:
  void ExpectFrameless() {
    const auto w = X().Describe(Window().id);
    ASSERT_TRUE(w.has_value());
    // A managed window sits in a frame window of openbox's.
    EXPECT_NE(w->frame, w->id) << "openbox does not manage the puzzle window";
    EXPECT_EQ(w->frameGeometry, w->geometry)
        << "openbox put a frame around the window: frame " << w->frameGeometry.width() << "x"
        << w->frameGeometry.height() << "+" << w->frameGeometry.x() << "+" << w->frameGeometry.y() << ", window "
        << w->geometry.width() << "x" << w->geometry.height() << "+" << w->geometry.x() << "+" << w->geometry.y();
    if (const auto extents = X().FrameExtents(Window().id)) {
      EXPECT_EQ(*extents, (std::vector<long>{0, 0, 0, 0})) << "openbox gave the window a frame";
    }
  }
};

TEST_P(LeaveUnderWindowManager, EndsAtOnceWithStatusZero) {
  LaunchOptions options;
  options.windowManager = true;
  ASSERT_NO_FATAL_FAILURE(Launch(options));
  ASSERT_NO_FATAL_FAILURE(ExpectFrameless());
  ExpectExit();
  const LeaveCase& c = GetParam();

  if (c.way == Way::EscapeKey) {
    // The window manager gives the new window the keyboard focus.
    ASSERT_TRUE(xdriver::WaitUntil([&] { return X().ActiveWindow() == Window().id; }, kPatience))
        << "openbox did not activate the puzzle window";
  }

  const Board home = xdriver::HomeBoard(Layout());
  if (c.moment == Moment::MidSlide) {
    // Act as soon as the tile has started to move: a line between the
    // centres of the hole and the tile changes.
    const QRect line =
        Layout().ToScreen(
            QRect(Layout().CellRect(0).center(), Layout().CellRect(1).center()).normalized().adjusted(0, 0, 1, 1)) &
        QRect(QPoint(0, 0), ScreenPicture().size());
    const QImage before = X().GrabRoot(line);
    X().Click(Layout().CellCentre(1));
    ASSERT_TRUE(xdriver::WaitUntil([&] { return X().GrabRoot(line) != before; }, kPatience, 1ms))
        << "tile 1 did not start to slide";
  } else if (c.moment == Moment::MidShuffle) {
    X().Click(Layout().ShuffleButtonCentre());
    ASSERT_TRUE(xdriver::WaitForShot(
                    X(), [&](const QImage& shot) { return ReadBoard(shot, &home) != home; }, kPatience)
                    .ok)
        << "no tile moved after clicking the shuffle button";
  }

  const auto acted = Clock::now();
  switch (c.way) {
    case Way::ExitButton:
      X().Click(Layout().ExitButtonCentre());
      break;
    case Way::EscapeKey:
      X().TapEscape();
      break;
    case Way::WindowManagerClose:
      X().RequestClose(Window().id);
      break;
  }
  const bool slideStillRunning = c.moment == Moment::MidSlide && !TileIsIn(0, 1);
  const auto status = Program().WaitFor(kPatience);
  ASSERT_TRUE(status.has_value()) << "the program still runs 20 s later";
  std::cout << "[ ended    ] " << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - acted).count()
            << " ms after the request"
            << (c.moment == Moment::MidSlide
                    ? (slideStillRunning ? ", the slide still under way" : ", the slide had landed")
                    : "")
            << "\n";
  EXPECT_TRUE(status->Success()) << "the program " << status->Describe() << "\n" << Program().LogTail();
  EXPECT_TRUE(X().WindowsOfProcess(ProgramPid()).empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, LeaveUnderWindowManager, ::testing::ValuesIn(kLeaves), tilvero::testing::CaseName());

}  // namespace
}  // namespace tilvero::e2e
