#pragma once
// The puzzle's board as the session tests' probes find it in a screenshot:
// on a desktop of 96 DPI, on a screen that the grid divides into whole
// pixels, laid out by the program's own window layout and twip conversion.
// The window's content lies where a window 50 twips larger than the screen
// on every side would put it, so it starts 50 twips (3 pixels) up and left
// of the screen's corner. Everything is in device pixels: `scale` of them
// to a screen pixel.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "startup/TwipScale.h"
#include "startup/WindowLayout.h"

namespace tilvero::testing {

// Twips to screen pixels by the program's own conversion, at 96 DPI.
inline int Pixels(double twips) { return TwipScale(96, 96).PixelsX(twips); }

inline constexpr int kBorder = 2;  // a tile's sunken border, in screen pixels

struct SessionBoard {
  int cols = 0, rows = 0, scale = 1;
  QSize screen;  // in screen pixels

  int TileW() const { return screen.width() / cols; }
  int TileH() const { return screen.height() / rows; }
  QPoint Origin() const { return QPoint(Pixels(-layout::kOverhang), Pixels(-layout::kOverhang)) * scale; }
  // A rectangle given in twips on the window.
  QRect OnScreen(const layout::TwipRect& r) const {
    return {Origin() + QPoint(Pixels(r.left), Pixels(r.top)) * scale, QSize(Pixels(r.width), Pixels(r.height)) * scale};
  }
  QRect Cell(int cell) const {
    return {Origin() + QPoint(cell % cols * TileW(), cell / cols * TileH()) * scale, QSize(TileW(), TileH()) * scale};
  }
  QRect Inner(int cell) const {
    const int b = kBorder * scale;
    return Cell(cell).adjusted(b, b, -b, -b);
  }
  // The two buttons stand above the tiles, in the top-left cell.
  bool UnderButton(QPoint p) const {
    return OnScreen(layout::kShuffleButton).contains(p) || OnScreen(layout::kExitButton).contains(p);
  }
};

inline QString Hex(QRgb c) { return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

inline QString Point(QPoint p) { return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()); }

// The label, painted on the window's surface where the hole leaves it: a
// black box with green words. It shows that the window's content lies
// where it should from its top-left on. Tells `report` (anything with
// Fail(QString)) when it is not there.
template <class Report>
void CheckLabel(const QImage& shot, const SessionBoard& board, Report& report) {
  const QRect label = board.OnScreen(layout::kHint).intersected(board.Inner(0)).intersected(shot.rect());
  int black = 0, green = 0;
  for (int y = label.top(); y <= label.bottom(); ++y) {
    for (int x = label.left(); x <= label.right(); ++x) {
      const QColor c = QColor::fromRgb(shot.pixel(x, y));
      if (c.red() == 0 && c.green() == 0 && c.blue() == 0) ++black;
      if (c.green() >= 96 && c.red() < 64 && c.blue() < 64 && c.green() > 2 * c.red()) ++green;
    }
  }
  const int area = label.width() * label.height();
  if (label.isEmpty() || black * 2 < area || green < 20) {
    report.Fail(QStringLiteral("no label in the hole at %1,%2 %3x%4 (%5 black, %6 green pixels)")
                    .arg(label.x())
                    .arg(label.y())
                    .arg(label.width())
                    .arg(label.height())
                    .arg(black)
                    .arg(green));
  }
}

}  // namespace tilvero::testing
