#pragma once
// Fakes for everything the puzzle and start-up touch on the platform: the
// window's tiles and shuffle controls and a screen of any size and scale;
// with the scripted random source, a puzzle started as the program starts
// it.

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Puzzle.h"
#include "ScriptedRandom.h"
#include "StartPuzzle.h"
#include "StartupPlatform.h"

namespace tilvero::testing {

struct FakeTile {
  float left = 0, top = 0, width = 0, height = 0;
  bool visible = true;
  // The block copied into the tile, in screen pixels, if any.
  std::optional<std::array<int32_t, 4>> source;  // x, y, width, height
};

class FakeWindow final : public WindowSetup, public TileSurface, public ShuffleSwitch {
 public:
  // WindowSetup
  void SetWidth(float twips) override { width = twips; }
  void SetHeight(float twips) override { height = twips; }
  void SetTileWidth(int16_t i, float v) override { tiles.at(i).width = v; }
  void SetTileHeight(int16_t i, float v) override { tiles.at(i).height = v; }
  void SetTileLeft(int16_t i, float v) override { tiles.at(i).left = v; }
  void SetTileTop(int16_t i, float v) override { tiles.at(i).top = v; }
  // Whole pixels at `twipsPerPixel`, rounded to nearest, the size rounded up.
  PixelRect TilePixels(int16_t i) const override {
    const FakeTile& t = tiles.at(i);
    return {static_cast<int32_t>(std::nearbyint(t.left / twipsPerPixel)),
            static_cast<int32_t>(std::nearbyint(t.top / twipsPerPixel)),
            static_cast<int32_t>(std::ceil(t.width / twipsPerPixel)),
            static_cast<int32_t>(std::ceil(t.height / twipsPerPixel))};
  }
  void ShowScreenBlock(int16_t i, PixelRect block) override {
    tiles.at(i).source = {block.x, block.y, block.width, block.height};
    ++blocksShown;
  }
  void SetTileVisible(int16_t i, bool v) override { tiles.at(i).visible = v; }
  void Show() override { ++shown; }
  TileSurface& Tiles() override { return *this; }
  ShuffleSwitch& ShuffleControls() override { return *this; }

  // TileSurface
  float Left(int16_t i) const override { return tiles.at(i).left; }
  float Top(int16_t i) const override { return tiles.at(i).top; }
  void SetLeft(int16_t i, float v) override {
    tiles.at(i).left = v;
    ++positionWrites;
  }
  void SetTop(int16_t i, float v) override {
    tiles.at(i).top = v;
    ++positionWrites;
  }

  // ShuffleSwitch
  bool Shuffling() const override { return shuffling; }
  void SetShuffling(bool on) override {
    shuffling = on;
    switchLog.push_back(on ? "Shuffling=on" : "Shuffling=off");
  }
  void SetShuffleCaption(std::string_view text) override {
    caption = std::string(text);
    switchLog.push_back("Caption=" + caption);
  }

  float twipsPerPixel = 15;
  float width = 0, height = 0;
  int blocksShown = 0;
  int shown = 0;
  std::array<FakeTile, kTileCount> tiles{};
  int positionWrites = 0;
  bool shuffling = false;
  std::string caption = "Вперед!";
  std::vector<std::string> switchLog;
};

// A screen of widthPx × heightPx pixels at twipsPerPixel, optionally one
// whose image cannot be had.
class FakePlatform final : public StartupPlatform {
 public:
  FakePlatform(int widthPx, int heightPx, float twipsPerPixel = 15, bool captureWorks = true)
      : widthPx_(widthPx), heightPx_(heightPx), twipsPerPixel_(twipsPerPixel), captureWorks_(captureWorks) {
    window.twipsPerPixel = twipsPerPixel;
  }

  float SecondsSinceMidnight() override { return 43200.25f; }
  float ScreenWidth() override { return static_cast<float>(widthPx_) * twipsPerPixel_; }
  float ScreenHeight() override { return static_cast<float>(heightPx_) * twipsPerPixel_; }
  WindowSetup& Window() override {
    ++windowUses;
    return window;
  }
  bool CaptureScreen() override {
    ++captures;
    return captureWorks_;
  }

  FakeWindow window;
  int windowUses = 0;
  int captures = 0;

 private:
  int widthPx_, heightPx_;
  float twipsPerPixel_;
  bool captureWorks_;
};

// A puzzle started the way the program starts it, on a fake screen.
struct StartedPuzzle {
  StartedPuzzle(int cols, int rows, int widthPx, int heightPx, float twipsPerPixel = 15, bool captureWorks = true)
      : platform(widthPx, heightPx, twipsPerPixel, captureWorks), puzzle(random) {
    random.Push(DrawForGridSide(cols));
    random.Push(DrawForGridSide(rows));
    StartPuzzle(puzzle, platform);
  }
  FakeWindow& Window() { return platform.window; }
  int32_t LeftOf(int tile) const { return static_cast<int32_t>(platform.window.tiles.at(tile).left); }
  int32_t TopOf(int tile) const { return static_cast<int32_t>(platform.window.tiles.at(tile).top); }

  ScriptedRandom random;
  FakePlatform platform;
  Puzzle puzzle;
};

}  // namespace tilvero::testing
