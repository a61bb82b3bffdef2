#include "Application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <chrono>
#include <exception>

#include "DesktopScreen.h"
#include "FatalError.h"
#include "StartPuzzle.h"
#include "QtStartupPlatform.h"
#include "Resources.h"
#include "ScreenCapture.h"
#include "SessionBus.h"
#include "StartupTrace.h"

namespace tilvero {

namespace {

// How long a program that has ended stays, without any window, for the
// desktop's answer to a request it stopped waiting for: that answer names
// a file with the screen's picture, which only we know to remove.
constexpr std::chrono::seconds kLateAnswerPatience{60};

}  // namespace

int RunApplication(const char* programName, RandomSource& random, const AfterStartup& afterStartup) {
  // Controls are laid out in twips converted at the screen's own DPI; the
  // toolkit must not scale them again. One of our pixels is one device
  // pixel, but for a Wayland desktop at a fractional scale: there Qt 6.8
  // lays out in the desktop's logical pixels all the same (the controls come
  // out as large as on X11 at that DPI) and draws at the monitor's own
  // resolution, the tiles one picture pixel to one device pixel.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

  // Where the D-Bus library finds no session bus, neither through the
  // variable nor at its default place, it would launch one of its own (a
  // daemon, files in the home folder) the first time the toolkit looks for
  // accessibility services. Outside a desktop session there is nobody to
  // talk to: say so instead of starting anything.
  if (!SessionBusFound()) qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");

  // The program reads no command line: the toolkit sees only our name.
  int toolkitArgc = 1;
  char* toolkitArgv[] = {const_cast<char*>(programName), nullptr};
  QApplication app(toolkitArgc, toolkitArgv);
  QApplication::setApplicationName(QStringLiteral("Tilvero"));
  QApplication::setApplicationVersion(QStringLiteral(TILVERO_VERSION));
  // Names the installed desktop entry, so that a Wayland desktop shows the
  // window with the entry's name and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.tilvero.Tilvero"));
  // Asked for before anything else is set up: the desktop may take seconds.
  ScreenPictureInAdvance screenPicture(QGuiApplication::primaryScreen());
  // The picture shows every screen; the puzzle takes the one the desktop
  // calls primary, decided once for the picture's part and the window.
  QScreen* const puzzleScreen = ScreenForThePuzzle();
  RegisterResources();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tilvero/tilvero.ico")));
  QApplication::setQuitOnLastWindowClosed(false);
  MarkStartup(StartupMark::ToolkitReady);

  Puzzle puzzle(random);
  QtStartupPlatform platform(puzzle, puzzleScreen,
                             [&screenPicture](QScreen* screen) { return screenPicture.Take(screen); });
  int status = 0;
  try {
    StartPuzzle(puzzle, platform);
    MarkStartup(StartupMark::WindowShown);
    if (afterStartup) afterStartup(puzzle, *platform.CreatedWindow());
  } catch (const std::exception& error) {
    ReportFatalError(QString::fromUtf8(error.what()));
    status = 1;
  }
  if (status == 0) status = QApplication::exec();
  // The window is gone by now; the exit's status is kept.
  AwaitLateDesktopPictures(kLateAnswerPatience);
  return status;
}

}  // namespace tilvero
