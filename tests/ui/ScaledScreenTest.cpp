// The puzzle on a scaled screen, as a Wayland session shows it: the window
// full screen, its surface (and so the first row and column of tiles)
// reaching past its top and left edges, drawn at a device pixel ratio
// through Qt's own backing store, and the screen's picture one picture
// pixel to one device pixel. What the window shows is read back from the
// backing store: every tile's inside shows the screen at one common shift,
// the first row and column as well as the rest.
//
// Each run draws at the ratio TILVERO_TEST_RATIO names (1.5 without it):
// Qt takes it from the offscreen screen's logical DPI over its base of 96,
// once, at start.

#include <QApplication>
#include <QBackingStore>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "QtPuzzle.h"
#include "xdriver/TestPicture.h"

using namespace tilvero;
using namespace tilvero::testing;

namespace {

// The screen in device pixels: whole screen pixels at every ratio tried.
constexpr int kDeviceW = 840, kDeviceH = 630;

QPixmap CoordinateScreen(QScreen* screen) {
  QPixmap picture = QPixmap::fromImage(xdriver::CoordinatePicture(kDeviceW, kDeviceH));
  picture.setDevicePixelRatio(static_cast<double>(kDeviceW) / screen->geometry().width());
  return picture;
}

QString Shift(QPoint p) { return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()); }

// How many of a tile's pixels show the screen at each shift.
using ShiftCounts = std::map<std::pair<int, int>, int>;

QString Describe(const ShiftCounts& counts) {
  QStringList parts;
  for (const auto& [shift, n] : counts) {
    parts << QStringLiteral("%1 pixels at %2").arg(n).arg(Shift(QPoint(shift.first, shift.second)));
  }
  return parts.join(QStringLiteral(", "));
}

}  // namespace

class ScaledScreenTest : public QObject {
  Q_OBJECT

 public:
  explicit ScaledScreenTest(double ratio) : ratio_(ratio) {}

