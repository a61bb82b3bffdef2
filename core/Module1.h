#pragma once
// The puzzle's procedures over its state. They take no arguments beyond
// what the events carry and talk through the state: the tile to move is
// handed to MoveTile in MovingTile. The window is reached only through
// TileSurface and ShuffleSwitch, the randomness through RandomSource, so
// tests drive all of it with fakes.

#include <cstdint>

#include "PuzzleState.h"
#include "RandomSource.h"
#include "ShuffleSwitch.h"
#include "TileSurface.h"

namespace tilvero {

class Module1 : public PuzzleState {
 public:
  explicit Module1(RandomSource& random) : random_(random) {}

  // The window exists only from start-up on; start-up binds it here.
  void BindWindow(TileSurface& tiles, ShuffleSwitch& shuffle) {
    tiles_ = &tiles;
    shuffle_ = &shuffle;
  }

  RandomSource& Random() { return random_; }
  bool Sliding() const { return MotionX != IdleMark; }

  // Move rule (MoveRule.cpp).
  void Picture1_Click(int16_t Index);
  void MoveTile();

  // Slide animation (SlideStep.cpp).
  void Timer1_Timer();
  void SlideStep();

  // Random shuffle (Shuffle.cpp).
  void Timer2_Timer();
  void Command2_Click();

 private:
  TileSurface& Tiles();
  ShuffleSwitch& Shuffle();

  RandomSource& random_;
  TileSurface* tiles_ = nullptr;
  ShuffleSwitch* shuffle_ = nullptr;
};

}  // namespace tilvero
