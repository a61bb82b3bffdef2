// Where a tile's block of the screen lands in device pixels, at the
// ratios the toolkit draws without scaling the picture: the tiles of the
// first row and column, which lie partly outside the window (their corner
// at a negative, mostly fractional device position), a tile inside, and
// tiles that the picture's edge cuts.
//
// The window of these cases is a full-screen one whose surface lies 3
// pixels up and left of it: a tile that lies at `window` in the window
// shows the block at `window + (3, 3)` of the screen, its inner area 2
// pixels in from its edges.

#include <QTest>

#include "BlockPixels.h"

using namespace tilvero;

namespace {

const QRect kInner(2, 2, 76, 80);  // in a tile of 80 × 84
const QSize kPicture(840, 630);    // the whole screen, in its own pixels
const QPoint kSurface(-3, -3);     // the surface's place on the window
const QSize kTile(80, 84);

}  // namespace

class BlockPixelsTest : public QObject {
  Q_OBJECT

 private slots:
  void blockLandsOnWholeDevicePixels_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QPoint>("window");  // the tile's corner on the window, in tile pixels
    QTest::addColumn<QRect>("inside");
    QTest::addColumn<QRect>("target");
    QTest::addColumn<QRect>("source");
    // The first row: the corner 3 pixels above the window.
    QTest::newRow("1, first row") << 1.0 << QPoint(77, -3) << QRect(79, -1, 76, 80) << QRect(79, -1, 76, 80)
                                  << QRect(80, 0, 76, 80);
    QTest::newRow("1.25, first row") << 1.25 << QPoint(77, -3) << QRect(99, -1, 95, 100) << QRect(99, -1, 95, 100)
                                     << QRect(100, 0, 95, 100);
    QTest::newRow("1.5, first row") << 1.5 << QPoint(77, -3) << QRect(119, -1, 114, 120) << QRect(119, -1, 114, 120)
                                    << QRect(120, 0, 114, 120);
    QTest::newRow("1.75, first row") << 1.75 << QPoint(77, -3) << QRect(138, -2, 133, 140) << QRect(138, -2, 133, 140)
                                     << QRect(140, 0, 133, 140);
    QTest::newRow("2, first row") << 2.0 << QPoint(77, -3) << QRect(158, -2, 152, 160) << QRect(158, -2, 152, 160)
                                  << QRect(160, 0, 152, 160);
    // The first column: the corner 3 pixels left of the window.
    QTest::newRow("1, first column") << 1.0 << QPoint(-3, 81) << QRect(-1, 83, 76, 80) << QRect(-1, 83, 76, 80)
                                     << QRect(0, 84, 76, 80);
    QTest::newRow("1.25, first column") << 1.25 << QPoint(-3, 81) << QRect(-1, 104, 95, 100) << QRect(-1, 104, 95, 100)
                                        << QRect(0, 105, 95, 100);
    QTest::newRow("1.5, first column") << 1.5 << QPoint(-3, 81) << QRect(-1, 125, 114, 120) << QRect(-1, 125, 114, 120)
                                       << QRect(0, 126, 114, 120);
    QTest::newRow("1.75, first column") << 1.75 << QPoint(-3, 81) << QRect(-2, 145, 133, 140)
                                        << QRect(-2, 145, 133, 140) << QRect(0, 147, 133, 140);
    QTest::newRow("2, first column") << 2.0 << QPoint(-3, 81) << QRect(-2, 166, 152, 160) << QRect(-2, 166, 152, 160)
                                     << QRect(0, 168, 152, 160);
    // The corner tile, outside the window on both sides.
    QTest::newRow("1.5, corner") << 1.5 << QPoint(-3, -3) << QRect(-1, -1, 114, 120) << QRect(-1, -1, 114, 120)
                                 << QRect(0, 0, 114, 120);
    // Inside the window: the same shift as the edges' at each ratio.
    QTest::newRow("1.25, inside") << 1.25 << QPoint(77, 81) << QRect(99, 104, 95, 100) << QRect(99, 104, 95, 100)
                                  << QRect(100, 105, 95, 100);
    QTest::newRow("1.5, inside") << 1.5 << QPoint(77, 81) << QRect(119, 125, 114, 120) << QRect(119, 125, 114, 120)
                                 << QRect(120, 126, 114, 120);
    QTest::newRow("1.75, inside") << 1.75 << QPoint(77, 81) << QRect(138, 145, 133, 140) << QRect(138, 145, 133, 140)
                                  << QRect(140, 147, 133, 140);
    // Cut by the picture's right edge (560 screen pixels at 1.5): the rest
    // of the inner area is no part of the target.
    QTest::newRow("1.5, cut at the right")
        << 1.5 << QPoint(517, 81) << QRect(779, 125, 114, 120) << QRect(779, 125, 60, 120) << QRect(780, 126, 60, 120);
    QTest::newRow("1.75, cut at the bottom")
        << 1.75 << QPoint(77, 337) << QRect(138, 593, 133, 140) << QRect(138, 593, 133, 35) << QRect(140, 595, 133, 35);
    // Wholly below the picture: nothing of it to show.
    QTest::newRow("1.5, below the picture")
        << 1.5 << QPoint(77, 437) << QRect(119, 659, 114, 120) << QRect() << QRect();
  }
  void blockLandsOnWholeDevicePixels() {
    QFETCH(double, ratio);
    QFETCH(QPoint, window);
    QFETCH(QRect, inside);
    QFETCH(QRect, target);
    QFETCH(QRect, source);
    const QPointF origin = QPointF(window) * ratio;
    const QRect block(window - kSurface, kTile);
    const BlockPixels placed = PlaceBlock(ratio, origin, kInner, block, kPicture);
    QCOMPARE(placed.inside, inside);
    if (target.isEmpty()) {
      QVERIFY2(placed.target.isEmpty(), qPrintable(QStringLiteral("the target is %1, %2, %3 x %4")
                                                       .arg(placed.target.x())
                                                       .arg(placed.target.y())
                                                       .arg(placed.target.width())
                                                       .arg(placed.target.height())));
      QVERIFY(placed.source.isEmpty());
      return;
    }
    QCOMPARE(placed.target, target);
    QCOMPARE(placed.source, source);
  }
};

QTEST_APPLESS_MAIN(BlockPixelsTest)
#include "BlockPixelsTest.moc"
