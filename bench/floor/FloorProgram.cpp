// The floor every figure is measured against: the least a Qt program can do
// for the same visible result. It grabs the primary screen once, opens one
// frameless window over it showing the grab, and waits.

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {

class Snapshot : public QWidget {
 public:
  explicit Snapshot(QPixmap picture)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), picture_(std::move(picture)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, picture_); }

 private:
  QPixmap picture_;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  Snapshot window(screen->grabWindow(0));
  window.setGeometry(screen->geometry());
  window.show();
  return QApplication::exec();
}
