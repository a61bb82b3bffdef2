// Start-up on the real window under the offscreen platform (800 × 800 at
// 96 DPI), with the screen's picture supplied by the test: every tile shows
// its block of the screen, spare tiles below the screen show the button
// face, and a capture that fails leaves plain tiles in a playable window.

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <optional>

#include "QtPuzzle.h"
#include "ScreenCapture.h"
#include "xdriver/TestPicture.h"

using namespace tilvero;
using namespace tilvero::testing;

namespace {

constexpr int kScreenW = 800, kScreenH = 800;

QPixmap PositionScreen(QScreen*) { return QPixmap::fromImage(xdriver::CoordinatePicture(kScreenW, kScreenH)); }

// What a tile shows, rendered at the given device pixel ratio.
QImage Render(QWidget& tile, qreal ratio = 1.0) {
  QImage image(tile.size() * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::magenta);
  tile.render(&image);
  return image;
}

}  // namespace

class StartupOnQtTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, kScreenW, kScreenH));
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 96.0);
  }

  // Judged from what the tiles show: the screen's pixel that each tile's
  // inside shows, against where that inside lies on the window. Every
  // tile shows the screen at the same offset, so the tiles together show
  // the screen as it was, only cut, whether or not the grid divides the
  // screen into whole pixels (800 / 7 does not).
  void everyGridTileShowsTheScreenAtOneOffset_data() {
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::newRow("5 x 4") << 5 << 4;
    QTest::newRow("4 x 7") << 4 << 7;
    QTest::newRow("7 x 5") << 7 << 5;
    QTest::newRow("7 x 7") << 7 << 7;
    QTest::newRow("8 x 8") << 8 << 8;
  }
  void everyGridTileShowsTheScreenAtOneOffset() {
    QFETCH(int, cols);
    QFETCH(int, rows);
    QtPuzzle p(cols, rows, PositionScreen);
    PuzzleWindow& window = p.Window();
    QVERIFY(window.isVisible());
    QVERIFY(window.TileAt(0).isHidden());
    QVERIFY(!window.TileAt(0).HasPicture());

    constexpr int b = Tile::kBorder;
    std::optional<QPoint> common;
    for (int k = 1; k < cols * rows; ++k) {
      Tile& tile = window.TileAt(static_cast<int16_t>(k));
      const QImage shown = Render(tile);
      const QRect inside = QRect(QPoint(0, 0), tile.size()).adjusted(b, b, -b, -b);
      for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
          const QPoint onWindow = tile.pos() + QPoint(x, y);
          if (onWindow.x() >= kScreenW || onWindow.y() >= kScreenH) continue;  // past the screen's picture
          const QPoint offset = xdriver::DecodeCoordinate(shown.pixel(x, y)) - onWindow;
          if (!common) common = offset;
          if (offset != *common) {
            QFAIL(qPrintable(QStringLiteral("tile %1 at (%2, %3) inside shows the screen at offset (%4, %5), "
                                            "the others at (%6, %7)")
                                 .arg(k)
                                 .arg(x)
                                 .arg(y)
                                 .arg(offset.x())
                                 .arg(offset.y())
                                 .arg(common->x())
                                 .arg(common->y())));
          }
        }
      }
    }
    QVERIFY(common.has_value());
    // A tile's inside starts with the screen's pixel at the tile's own
    // corner: the picture lies a border's width right of and below where
    // it lay on the surface.
    QCOMPARE(*common, QPoint(-b, -b));
  }

  void spareTilesBelowTheScreenShowTheButtonFace() {
    QtPuzzle p(4, 4, PositionScreen);
    Tile& spare = p.Window().TileAt(40);  // row slot 10: far below the screen
    const QImage shown = Render(spare);
    const QColor face = spare.palette().color(QPalette::Button);
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), face);
    // Tile 16 starts at the screen's bottom edge: its source lies wholly
    // below the picture.
    QCOMPARE(Render(p.Window().TileAt(16)).pixelColor(10, 10), face);
  }

  void tilesShareTheOneCapturedImage() {
    QtPuzzle p(8, 8, PositionScreen);
    const qint64 key = p.platform.ScreenImage().cacheKey();
    QCOMPARE(p.platform.ScreenImage().size(), QSize(kScreenW, kScreenH));
    for (int16_t k = 1; k < 64; ++k) QVERIFY(p.Window().TileAt(k).HasPicture());
    QCOMPARE(p.platform.ScreenImage().cacheKey(), key);
  }

  void aScaledCaptureIsShownAtFullDeviceResolution() {
    QtPuzzle p(5, 4, [](QScreen*) {
      QPixmap sharp = QPixmap::fromImage(xdriver::CoordinatePicture(2 * kScreenW, 2 * kScreenH));
      sharp.setDevicePixelRatio(2.0);
      return sharp;
    });
    Tile& tile = p.Window().TileAt(6);  // column slot 1, row slot 1
    const QImage shown = Render(tile, 2.0);
    const int b = 2 * Tile::kBorder;
    QCOMPARE(xdriver::DecodeCoordinate(shown.pixel(b, b)), QPoint(2 * 160, 2 * 200));
    QCOMPARE(xdriver::DecodeCoordinate(shown.pixel(b + 1, b + 3)), QPoint(2 * 160 + 1, 2 * 200 + 3));
  }

  void aCaptureThatFailsLeavesPlainTilesAndThePuzzlePlays() {
    QtPuzzle p(5, 4, [](QScreen*) { return QPixmap(); });
    PuzzleWindow& form = p.Window();
    QVERIFY(form.isVisible());
    for (int16_t k = 0; k < 64; ++k) QVERIFY(!form.TileAt(k).HasPicture());
    const QImage shown = Render(form.TileAt(7));
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), form.TileAt(7).palette().color(QPalette::Button));
    emit form.TileAt(1).Click(1);
    QVERIFY(p.puzzle.Sliding);
    QVERIFY2(QTest::qWaitFor([&] { return !p.puzzle.Sliding; }), "the slide did not land within 5 s");
    QCOMPARE(p.puzzle.HoleCol, 2);
  }

  void offscreenPlatformRefusesTheRealGrab() {
    // The offscreen platform has no real screen behind it: nothing to capture.
    QtPuzzle p(4, 4, CaptureScreen);
    QVERIFY(p.Window().isVisible());
    for (int16_t k = 0; k < 64; ++k) QVERIFY(!p.Window().TileAt(k).HasPicture());
  }
};

QTEST_MAIN(StartupOnQtTest)
#include "StartupOnQtTest.moc"
