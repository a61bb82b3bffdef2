// A slide drawn without moving the tile's widget, under Qt's offscreen
// platform (800 × 800 at 96 DPI). Drawn into the window's backing store: at
// every moment of the slide the store holds what the toolkit paints afresh
// for the window as it stands, whether the way is clear or runs under the
// buttons. Drawn straight to the screen (here a screen of the test's own):
// at every moment the screen shows that picture, the store catches up with
// it whenever the toolkit is to paint or show it, and holds it once the
// tile lands. Either way the landed tile's widget is where its twips place
// it.

#include <QBackingStore>
#include <QCoreApplication>
#include <QExposeEvent>
#include <QPainter>
#include <QTest>
#include <QWindow>
#include <memory>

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

// The first pixel of `area` (all of it when empty) where the two differ.
QString FirstDifference(const QImage& stored, const QImage& painted, QRect area = {}) {
  if (stored.size() != painted.size()) return QStringLiteral("the sizes differ");
  if (area.isEmpty()) area = stored.rect();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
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

// Whether the tile is held for its slide where a button lies over its face.
bool HeldUnderButtons(PuzzleWindow& window, const Tile& tile) {
  return tile.Held() && (tile.Placement().intersects(window.ShuffleButton().geometry()) ||
                         tile.Placement().intersects(window.ExitButton().geometry()));
}

// A screen of the test's own, as the frames leave it. A copy reads only
// inside `root`; beyond it, it reads magenta, which no picture here has.
class TestScreen : public ScreenFrames {
 public:
  TestScreen(QImage& shown, QRect root) : shown_(shown), root_(root) {}
  QRect RootInWindow() const override { return root_; }
  void Draw(const QRegion& copiedTo, QPoint by, const std::vector<ScreenPiece>& pieces) override {
    QImage read = shown_;
    {
      QPainter painter(&read);
      painter.setClipRegion(QRegion(read.rect()) - root_);
      painter.fillRect(read.rect(), Qt::magenta);
    }
    {
      QPainter painter(&shown_);
      painter.setClipRegion(copiedTo);
      painter.drawImage(by, read);
      painter.setClipping(false);
      for (const ScreenPiece& piece : pieces) painter.drawImage(piece.at, piece.image);
    }
    ++draws;
    if (pieces.size() > 1) ++zoneDraws;  // more than the strip: painted under a button
  }
  int draws = 0;
  int zoneDraws = 0;

 private:
  QImage& shown_;
  QRect root_;
};

}  // namespace

class SlideFramesTest : public QObject {
  Q_OBJECT

