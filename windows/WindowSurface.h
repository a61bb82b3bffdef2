#pragma once
// The window's own surface, beneath the tiles and the buttons: the
// window's colour, the background picture at the top-left one picture
// pixel to one device pixel, the frame round the buttons and the hint.

#include <windows.h>

#include "GdiObjects.h"
#include "TwipScale.h"

namespace tilvero::windows {

class WindowSurface {
 public:
  explicit WindowSurface(const TwipScale& scale);

  void SetBackground(DibPicture picture) { background_ = std::move(picture); }

  // Paints the whole of a window `size` large on `dc`; the caller clips it
  // to what needs painting.
  void Paint(HDC dc, PixelSize size) const;

 private:
  const TwipScale& scale_;
  DibPicture background_;
  Font hintFont_;
};

}  // namespace tilvero::windows
