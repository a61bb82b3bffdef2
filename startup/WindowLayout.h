#pragma once
// The window as designed: its margin round the screen, every control's
// place in twips, its fonts and colours (its texts are in Captions.h). Start-up sizes the window to the
// screen and re-lays the tiles before anything is shown; the rest stays as
// written here for the whole run. Plain values, no toolkit: start-up, the
// window and the test tools all read them here.

#include <cstdint>

namespace tilvero::layout {

struct TwipRect {
  float left, top, width, height;
};

// The window is the screen plus this much, centred on it: it overhangs
// every edge by half of it.
inline constexpr float kWindowMargin = 100;
inline constexpr float kOverhang = kWindowMargin / 2;

// The size the window has until start-up fits it to the screen.
inline constexpr float kDesignedWidth = 8595;
inline constexpr float kDesignedHeight = 7860;

// A frame round the two buttons, 120 twips in from each side, and the hint
// below it.
inline constexpr TwipRect kShuffleButton{120, 120, 855, 375};
inline constexpr TwipRect kExitButton{120, 600, 855, 375};
inline constexpr TwipRect kHint{120, 1200, 1455, 1335};
inline constexpr TwipRect kButtonFrame{0, 0, 1095, 1095};

// "MS Sans Serif" is not found on most systems; DejaVu Sans has the
// Cyrillic letters and the same proportions at these sizes.
inline constexpr const char* kFontFamily = "DejaVu Sans";
inline constexpr double kDefaultFontPoints = 8.25;  // the window's font, and the shuffle button's
inline constexpr double kExitFontPoints = 8.25;     // bold
inline constexpr double kHintFontPoints = 9.75;     // bold

inline constexpr uint32_t kHintTextRgb = 0x00C000;
inline constexpr uint32_t kHintBackRgb = 0x000000;

// The tiles from this one on were designed after the shuffle button: they
// fill the last two rows, right to left, and the keyboard focus reaches
// them after the shuffle button.
inline constexpr int kFirstTileAfterShuffleButton = 48;

// Where the tiles stand before start-up lays them out: eight to a row,
// 840 twips apart, from (1560, 840).
inline constexpr int kDesignedTilesPerRow = 8;
inline constexpr float kDesignedTileSpacing = 840;
inline constexpr float kTileSide = 855;

constexpr TwipRect DesignedTile(int k) {
  const int inRow = k % kDesignedTilesPerRow;
  const int col = k < kFirstTileAfterShuffleButton ? inRow : kDesignedTilesPerRow - 1 - inRow;
  const int row = k / kDesignedTilesPerRow;
  return {1560.0f + kDesignedTileSpacing * static_cast<float>(col),
          840.0f + kDesignedTileSpacing * static_cast<float>(row), kTileSide, kTileSide};
}

}  // namespace tilvero::layout