 private slots:
  // Clicks on a 4 × 4 grid, the hole starting at the top-left under the
  // buttons: tile 4 goes up into it and back down, tile 1 left into it,
  // each under the buttons for part of its way; tile 5 up into the cell
  // tile 1 left, tile 6 left into tile 5's cell (nothing on their ways).
  // Each is drawn into the backing store all the way; the widget stays
  // where the slide began until the tile lands. In the middle of the second
  // slide the exit button is pressed down.
  void everyFrameShowsWhatTheToolkitPaints() {
    QtPuzzle p(4, 4, PositionScreen);
    PuzzleWindow& window = p.Window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(Stored(window), Painted(window));

    int slides = 0;
    for (const int16_t k : {int16_t{4}, int16_t{4}, int16_t{1}, int16_t{5}, int16_t{6}}) {
      ++slides;
      Tile& tile = window.TileAt(k);
      tile.Click(k);
      QVERIFY2(p.puzzle.Sliding, qPrintable(QStringLiteral("tile %1 did not start to slide").arg(k)));
      int moments = 0, drawn = 0, underButtons = 0;
      while (p.puzzle.Sliding) {
        QVERIFY2(moments < 2000, qPrintable(QStringLiteral("tile %1 still slides after 2000 looks").arg(k)));
        QTest::qWait(3);
        ++moments;
        if (tile.Held() && tile.geometry() != tile.Placement()) ++drawn;
        if (HeldUnderButtons(window, tile) && tile.geometry() != tile.Placement()) ++underButtons;
        // From the first look that finds it under the buttons on the way
        // down, the exit button looks pressed: the frames after it lay that
        // look over the face.
        if (slides == 2 && underButtons == 1) window.ExitButton().setDown(true);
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
      window.ExitButton().setDown(false);
    }
  }

  // The same clicks and one more, the frames drawn on a screen whose top
  // 60 rows a copy cannot read: tile 2, from the top row down into tile 6's
  // cell, comes out from there. In the middle of tile 6's slide the window
  // is exposed, and later the toolkit repaints it all.
  void framesOnTheScreenShowWhatTheToolkitPaints() {
    QtPuzzle p(4, 4, PositionScreen);
    PuzzleWindow& window = p.Window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QImage shown = Stored(window);
    const QRect root = window.rect().adjusted(0, 60, 0, 0);
    auto owned = std::make_unique<TestScreen>(shown, root);
    TestScreen& screen = *owned;
    window.SlideFrames().DrawOnScreenWith(std::move(owned));

    for (const int16_t k : {int16_t{4}, int16_t{4}, int16_t{1}, int16_t{5}, int16_t{6}, int16_t{2}}) {
      Tile& tile = window.TileAt(k);
      tile.Click(k);
      QVERIFY2(p.puzzle.Sliding, qPrintable(QStringLiteral("tile %1 did not start to slide").arg(k)));
      const int drawsBefore = screen.draws;
      const int zoneDrawsBefore = screen.zoneDraws;
      int moments = 0;
      while (p.puzzle.Sliding) {
        QVERIFY2(moments < 2000, qPrintable(QStringLiteral("tile %1 still slides after 2000 looks").arg(k)));
        QTest::qWait(3);
        ++moments;
        const auto where = [&] {
          return QStringLiteral("tile %1 placed at (%2, %3), look %4")
              .arg(k)
              .arg(tile.Placement().x())
              .arg(tile.Placement().y())
              .arg(moments);
        };
        if (!tile.Held()) {  // moved by the toolkit, which shows its store
          shown = Stored(window);
          continue;
        }
        if (k == 6 && (moments == 3 || moments == 6)) {
          if (moments == 3) {
            QExposeEvent expose{QRegion(window.rect())};
            QCoreApplication::sendEvent(window.windowHandle(), &expose);
          } else {
            window.update();
          }
          const QImage stored = Stored(window);
          const QString difference = FirstDifference(stored, Painted(window));
          QVERIFY2(difference.isEmpty(), qPrintable(where() + QStringLiteral(", the store caught up: ") + difference));
          shown = stored;  // what the toolkit then shows
        }
        const QString difference = FirstDifference(shown, Painted(window), root);
        QVERIFY2(difference.isEmpty(), qPrintable(where() + QStringLiteral(", on the screen: ") + difference));
      }
      QVERIFY2(screen.draws > drawsBefore,
               qPrintable(QStringLiteral("tile %1 was never drawn on the screen in %2 looks").arg(k).arg(moments)));
      if (k == 1 || k == 4) {
        QVERIFY2(screen.zoneDraws > zoneDrawsBefore,
                 qPrintable(QStringLiteral("tile %1 was never drawn on the screen under the buttons").arg(k)));
      }
      QVERIFY(!tile.Held());
      QCOMPARE(tile.geometry(), tile.Placement());
      const QImage stored = Stored(window);
      const QString difference = FirstDifference(stored, Painted(window));
      QVERIFY2(difference.isEmpty(),
               qPrintable(QStringLiteral("tile %1 landed, in the store: %2").arg(k).arg(difference)));
      shown = stored;
    }
  }
};

QTEST_MAIN(SlideFramesTest)
#include "SlideFramesTest.moc"