 private slots:
  void initTestCase() {
    QScreen* screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->devicePixelRatio(), ratio_);
    QCOMPARE(screen->logicalDotsPerInchX(), 96.0);
  }

  void everyTileShowsTheScreenAtOneShift_data() {
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::newRow("5 x 4") << 5 << 4;
    QTest::newRow("7 x 5") << 7 << 5;
    QTest::newRow("4 x 7") << 4 << 7;
    QTest::newRow("8 x 8") << 8 << 8;
  }
  void everyTileShowsTheScreenAtOneShift() {
    QFETCH(int, cols);
    QFETCH(int, rows);
    QtPuzzle p(cols, rows, CoordinateScreen);
    PuzzleWindow& window = p.Window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry(), QGuiApplication::primaryScreen()->geometry());
    const QPoint surface = window.Surface().pos();
    QVERIFY2(surface.x() < 0 && surface.y() < 0,
             qPrintable(QStringLiteral("the surface lies at %1 on the window").arg(Shift(surface))));
    window.repaint();
    QPaintDevice* store = window.backingStore()->paintDevice();
    QCOMPARE(store->devType(), int(QInternal::Image));
    const QImage shown = *static_cast<QImage*>(store);
    QCOMPARE(shown.size(), QSize(kDeviceW, kDeviceH));

    // A tile's inside shows its block of the screen at its inner corner:
    // the picture lies `exact` device pixels from where it is shown, a
    // fraction at most ratios, to be rounded to a whole shift.
    const QPointF exact = -QPointF(surface + QPoint(Tile::kBorder, Tile::kBorder)) * ratio_;
    const QRect buttons = window.ExitButton().geometry().united(window.ShuffleButton().geometry());
    std::vector<ShiftCounts> tiles(static_cast<size_t>(cols * rows));
    ShiftCounts all;
    for (int k = 1; k < cols * rows; ++k) {
      ShiftCounts& counts = tiles[static_cast<size_t>(k)];
      const QRect inner = window.TileAt(static_cast<int16_t>(k))
                              .geometry()
                              .adjusted(Tile::kBorder, Tile::kBorder, -Tile::kBorder, -Tile::kBorder);
      // Device pixels wholly inside the inner area, on the window, not
      // under a button, whose picture pixel lies inside the picture.
      for (int y = int(std::ceil((inner.top() + surface.y()) * ratio_));
           y < int(std::floor((inner.bottom() + 1 + surface.y()) * ratio_)); ++y) {
        for (int x = int(std::ceil((inner.left() + surface.x()) * ratio_));
             x < int(std::floor((inner.right() + 1 + surface.x()) * ratio_)); ++x) {
          if (x < 0 || y < 0 || x >= kDeviceW || y >= kDeviceH) continue;
          const QPointF inPicture = QPointF(x, y) + exact;
          if (inPicture.x() < 1 || inPicture.x() >= kDeviceW - 1 || inPicture.y() < 1 ||
              inPicture.y() >= kDeviceH - 1) {
            continue;
          }
          const QRectF onSurface(QPointF(x, y) / ratio_ - QPointF(surface), QSizeF(1, 1) / ratio_);
          if (onSurface.intersects(QRectF(buttons))) continue;
          const QPoint shift = xdriver::DecodeCoordinate(shown.pixel(x, y)) - QPoint(x, y);
          ++counts[{shift.x(), shift.y()}];
          ++all[{shift.x(), shift.y()}];
        }
      }
      QVERIFY2(!counts.empty(), qPrintable(QStringLiteral("tile %1 has no pixel to judge").arg(k)));
    }
    // The shift most pixels show is the common one; a tile shows it alone.
    const auto most =
        std::max_element(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    const QPoint common(most->first.first, most->first.second);
    QStringList others;
    for (int k = 1; k < cols * rows; ++k) {
      const ShiftCounts& counts = tiles[static_cast<size_t>(k)];
      if (counts.size() == 1 && counts.begin()->first == most->first) continue;
      others << QStringLiteral("tile %1 (row %2, column %3) %4")
                    .arg(k)
                    .arg(k / cols + 1)
                    .arg(k % cols + 1)
                    .arg(Describe(counts));
    }
    QVERIFY2(others.isEmpty(), qPrintable(QStringLiteral("%1 tiles show the screen at another shift than %2: %3")
                                              .arg(others.size())
                                              .arg(Shift(common))
                                              .arg(others.mid(0, 4).join(QStringLiteral("; ")))));
    // The whole shift nearest the exact one.
    QVERIFY2(std::abs(common.x() - exact.x()) <= 0.5 && std::abs(common.y() - exact.y()) <= 0.5,
             qPrintable(QStringLiteral("the tiles show the screen at %1, (%2, %3) from where it lies")
                            .arg(Shift(common))
                            .arg(exact.x())
                            .arg(exact.y())));
  }

 private:
  double ratio_;
};

int main(int argc, char** argv) {
  const double ratio = qEnvironmentVariable("TILVERO_TEST_RATIO", QStringLiteral("1.5")).toDouble();
  QTemporaryFile screens(QDir::tempPath() + QStringLiteral("/tilvero-screens-XXXXXX.json"));
  if (!screens.open()) return 2;
  screens.write(QStringLiteral(R"({"screens": [{"name": "scaled", "x": 0, "y": 0, "width": %1, "height": %2, )"
                               R"("logicalDpi": %3, "logicalBaseDpi": 96}]})")
                    .arg(kDeviceW)
                    .arg(kDeviceH)
                    .arg(96 * ratio)
                    .toUtf8());
  screens.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
  // A Wayland session: the window goes full screen.
  qputenv("XDG_SESSION_TYPE", "wayland");
  QApplication app(argc, argv);
  ScaledScreenTest test(ratio);
  return QTest::qExec(&test, argc, argv);
}

#include "ScaledScreenTest.moc"
