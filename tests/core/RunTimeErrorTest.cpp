// Forced bad states: each must end in the program's run-time error, never in
// undefined behaviour or a silent wrap.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "CaseName.h"
#include "FakeWindow.h"

namespace tilvero::testing {
namespace {

// The breaking step gets the whole fixture so that it can also reach the window and the scripted
// draws, while the act gets only the puzzle.
struct BadState {
  const char* name;
  std::function<void(StartedPuzzle&)> breakIt;
  std::function<void(Puzzle&)> act;
  int error;
};

class ForcedBadState : public ::testing::TestWithParam<BadState> {};

TEST_P(ForcedBadState, RaisesTheRunTimeError) {
  const BadState& c = GetParam();
  // An 8 × 8 grid reaches right up to the ring, so index 9 is still on the board and 10 is the
  // first one outside it.
  StartedPuzzle p(8, 8, 1280, 1024);
  c.breakIt(p);
  try {
    c.act(p.puzzle);
    // FAIL records the failure and leaves the test function; it is not caught below.
    FAIL() << "no error was raised";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Number(), c.error) << e.what();
  }
}

const auto clickTile1 = [](Puzzle& puzzle) { puzzle.ClickTile(1); };  // right of the hole
const auto tick = [](Puzzle& puzzle) { puzzle.SlideTick(); };
const auto shuffle = [](Puzzle& puzzle) { puzzle.ShuffleTick(); };

// The draws are captured by value because the returned function runs long after this parameter is
// gone.
std::function<void(StartedPuzzle&)> HoleInColumn10(std::vector<double> draws) {
  return [draws](StartedPuzzle& p) {
    p.puzzle.HoleCol = 10;
    for (const double draw : draws) p.random.Push(draw);
  };
}

// With the hole in column 9 the neighbour to the right would be in column 10, and with it in row 0
// the one above would be in row -1. Both lie outside the board's 0 to 9 and give error 9.
INSTANTIATE_TEST_SUITE_P(
    Checks, ForcedBadState,
    ::testing::Values(
        BadState{"HolePastTheRing", [](StartedPuzzle& p) { p.puzzle.HoleCol = 9; }, clickTile1, 9},
        BadState{"HoleInsideTheRing", [](StartedPuzzle& p) { p.puzzle.HoleRow = 0; }, clickTile1, 9},
        BadState{"ShuffleWithHoleOffTheBoard",
                 [](StartedPuzzle& p) {
                   // The draw 0.0 is code 1, the left neighbour. Column 11 is already outside the
                   // board, so the first draw raises the error.
                   p.puzzle.HoleCol = 12;
                   p.random.Push(0.0);
                 },
                 shuffle, 9},
        // One column past the ring, every shuffle draw ends in the error: the
        // left neighbour reads the ring (0, drawn again), the others read
        // outside the board. (Column 9 would let an 8-column grid's tile 7
        // move.) The test build breaks the puzzle this way.
        BadState{"ShuffleLeftThenRightWithHoleInColumn10", HoleInColumn10({0.0, 0.3}), shuffle, 9},
        BadState{"ShuffleAboveWithHoleInColumn10", HoleInColumn10({0.6}), shuffle, 9},
        BadState{"ShuffleBelowWithHoleInColumn10", HoleInColumn10({0.9}), shuffle, 9},
        BadState{"ClickWithHoleInColumn10", HoleInColumn10({}), clickTile1, 9},
        BadState{"HoleColAtTheBottomOf32Bits",
                 [](StartedPuzzle& p) { p.puzzle.HoleCol = std::numeric_limits<int32_t>::min(); }, clickTile1, 6},
        BadState{"SlideRunsPastInt32",
                 [](StartedPuzzle& p) {
                   // A tick does nothing unless a slide is running, so the flag is forced on.
                   // Taking 400 from a place only 100 above the lowest value would end 300 below
                   // the range.
                   p.puzzle.Sliding = true;
                   p.puzzle.MotionX = 400;
                   p.puzzle.SlideLeft = std::numeric_limits<int32_t>::min() + 100;
                 },
                 tick, 6},
        BadState{"DistanceLeftPastInt32",
                 [](StartedPuzzle& p) {
                   // With no motion the step itself cannot overflow, which leaves the distance to
                   // the target: the largest value minus -10 is 10 too many.
                   p.puzzle.Sliding = true;
                   p.puzzle.MotionX = 0;
                   p.puzzle.MotionY = 0;
                   p.puzzle.TargetTop = std::numeric_limits<int32_t>::max();
                   p.puzzle.SlideTop = -10;
                 },
                 tick, 6},
        BadState{"MovingTileNotOnTheWindow",
                 [](StartedPuzzle& p) {
                   p.puzzle.Sliding = true;
                   p.puzzle.MotionX = 400;
                   // The window's tiles are numbered 0 to 63, so 64 is the first index without
                   // one. The error is the one for a missing control, 340, not the board's 9.
                   p.puzzle.MovingTile = 64;
                 },
                 tick, 340},
        BadState{"TilePositionBeyondInt32", [](StartedPuzzle& p) { p.Window().tiles[1].left = 3e10f; }, clickTile1, 6}),
    CaseName());

// The puzzle is built without the fixture, so no window is bound to it, and the switch needs the
// window to read its state.
TEST(RunTimeError, ProceduresWithoutAWindowRaiseObjectNotSet) {
  ScriptedRandom random;
  Puzzle puzzle(random);
  try {
    puzzle.ToggleShuffle();
    FAIL();
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Number(), 91);
  }
}

TEST(RunTimeError, MessageCarriesNumberAndDescription) {
  try {
    RaiseOverflow();
  } catch (const RunTimeError& e) {
    // The whole text is compared, including the quotes around the number and the blank line before
    // the description.
    EXPECT_STREQ(e.what(), "Run-time error '6':\n\nOverflow");
  }
}

}  // namespace
}  // namespace tilvero::testing
