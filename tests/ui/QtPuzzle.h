#pragma once
// A puzzle started on the real Qt window, on whatever screen the platform
// offers, with a scripted grid and a capture the test chooses.

#include <QGuiApplication>
#include <QScreen>

#include "PuzzleWindow.h"
#include "QtStartupPlatform.h"
#include "ScriptedRandom.h"
#include "StartPuzzle.h"

namespace tilvero::testing {

struct QtPuzzle {
  explicit QtPuzzle(int cols, int rows, QtStartupPlatform::Capture capture = {})
      : puzzle(random), platform(puzzle, QGuiApplication::primaryScreen(), std::move(capture)) {
    random.Push(DrawForGridSide(cols));
    random.Push(DrawForGridSide(rows));
    random.ContinueWithSeed(1);
    StartPuzzle(puzzle, platform);
  }
  PuzzleWindow& Window() { return *platform.CreatedWindow(); }

  ScriptedRandom random;
  Puzzle puzzle;
  QtStartupPlatform platform;
};

}  // namespace tilvero::testing
