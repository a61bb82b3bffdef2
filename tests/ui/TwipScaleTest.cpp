// Twips to pixels: one whole factor for every DPI, and tiles that meet on
// the screen wherever their edges fall between two pixels.

#include <QTest>

#include "TwipScale.h"

using namespace tilvero;

class TwipScaleTest : public QObject {
  Q_OBJECT

 private slots:
  void twipsPerPixelIsTheNearestWholeNumber_data() {
    QTest::addColumn<double>("dpi");
    QTest::addColumn<float>("twipsPerPixel");
    QTest::newRow("96 DPI, 100 %") << 96.0 << 15.0f;
    QTest::newRow("110 DPI: 13.09") << 110.0 << 13.0f;
    QTest::newRow("120 DPI, 125 %") << 120.0 << 12.0f;
    QTest::newRow("144 DPI, 150 %") << 144.0 << 10.0f;
    QTest::newRow("168 DPI, 175 %: 8.57") << 168.0 << 9.0f;
    QTest::newRow("192 DPI, 200 %: 7.5") << 192.0 << 8.0f;
    QTest::newRow("288 DPI, 300 %") << 288.0 << 5.0f;
    QTest::newRow("absurdly dense: at least 1") << 5000.0 << 1.0f;
    QTest::newRow("no DPI known: 96") << 0.0 << 15.0f;
  }
  void twipsPerPixelIsTheNearestWholeNumber() {
    QFETCH(double, dpi);
    QFETCH(float, twipsPerPixel);
    const TwipScale scale(dpi, dpi);
    QCOMPARE(scale.TwipsPerPixelX(), twipsPerPixel);
    QCOMPARE(scale.TwipsPerPixelY(), twipsPerPixel);
  }

  // Neighbouring tiles of a grid, converted one by one: each ends where the
  // next begins, or one pixel past it; never short of it.
  void neighbouringTilesMeetWithoutAGap_data() {
    QTest::addColumn<int>("screenPixels");
    QTest::addColumn<int>("tiles");
    QTest::addColumn<double>("dpi");
    QTest::newRow("1366 across, 4 columns") << 1366 << 4 << 96.0;
    QTest::newRow("1366 across, 7 columns") << 1366 << 7 << 96.0;
    QTest::newRow("1920 across, 7 columns") << 1920 << 7 << 96.0;
    QTest::newRow("768 down, 7 rows") << 768 << 7 << 96.0;
    QTest::newRow("1080 down, 8 rows at 168 DPI") << 1080 << 8 << 168.0;
    QTest::newRow("2560 across, 7 columns at 192 DPI") << 2560 << 7 << 192.0;
  }
  void neighbouringTilesMeetWithoutAGap() {
    QFETCH(int, screenPixels);
    QFETCH(int, tiles);
    QFETCH(double, dpi);
    const TwipScale scale(dpi, dpi);
    const int tileTwips = screenPixels * static_cast<int>(scale.TwipsPerPixelX()) / tiles;
    for (int k = 0; k + 1 < tiles; ++k) {
      const QRect tile = scale.TilePixels(k * tileTwips, 0, tileTwips, tileTwips);
      const QRect next = scale.TilePixels((k + 1) * tileTwips, 0, tileTwips, tileTwips);
      QVERIFY2(tile.right() + 1 >= next.left() && tile.right() <= next.left(),
               qPrintable(QStringLiteral("tile %1 ends at %2, tile %3 begins at %4")
                              .arg(k)
                              .arg(tile.right())
                              .arg(k + 1)
                              .arg(next.left())));
    }
  }

  // A sliding tile moves 400 twips a step, which is no whole number of
  // pixels at most DPIs: its size stays the same all the way.
  void aTileKeepsItsSizeWhileItSlides() {
    const TwipScale scale(96, 96);
    const int width = 5122, height = 1645;  // 1366 x 768, 4 x 7
    const QSize resting = scale.TilePixels(0, 0, width, height).size();
    for (int step = 0; step <= 13; ++step) {
      QCOMPARE(scale.TilePixels(step * 400, step * 400, width, height).size(), resting);
    }
  }
};

QTEST_GUILESS_MAIN(TwipScaleTest)
#include "TwipScaleTest.moc"
