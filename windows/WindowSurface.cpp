/*
 * Paints the window in layers from back to front: the picture, the plain colour around it, the
 * buttons' frame, then the hint's box and text. Layout rectangles go through the scale at each
 * paint, while the hint's font is made once, at construction.
 */
#include "WindowSurface.h"

#include <string>

#include "Captions.h"
#include "Fonts.h"
#include "WindowLayout.h"
#include "Wide.h"
#include "WinRect.h"

namespace tilvero::windows {

namespace {

// COLORREF keeps red in the low byte, so 0x112233 becomes 0x332211.
COLORREF FromRgb(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

WindowSurface::WindowSurface(const TwipScale& scale)
    : scale_(scale), hintFont_(DefinedFont(scale, layout::kHintFontPoints, true)) {}

void WindowSurface::Paint(HDC dc, PixelSize size) const {
  const int saved = SaveDC(dc);
  if (!background_.Empty()) {
    BitBlt(dc, 0, 0, background_.Width(), background_.Height(), background_.Surface(), 0, 0, SRCCOPY);
    // Keeps the fill below from covering the picture; RestoreDC then lifts the exclusion, so the
    // frame and hint can be drawn over it.
    ExcludeClipRect(dc, 0, 0, background_.Width(), background_.Height());
  }
  const RECT whole{0, 0, size.width, size.height};
  FillRect(dc, &whole, GetSysColorBrush(COLOR_BTNFACE));
  RestoreDC(dc, saved);

  const RECT frame = ToRect(scale_.Pixels(layout::kButtonFrame));
  FrameRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWTEXT));

  RECT hint = ToRect(scale_.Pixels(layout::kHint));
  const Brush hintBack(CreateSolidBrush(FromRgb(layout::kHintBackRgb)));
  FillRect(dc, &hint, hintBack.get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, FromRgb(layout::kHintTextRgb));
  const HGDIOBJ previousFont = SelectObject(dc, hintFont_.get());
  const std::wstring text = Wide(captions::kHint);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &hint, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
  // Takes hintFont_ out of the caller's DC, since a font should not be deleted while selected.
  SelectObject(dc, previousFont);
}

}  // namespace tilvero::windows
