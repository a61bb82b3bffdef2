// The bare window: the least any Qt Widgets program does before the user
// sees it. It opens one frameless window of the primary screen's size,
// filled with the toolkit's own background, and waits. No capture, no
// controls: start-up is measured against it to see what the puzzle adds.

#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char** argv) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");  // as the puzzle does
  QApplication app(argc, argv);
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window.setGeometry(QGuiApplication::primaryScreen()->geometry());
  window.show();
  return QApplication::exec();
}
