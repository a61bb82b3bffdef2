#pragma once
// The window as designed: every control's place in twips, its captions and
// fonts. Start-up resizes the window and re-lays the tiles before anything
// is shown; the rest stays as defined here for the whole run.

#include <cstdint>

namespace tilvero::form1 {

struct TwipRect {
  float left, top, width, height;
};

inline constexpr float kDefinedWidth = 8595;
inline constexpr float kDefinedHeight = 7860;

// Shape1 frames the two buttons, 120 twips in from each side.
inline constexpr TwipRect kCommand2{120, 120, 855, 375};
inline constexpr TwipRect kCommand1{120, 600, 855, 375};
inline constexpr TwipRect kLabel1{120, 1200, 1455, 1335};
inline constexpr TwipRect kShape1{0, 0, 1095, 1095};

inline constexpr const char* kTitle = "Form1";
inline constexpr const char* kCommand2Caption = "Вперед!";
inline constexpr const char* kCommand1Caption = "Выход";
inline constexpr const char* kLabel1Text = "Сдвигайте плитки и соберите экран заново!";

// "MS Sans Serif" is not found on most systems; DejaVu Sans has the
// Cyrillic letters and the same proportions at these sizes.
inline constexpr const char* kFontFamily = "DejaVu Sans";
inline constexpr double kDefaultFontPoints = 8.25;  // the window's font, and Command2's
inline constexpr double kCommand1FontPoints = 8.25;  // bold
inline constexpr double kLabel1FontPoints = 9.75;    // bold

inline constexpr uint32_t kLabel1TextRgb = 0x00C000;
inline constexpr uint32_t kLabel1BackRgb = 0x000000;

inline constexpr int kTiles = 64;
inline constexpr float kTileSide = 855;

// Where the tiles stand before start-up lays them out: eight to a row, the
// last two rows running right to left.
constexpr TwipRect DefinedTile(int k) {
  const int col = k < 48 ? k % 8 : 7 - k % 8;
  return {1560.0f + 840.0f * static_cast<float>(col), 840.0f + 840.0f * static_cast<float>(k / 8), kTileSide,
          kTileSide};
}

}  // namespace tilvero::form1
