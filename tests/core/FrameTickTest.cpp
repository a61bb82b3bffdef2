// The frame clock's one tick: what has work, and what a tick does, for
// every mix of a running slide and the shuffle switch.

#include <gtest/gtest.h>

#include "CaseName.h"
#include "FakeWindow.h"

namespace tilvero::testing {
namespace {

struct Moment {
  const char* name;
  bool sliding;    // tile 1 has just been clicked into the hole
  bool shuffling;  // the shuffle button is on
  bool hasWork;
  bool stepsTheSlide;
  bool startsAShuffleMove;
};

class FrameTickAt : public ::testing::TestWithParam<Moment> {};

TEST_P(FrameTickAt, DoesTheOneThingThereIsToDo) {
  const Moment& m = GetParam();
  StartedPuzzle p(4, 4, 1280, 1024);  // tiles 320 px = 4800 twips wide
  if (m.sliding) p.puzzle.ClickTile(1);
  if (m.shuffling) p.puzzle.ToggleShuffle();
  p.random.Push(0.75);  // a shuffle move, if one starts: code 4, the tile below the hole
  const int32_t slideLeft = p.puzzle.SlideLeft;
  const int drawn = p.random.drawn;
  const int writes = p.Window().positionWrites;

  EXPECT_EQ(p.puzzle.TickHasWork(), m.hasWork);
  p.puzzle.FrameTick();

  EXPECT_EQ(p.puzzle.SlideLeft != slideLeft, m.stepsTheSlide) << "the slide's place went " << slideLeft << " -> "
                                                               << p.puzzle.SlideLeft;
  EXPECT_EQ(p.random.drawn - drawn, m.startsAShuffleMove ? 1 : 0);
  if (m.startsAShuffleMove) {
    EXPECT_TRUE(p.puzzle.Sliding);
    EXPECT_EQ(p.puzzle.MovingTile, 4);
  }
  if (!m.hasWork) {
    EXPECT_EQ(p.Window().positionWrites, writes);
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, FrameTickAt,
                         ::testing::Values(Moment{"Idle", false, false, false, false, false},
                                           Moment{"Sliding", true, false, true, true, false},
                                           Moment{"Shuffling", false, true, true, false, true},
                                           Moment{"ShufflingWhileSliding", true, true, true, true, false}),
                         CaseName());

TEST(FrameTick, NothingToTickBeforeTheWindowIsBound) {
  ScriptedRandom random;
  Puzzle puzzle(random);
  EXPECT_FALSE(puzzle.TickHasWork());
}

}  // namespace
}  // namespace tilvero::testing
