// Tilvero: the screen as a sliding-tile puzzle.

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <exception>

#include "FatalError.h"
#include "Main.h"
#include "Module1.h"
#include "QtStartupPlatform.h"
#include "RandomSource.h"
#include "ScreenCapture.h"

int main(int argc, char** argv) {
  // Controls are laid out in twips converted at the screen's own DPI, with
  // one of our pixels to one device pixel; the toolkit must not scale again.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

  // The program reads no command line: the toolkit sees only our name.
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("tilvero"), nullptr};
  QApplication app(toolkitArgc, toolkitArgv);
  QApplication::setApplicationName(QStringLiteral("Tilvero"));
  QApplication::setApplicationVersion(QStringLiteral(TILVERO_VERSION));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tilvero/tilvero.ico")));
  QApplication::setQuitOnLastWindowClosed(false);

  tilvero::SeededRandom random;
  tilvero::Module1 module(random);
  tilvero::QtStartupPlatform platform(module, QGuiApplication::primaryScreen(), tilvero::CaptureScreen);
  try {
    tilvero::Main(module, platform);
  } catch (const std::exception& error) {
    tilvero::ReportFatalError(QString::fromUtf8(error.what()));
    return 1;
  }
  return QApplication::exec();
}
