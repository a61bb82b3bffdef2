#pragma once
// Start-up's plain pixel types as Qt's, and back: the arithmetic below the
// window counts in PixelRect and PixelSize, the widgets in QRect and QSize.

#include <QRect>
#include <QSize>

#include "PixelRect.h"

namespace tilvero {

inline QRect ToQRect(const PixelRect& r) { return {r.x, r.y, r.width, r.height}; }
inline PixelRect ToPixelRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
inline PixelSize ToPixelSize(const QSize& s) { return {s.width(), s.height()}; }

}  // namespace tilvero
