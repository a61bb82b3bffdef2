// The bare mover: the least a Qt Widgets program does to slide one tile
// across the screen's picture. Like the floor it grabs the primary screen
// and shows it in one frameless window; one child widget of a tile's size
// (a quarter of the screen each way, the largest tile the puzzle draws)
// shows its own piece of the grab and moves by one slide step (400 twips)
// on every display frame, to the right edge and back, for as long as it
// runs. The puzzle's shuffling is measured against it.

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

class Picture : public QWidget {
 public:
  Picture(QWidget* parent, QPixmap picture, QPoint from)
      : QWidget(parent, parent == nullptr ? Qt::Window | Qt::FramelessWindowHint : Qt::Widget),
        picture_(std::move(picture)),
        from_(from) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter(this).drawPixmap(event->rect(), picture_, event->rect().translated(from_));
  }

 private:
  QPixmap picture_;
  QPoint from_;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");  // as the puzzle does
  QApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  const QPixmap grab = screen->grabWindow(0);
  Picture window(nullptr, grab, QPoint(0, 0));
  window.setGeometry(screen->geometry());
  const QSize tile(screen->size().width() / 4, screen->size().height() / 4);
  Picture mover(&window, grab, QPoint(0, 0));
  mover.setGeometry(QRect(QPoint(0, 0), tile));
  window.show();

  // One step of 400 twips (at 15 twips a pixel) per frame, there and back.
  const double step = 400.0 / 15.0;
  const int far = screen->size().width() - tile.width();
  double x = 0, direction = 1;
  QTimer frames;
  frames.setTimerType(Qt::PreciseTimer);
  const double refresh = screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
  frames.setInterval(static_cast<int>(std::lround(1000.0 / refresh)));
  QObject::connect(&frames, &QTimer::timeout, [&] {
    x += direction * step;
    if (x >= far || x <= 0) {
      x = std::clamp(x, 0.0, static_cast<double>(far));
      direction = -direction;
    }
    mover.move(static_cast<int>(std::lround(x)), 0);
  });
  frames.start();
  return QApplication::exec();
}
