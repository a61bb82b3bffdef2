// The random shuffle: while switched on, every tick that finds the puzzle
// idle slides one random neighbour of the hole into it, never taking back
// the shuffle move just before.

#include <cmath>

#include "Checked.h"
#include "Module1.h"

namespace tilvero {

namespace {

// Codes 1..4 name the neighbour that moves: left, right, above, below.
// Codes 1/2 and 3/4 undo each other.
constexpr int32_t OppositeOf(int32_t code) { return code + ((code % 2 == 1) ? 1 : -1); }

}  // namespace

void Module1::Timer2_Timer() {
  if (MotionX != IdleMark) return;

  LastShuffleDir = ShuffleDir;
  do {
    ShuffleDir = Add<int32_t>(Round<int32_t>(std::floor(4.0 * random_.Rnd())), 1);
    MovingTile = 0;
    if (ShuffleDir == 1 && LastShuffleDir != OppositeOf(1))
      MovingTile = Board(Sub<int32_t>(HoleCol, 1), HoleRow);
    if (ShuffleDir == 2 && LastShuffleDir != OppositeOf(2))
      MovingTile = Board(Add<int32_t>(HoleCol, 1), HoleRow);
    if (ShuffleDir == 3 && LastShuffleDir != OppositeOf(3))
      MovingTile = Board(HoleCol, Sub<int16_t>(HoleRow, 1));
    if (ShuffleDir == 4 && LastShuffleDir != OppositeOf(4))
      MovingTile = Board(HoleCol, Add<int16_t>(HoleRow, 1));
  } while (MovingTile <= 0);
  MoveTile();
}

void Module1::Command2_Click() {
  ShuffleSwitch& controls = Shuffle();
  if (controls.Timer2Interval() == 1) {
    controls.SetTimer2Interval(0);
    controls.SetCommand2Caption("Вперед");
  } else {
    controls.SetTimer2Interval(1);
    controls.SetCommand2Caption("Стоп");
  }
}

}  // namespace tilvero
