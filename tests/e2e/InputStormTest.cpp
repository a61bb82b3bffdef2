// An input storm: while the tiles shuffle, hundreds of real clicks a second
// for 20 s on the tiles, the shuffle button, the label and the hole --
// never on "Выход", which would end the program. The program keeps
// running and answering; once the shuffle is off and the tiles have come
// to rest, every tile has landed whole in a cell of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include "PuzzleFixture.h"

namespace tilvero::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kStormTime = 20s;
constexpr int kClicksPerSecond = 300;

class InputStorm : public PuzzleTest {
 protected:
  // The inside of the shuffle button, on the screen: its caption, without
  // the frame (the frame changes with the focus and with what lies behind
  // its rounded corners).
  QRect CaptionArea() const { return Layout().ToScreen(Layout().ShuffleButton()).adjusted(3, 3, -3, -3); }

  // What the caption looks like with the pointer away from it, once it
  // stops changing (the hover highlight fades out when the pointer leaves).
  QImage RestingCaption() {
    ParkPointer();
    QImage caption = X().GrabRoot(CaptionArea());
    xdriver::WaitUntil(
        [&] {
          std::this_thread::sleep_for(150ms);
          QImage next = X().GrabRoot(CaptionArea());
          const bool same = next == caption;
          caption = std::move(next);
          return same;
        },
        kPatience, 0ms);
    return caption;
  }

  bool Answers() { return X().Ping(Window().id, kPatience); }
};

TEST_F(InputStorm, ProgramSurvivesAndEveryTileLands) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  const Board home = xdriver::HomeBoard(Layout());

  // The caption once stopped ("Вперед"), and while shuffling ("Стоп").
  ASSERT_NO_FATAL_FAILURE(ClickAt(Layout().ShuffleButtonCentre(), "click on the shuffle button"));
  ParkPointer();
  ASSERT_TRUE(xdriver::WaitForShot(
                  X(), [&](const QImage& shot) { return ReadBoard(shot, &home) != home; }, kPatience)
                  .ok)
      << "no tile moved after clicking the shuffle button";
  ASSERT_NO_FATAL_FAILURE(
      ClickAt(Layout().ShuffleButtonCentre() + QPoint(12, 2), "second click on the shuffle button"));
  WaitForRestingBoard("after clicking the shuffle button again");
  const QImage stoppedCaption = RestingCaption();
  ASSERT_NO_FATAL_FAILURE(ClickAt(Layout().ShuffleButtonCentre() - QPoint(12, 2), "third click on the shuffle button"));
  const QImage shufflingCaption = RestingCaption();
  ASSERT_TRUE(stoppedCaption != shufflingCaption)
      << "the shuffle button's caption looks the same shuffling and stopped";

  // The storm. Every click is a pointer motion, a press and a release,
  // anywhere on the window but near the exit button; every fifth one on the
  // shuffle button, every fifth on the label.
  const QRect onScreen = Layout().ToScreen(Layout().OnScreen());
  const QRect keepAway = Layout().ToScreen(Layout().ExitButton()).adjusted(-4, -4, 4, 4);
  const QRect shuffleButton = Layout().ToScreen(Layout().ShuffleButton());
  const QRect label = Layout().ToScreen(Layout().Label());
  std::mt19937 random(20240601);
  auto pointIn = [&](const QRect& r) {
    return QPoint(std::uniform_int_distribution<int>(r.left(), r.right())(random),
                  std::uniform_int_distribution<int>(r.top(), r.bottom())(random));
  };
  int clicks = 0;
  const auto start = Clock::now();
  auto nextCheck = start;
  while (Clock::now() - start < kStormTime) {
    QPoint at;
    switch (clicks % 5) {
      case 1:
        at = pointIn(shuffleButton);
        break;
      case 3:
        at = pointIn(label);
        break;
      default:
        do {
          at = pointIn(onScreen);
        } while (keepAway.contains(at));
    }
    ASSERT_FALSE(keepAway.contains(at));
    X().QuickClick(at);
    ++clicks;
    if (Clock::now() >= nextCheck) {
      ASSERT_TRUE(Program().Running()) << "the program ended during the storm, after " << clicks
                                       << " clicks: " << Program().Status()->Describe() << "\n"
                                       << Program().LogTail();
      nextCheck += 500ms;
    }
    std::this_thread::sleep_until(start + clicks * 1000ms / kClicksPerSecond);
  }
  const auto stormSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::cout << "[ storm    ] " << clicks << " clicks in " << stormSeconds << " s\n";

  // Once it answers, it has handled every click.
  ASSERT_TRUE(Answers()) << "the program does not answer after the storm ("
                         << (Program().Running() ? "still running" : Program().Status()->Describe()) << ")\n"
                         << Program().LogTail();
  const auto drained = std::chrono::duration<double>(Clock::now() - start).count() - stormSeconds;
  std::cout << "[ storm    ] the program answered " << drained << " s after the last click\n";

  // Shuffling or not, the caption says so; switch it off if it is on.
  QImage caption = RestingCaption();
  ASSERT_TRUE(caption == stoppedCaption || caption == shufflingCaption)
      << "the shuffle button shows neither caption after the storm";
  if (caption == shufflingCaption) {
    std::cout << "[ storm    ] still shuffling after the storm; stopping it\n";
    X().Click(Layout().ShuffleButtonCentre());
    ASSERT_TRUE(Answers());
    caption = RestingCaption();
  }
  EXPECT_TRUE(caption == stoppedCaption) << "the shuffle button does not read \"Вперед\"";

  const Board board = ReadBoard(WaitForRestingBoard("after the storm"));
  ASSERT_TRUE(xdriver::IsPermutation(board));

  // And it still plays: a neighbour of the hole slides in when clicked.
  const int hole = xdriver::HoleOf(board);
  const int cell = Layout().Neighbours(hole).front();
  const int tile = board[static_cast<size_t>(cell)];
  ASSERT_NO_FATAL_FAILURE(ClickCell(cell));
  WaitForBoard(xdriver::AfterMove(board, tile), "after clicking tile " + std::to_string(tile));
}

}  // namespace
}  // namespace tilvero::e2e
