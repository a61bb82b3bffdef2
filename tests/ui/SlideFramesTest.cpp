// A slide drawn straight into the window's backing store, under Qt's
// offscreen platform (800 × 800 at 96 DPI): at every moment of the slide
// the backing store holds what the toolkit paints afresh for the window as
// it stands, whether the way is clear or runs under the buttons, and once
// the tile lands its widget is where its twips place it.

#include <QBackingStore>
#include <QCoreApplication>
#include <QTest>

#include "QtPuzzle.h"
#include "xdriver/TestPicture.h"

using namespace tilvero;
using namespace tilvero::testing;

namespace {

QPixmap PositionScreen(QScreen* screen) {
  return QPixmap::fromImage(xdriver::CoordinatePicture(screen->size().width(), screen->size().height()));
}

// The window's pixels in its backing store, once the toolkit has painted
// whatever it still had to.
QImage Stored(PuzzleWindow& window) {
  QCoreApplication::sendPostedEvents();
  const auto* image = static_cast<const QImage*>(window.backingStore()->paintDevice());
  return image->copy(window.rect()).convertToFormat(QImage::Format_RGB32);
}

// The window painted afresh by the toolkit, as it would after an expose.
QImage Painted(PuzzleWindow& window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

QString FirstDifference(const QImage& stored, const QImage& painted) {
  if (stored.size() != painted.size()) return QStringLiteral("the sizes differ");
  for (int y = 0; y < stored.height(); ++y) {
    for (int x = 0; x < stored.width(); ++x) {
      if (stored.pixel(x, y) != painted.pixel(x, y)) {
        return QStringLiteral("at (%1, %2): stored #%3, painted #%4")
            .arg(x)
            .arg(y)
            .arg(stored.pixel(x, y) & 0xffffff, 6, 16, QChar('0'))
            .arg(painted.pixel(x, y) & 0xffffff, 6, 16, QChar('0'));
      }
    }
  }
  return {};
}

}  // namespace

class SlideFramesTest : public QObject {
  Q_OBJECT

 private slots:
  // Clicks on a 4 × 4 grid, the hole starting at the top-left under the
  // buttons: tile 1 goes left into it (drawn into the backing store until
  // its way meets the buttons, then moved by the toolkit), tile 5 up into
  // the cell tile 1 left, tile 6 left into tile 5's cell (nothing on their
  // ways: drawn into the backing store all the way). Drawn there, the
  // widget stays where the slide began until the tile lands.
  void everyFrameShowsWhatTheToolkitPaints() {
    QtPuzzle p(4, 4, PositionScreen);
    PuzzleWindow& window = p.Window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(Stored(window), Painted(window));

    for (const int16_t k : {int16_t{1}, int16_t{5}, int16_t{6}}) {
      Tile& tile = window.TileAt(k);
      tile.Click(k);
      QVERIFY2(p.puzzle.Sliding, qPrintable(QStringLiteral("tile %1 did not start to slide").arg(k)));
      int moments = 0, drawn = 0;
      while (p.puzzle.Sliding) {
        QVERIFY2(moments < 2000, qPrintable(QStringLiteral("tile %1 still slides after 2000 looks").arg(k)));
        QTest::qWait(3);
        ++moments;
        if (tile.Held() && tile.geometry() != tile.Placement()) ++drawn;
        const QString difference = FirstDifference(Stored(window), Painted(window));
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("tile %1 placed at (%2, %3), look %4: %5")
                                                      .arg(k)
                                                      .arg(tile.Placement().x())
                                                      .arg(tile.Placement().y())
                                                      .arg(moments)
                                                      .arg(difference)));
      }
      QVERIFY2(
          drawn > 0,
          qPrintable(QStringLiteral("tile %1 was never drawn into the backing store in %2 looks").arg(k).arg(moments)));
      QVERIFY(!tile.Held());
      QCOMPARE(tile.geometry(), tile.Placement());
      const QString difference = FirstDifference(Stored(window), Painted(window));
      QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("tile %1 landed: %2").arg(k).arg(difference)));
    }
  }
};

QTEST_MAIN(SlideFramesTest)
#include "SlideFramesTest.moc"
