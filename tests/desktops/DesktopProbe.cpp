// The eyes and hands of the desktop session test (desktop-session.sh):
//
//   desktop_probe picture OUT.png W H
//       writes the coordinate picture, the session's wallpaper: every pixel
//       tells where it is (R = x & 255, G = y & 255,
//       B = (x >> 8 & 15) | (y >> 8 & 15) << 4).
//   desktop_probe shot SOURCE OUT.png
//       takes one screenshot. SOURCE is x11 (the root window of $DISPLAY),
//       gnome (org.gnome.Shell.Screenshot; the shell runs with
//       --unsafe-mode) or kwin (org.kde.KWin.ScreenShot2; this program's
//       desktop entry grants it).
//   desktop_probe desktop SOURCE OUT.png
//       takes a screenshot and succeeds when it shows the wallpaper on at
//       least nine tenths of the screen (the rest: the top bar, a panel).
//   desktop_probe watch SOURCE puzzle|bare REF.png OUTDIR SECONDS --grid CxR [options]
//       samples the screen one screenshot after another and sorts every
//       sample: the old desktop (every row that shows only wallpaper in
//       REF.png still does), the complete frame (the whole puzzle as
//       start-up lays it out, as `board` checks it, or for "bare" one
//       colour over four fifths of the screen), with --flash the desktop's
//       white flash for a screenshot (before the first complete sample
//       only), or anything else. Writes
//       OUTDIR/ready after the first sample; stops after two complete
//       samples in a row, ten samples of anything else, or SECONDS. Prints each sample's class and times
//       (CLOCK_REALTIME, ns) and "first-complete BEGIN END" (when the
//       first complete sample was begun and taken), and keeps the first
//       complete sample and the first samples of anything else in OUTDIR.
//       Exit 0 when every sample was the desktop or complete, 1 when one
//       was neither (named), 3 when no sample was complete.
//   desktop_probe board SHOT.png REF.png [REF.png...] --grid CxR [options]
//       succeeds when the screenshot shows the puzzle full screen as
//       start-up lays it out: every tile's inside shows the screen as one
//       of the REF screenshots (the desktop before and after) showed it,
//       all tiles at one common offset; every tile's border whole (nothing
//       drawn above the window); the label in the hole.
//       options: --ignore X,Y,W,H  a box of the desktop (the pointer) whose
//                pixels may differ in the tiles;
//                --content blank  plain tiles (one face colour, not black)
//                instead of the desktop;
//                --tolerance N  N pixels may differ where the desktop showed
//                more than wallpaper (a panel's clock);
//                --origin X,Y  the screenshots show the wallpaper from its
//                (X, Y) on (a monitor right of another).
//   desktop_probe crop SHOT.png OUT.png X Y W H
//       writes the part of a screenshot at (X, Y) of W x H (one monitor's).
//   desktop_probe one-shift SHOT.png
//       succeeds when the screenshot shows the wallpaper moved by one shift
//       (not none) wherever it shows a stretch of it, and such stretches
//       cover three quarters of the screen: the puzzle at a scale where its
//       layout in device pixels is the toolkit's, every tile whole.
//   desktop_probe same A.png B.png
//       succeeds when two screenshots are the same; otherwise says where
//       they differ.
//   desktop_probe key Escape
//       presses and releases a key through XTEST on $DISPLAY.
//   desktop_probe window
//       opens a small plain window of another program and keeps it open.
//
// Exit status: 0 as expected, 1 not (the reasons go to stderr), 2 misuse or
// an unreadable file or screenshot.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <algorithm>
#include <map>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros (Bool, None, Status...) come after Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/sessions/CoordinatePicture.h"
#include "tests/sessions/SessionBoard.h"

namespace {

using namespace tilvero::testing;

int Usage() {
  std::fprintf(stderr,
               "usage: desktop_probe picture OUT.png W H\n"
               "       desktop_probe shot x11|gnome|kwin OUT.png\n"
               "       desktop_probe desktop x11|gnome|kwin OUT.png\n"
               "       desktop_probe watch x11|gnome|kwin puzzle|bare REF.png OUTDIR SECONDS --grid CxR\n"
               "                     [--ignore X,Y,W,H] [--content picture|blank]\n"
               "       desktop_probe board SHOT.png REF.png [REF.png...] --grid CxR [--ignore X,Y,W,H]\n"
               "                     [--content picture|blank] [--tolerance N] [--origin X,Y]\n"
               "       desktop_probe crop SHOT.png OUT.png X Y W H\n"
               "       desktop_probe one-shift SHOT.png\n"
               "       desktop_probe same A.png B.png\n"
               "       desktop_probe key Escape\n");
  return 2;
}

long long RealtimeNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

class Report {
 public:
  explicit Report(bool quiet = false) : quiet_(quiet) {}
  void Fail(const QString& what) {
    if (++failures_ <= 12 && !quiet_) lines_ += QStringLiteral("  ") + what + QLatin1Char('\n');
  }
  int failures() const { return failures_; }
  const QString& lines() const { return lines_; }

 private:
  bool quiet_;
  int failures_ = 0;
  QString lines_;
};

// --- Screenshots ------------------------------------------------------------

QImage ShotX11() {
  static Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the X display\n");
    return {};
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr || image->bits_per_pixel != 32) {
    std::fprintf(stderr, "cannot read the root window as 32-bit pixels\n");
    if (image != nullptr) XDestroyImage(image);
    return {};
  }
  QImage shot(attributes.width, attributes.height, QImage::Format_RGB32);
  for (int y = 0; y < attributes.height; ++y) {
    std::memcpy(shot.scanLine(y), image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line,
                static_cast<size_t>(attributes.width) * 4);
  }
  XDestroyImage(image);
  return shot;
}

QImage ShotGnome() {
  // In the session's own folder (the probe runs there): a file in /tmp
  // would look like a picture left behind to a test running beside this one.
  const QString file =
      QDir::current().absoluteFilePath(QStringLiteral("desktop-probe-%1.png").arg(QCoreApplication::applicationPid()));
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
      QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("Screenshot"));
  call << false << false << file;  // no pointer, no flash
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().value(0).toBool() != true) {
    std::fprintf(stderr, "the shell took no screenshot: %s\n", qPrintable(reply.errorMessage()));
    QFile::remove(file);
    return {};
  }
  QImage shot(file);
  QFile::remove(file);
  return shot.convertToFormat(QImage::Format_RGB32);
}

// KWin writes the pixels into a pipe we hand it, and answers with their
// size and format.
QImage ShotKwin() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  QByteArray data;
  bool readDone = false;
  std::thread reader([&] {
    pollfd p{fds[0], POLLIN, 0};
    char buffer[65536];
    while (poll(&p, 1, 20000) > 0) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      data.append(buffer, n);
    }
    readDone = true;
  });
  QDBusMessage reply;
  {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
                                       QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureWorkspace"));
    QVariantMap options;
    options.insert(QStringLiteral("include-cursor"), false);
    options.insert(QStringLiteral("native-resolution"), true);
    call << options << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
    close(fds[1]);
    reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
  }
  reader.join();
  close(fds[0]);
  if (reply.type() != QDBusMessage::ReplyMessage || !readDone) {
    std::fprintf(stderr, "KWin took no screenshot: %s\n", qPrintable(reply.errorMessage()));
    return {};
  }
  const QVariantMap result = qdbus_cast<QVariantMap>(reply.arguments().value(0));
  const int width = result.value(QStringLiteral("width")).toInt();
  const int height = result.value(QStringLiteral("height")).toInt();
  const int stride = result.value(QStringLiteral("stride")).toInt();
  const auto format = static_cast<QImage::Format>(result.value(QStringLiteral("format")).toInt());
  if (width <= 0 || height <= 0 || data.size() < static_cast<qsizetype>(stride) * height) {
    std::fprintf(stderr, "KWin's screenshot is %dx%d, stride %d, %lld bytes\n", width, height, stride,
                 static_cast<long long>(data.size()));
    return {};
  }
  const QImage view(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, format);
  return view.convertToFormat(QImage::Format_RGB32);
}

QImage Shot(const std::string& source) {
  if (source == "x11") return ShotX11();
  if (source == "gnome") return ShotGnome();
  if (source == "kwin") return ShotKwin();
  return {};
}

// --- The desktop ------------------------------------------------------------

double WallpaperShare(const QImage& shot) {
  long long same = 0;
  for (int y = 0; y < shot.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); ++x) same += IsWallpaper(line[x], x, y);
  }
  return static_cast<double>(same) / (static_cast<double>(shot.width()) * shot.height());
}

// The rows of the desktop that show more than the wallpaper: a top bar, a
// panel, a notification. `origin`: where the desktop's top-left lies in
// the wallpaper (a monitor right of another shows a part further right).
std::vector<bool> ChromeRows(const QImage& desktop, QPoint origin = {}) {
  std::vector<bool> chrome(static_cast<size_t>(desktop.height()), false);
  for (int y = 0; y < desktop.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(desktop.constScanLine(y));
    for (int x = 0; x < desktop.width(); ++x) {
      if (!IsWallpaper(line[x], origin.x() + x, origin.y() + y)) {
        chrome[static_cast<size_t>(y)] = true;
        break;
      }
    }
  }
  return chrome;
}

// The old desktop: every row that showed only wallpaper still does.
bool StillDesktop(const QImage& shot, const std::vector<bool>& chrome) {
  for (int y = 0; y < shot.height(); ++y) {
    if (chrome[static_cast<size_t>(y)]) continue;
    const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); ++x) {
      if (!IsWallpaper(line[x], x, y)) return false;
    }
  }
  return true;
}

// --- The board --------------------------------------------------------------

struct BoardOptions {
  SessionBoard board;
  QRect ignore;        // in the desktop's pixels
  bool blank = false;  // plain tiles instead of the desktop
  int tolerance = 0;   // pixels that may differ in the desktop's panels
  bool flash = false;  // the desktop flashes white when it takes a screenshot
  QPoint origin;       // where the screenshots' top-left lies in the wallpaper
};

bool ParseBoardOptions(int argc, char** argv, BoardOptions& options) {
  for (int i = 0; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--flash") {
      options.flash = true;
      --i;  // takes no value
      continue;
    }
    if (i + 1 >= argc) return false;
    int x = 0, y = 0, w = 0, h = 0;
    if (option == "--grid" && std::sscanf(argv[i + 1], "%dx%d", &options.board.cols, &options.board.rows) == 2)
      continue;
    if (option == "--ignore" && std::sscanf(argv[i + 1], "%d,%d,%d,%d", &x, &y, &w, &h) == 4) {
      options.ignore = QRect(x, y, w, h);
      continue;
    }
    if (option == "--content" && (std::strcmp(argv[i + 1], "picture") == 0 || std::strcmp(argv[i + 1], "blank") == 0)) {
      options.blank = std::strcmp(argv[i + 1], "blank") == 0;
      continue;
    }
    if (option == "--tolerance") {
      options.tolerance = std::atoi(argv[i + 1]);
      continue;
    }
    if (int ox = 0, oy = 0; option == "--origin" && std::sscanf(argv[i + 1], "%d,%d", &ox, &oy) == 2) {
      options.origin = QPoint(ox, oy);
      continue;
    }
    return false;
  }
  return options.board.cols >= 4 && options.board.rows >= 4;
}

// Every tile's inside shows the desktop `ref` at one offset; `tolerance`
// pixels may differ where the desktop's rows show more than wallpaper (a
// clock that turned). Returns the offset, or nothing.
std::optional<QPoint> CheckTiles(const QImage& shot, const QImage& ref, const SessionBoard& board,
                                 const std::vector<bool>& chrome, const QRect& ignore, int tolerance, QPoint origin,
                                 Report& report) {
  std::optional<QPoint> common;
  int commonCell = 0, chromeDiffers = 0;
  for (int cell = 1; cell < board.cols * board.rows; ++cell) {
    const QRect inner = board.Inner(cell).intersected(shot.rect());
    const QPoint centre = inner.center();
    const QRgb middle = shot.pixel(centre);
    const QPoint offset = PositionOf(middle) - origin - centre;
    const QPoint source = centre + offset;
    if (!ref.rect().contains(source) || (ref.pixel(source) & 0xFFFFFF) != (middle & 0xFFFFFF)) {
      report.Fail(QStringLiteral("cell %1 shows %2 in its middle %3, no pixel of the desktop")
                      .arg(cell)
                      .arg(Hex(middle), Point(centre)));
      continue;
    }
    if (common && *common != offset) {
      report.Fail(QStringLiteral("cell %1 shows the desktop at the offset %2, cell %3 at %4")
                      .arg(cell)
                      .arg(Point(offset))
                      .arg(commonCell)
                      .arg(Point(*common)));
      continue;
    }
    if (!common) {
      common = offset;
      commonCell = cell;
    }
    int wrong = 0;
    QString first;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
      for (int x = inner.left(); x <= inner.right(); ++x) {
        const QPoint from = QPoint(x, y) + offset;
        // Beyond the screen the tile shows its face.
        if (ignore.contains(from) || !ref.rect().contains(from)) continue;
        const QRgb want = ref.pixel(from);
        if ((line[x] & 0xFFFFFF) == (want & 0xFFFFFF)) continue;
        if (chrome[static_cast<size_t>(from.y())] && chromeDiffers < tolerance) {
          ++chromeDiffers;
          continue;
        }
        if (wrong++ == 0) {
          first = QStringLiteral("at %1 %2 where the desktop showed %3").arg(Point({x, y}), Hex(line[x]), Hex(want));
        }
      }
    }
    if (wrong > 0) {
      report.Fail(QStringLiteral("cell %1 differs from the desktop at the offset %2 in %3 pixels, first %4")
                      .arg(cell)
                      .arg(Point(offset))
                      .arg(wrong)
                      .arg(first));
    }
  }
  return report.failures() == 0 ? common : std::nullopt;
}

// Plain tiles: every tile's inside one colour, the same for all, and not
// black (what Xwayland's root shows where it has no picture).
void CheckPlainTiles(const QImage& shot, const SessionBoard& board, Report& report) {
  std::optional<QRgb> face;
  for (int cell = 1; cell < board.cols * board.rows; ++cell) {
    const QRect inner = board.Inner(cell).intersected(shot.rect());
    const QRgb colour = shot.pixel(inner.center()) & 0xFFFFFF;
    int wrong = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
      for (int x = inner.left(); x <= inner.right(); ++x) wrong += (shot.pixel(x, y) & 0xFFFFFF) != colour;
    }
    if (wrong > 0) {
      report.Fail(QStringLiteral("cell %1 is not plain: %2 pixels differ from its middle's %3")
                      .arg(cell)
                      .arg(wrong)
                      .arg(Hex(colour)));
    } else if (colour == 0) {
      report.Fail(QStringLiteral("cell %1 is black").arg(cell));
    } else if (face && *face != colour) {
      report.Fail(QStringLiteral("cell %1's face is %2, another's %3").arg(cell).arg(Hex(colour), Hex(*face)));
    }
    if (!face) face = colour;
  }
}

// Each line of a tile's sunken border is one colour along its length: no
// top bar, panel or anything else lies above the window.
void CheckBorders(const QImage& shot, const SessionBoard& board, Report& report) {
  const QRect screen = shot.rect();
  for (int cell = 1; cell < board.cols * board.rows; ++cell) {
    const QRect c = board.Cell(cell);
    struct Line {
      QPoint from;
      QPoint step;
      int length;
      const char* side;
    };
    std::vector<Line> lines;
    for (int i = 0; i < kBorder; ++i) {
      lines.push_back({{c.left() + i, c.top() + kBorder}, {0, 1}, c.height() - 2 * kBorder, "left"});
      lines.push_back({{c.right() - i, c.top() + kBorder}, {0, 1}, c.height() - 2 * kBorder, "right"});
      lines.push_back({{c.left() + kBorder, c.top() + i}, {1, 0}, c.width() - 2 * kBorder, "top"});
      lines.push_back({{c.left() + kBorder, c.bottom() - i}, {1, 0}, c.width() - 2 * kBorder, "bottom"});
    }
    for (const Line& line : lines) {
      std::optional<QRgb> colour;
      for (int i = 0; i < line.length; ++i) {
        const QPoint p = line.from + line.step * i;
        if (!screen.contains(p)) continue;
        const QRgb got = shot.pixel(p) & 0xFFFFFF;
        if (!colour) colour = got;
        if (got != *colour) {
          report.Fail(
              QStringLiteral("cell %1's %2 border is broken at %3 (%4, not %5): something lies above the window")
                  .arg(cell)
                  .arg(QLatin1String(line.side), Point(p), Hex(got), Hex(*colour)));
          break;
        }
      }
    }
  }
}

bool SizesFit(const QImage& shot, const SessionBoard& board) {
  if (shot.width() % board.cols != 0 || shot.height() % board.rows != 0) {
    std::fprintf(stderr, "a %dx%d screen is no screen that a %dx%d grid divides\n", shot.width(), shot.height(),
                 board.cols, board.rows);
    return false;
  }
  return true;
}

// The whole puzzle against one desktop: tiles, borders, label.
std::optional<QPoint> CheckPuzzle(const QImage& shot, const QImage& ref, const BoardOptions& options, int tolerance,
                                  Report& report) {
  std::optional<QPoint> offset = QPoint();
  if (options.blank) {
    CheckPlainTiles(shot, options.board, report);
  } else {
    offset = CheckTiles(shot, ref, options.board, ChromeRows(ref, options.origin), options.ignore, tolerance,
                        options.origin, report);
  }
  CheckBorders(shot, options.board, report);
  CheckLabel(shot, options.board, report);
  return report.failures() == 0 ? offset : std::nullopt;
}

int CheckBoardCommand(int argc, char** argv) {
  // SHOT REF [REF...] then options.
  int files = 0;
  while (files < argc && std::strncmp(argv[files], "--", 2) != 0) ++files;
  BoardOptions options;
  if (files < 2 || !ParseBoardOptions(argc - files, argv + files, options)) return Usage();
  const QImage shot = Load(argv[0]);
  if (shot.isNull()) return 2;
  options.board.screen = shot.size();
  if (!SizesFit(shot, options.board)) return 2;
  QString why;
  for (int i = 1; i < files; ++i) {
    const QImage ref = Load(argv[i]);
    if (ref.isNull() || ref.size() != shot.size()) return 2;
    Report report;
    if (const std::optional<QPoint> offset = CheckPuzzle(shot, ref, options, options.tolerance, report)) {
      if (options.blank) {
        std::fprintf(stderr, "plain tiles\n");
      } else {
        std::fprintf(stderr, "offset %d %d (against %s)\n", offset->x(), offset->y(), argv[i]);
      }
      return 0;
    }
    why += QStringLiteral("against %1: %2 discrepancies\n%3")
               .arg(QString::fromLocal8Bit(argv[i]))
               .arg(report.failures())
               .arg(report.lines());
  }
  std::fprintf(stderr, "the screen does not show the puzzle as start-up lays it out:\n%s", qPrintable(why));
  return 1;
}

// --- Watching the screen from launch ----------------------------------------

// What a sample shows, in a few words: how much of it is wallpaper, and
// its commonest colour.
QString Describe(const QImage& shot) {
  QHash<QRgb, int> count;
  int wallpaper = 0, samples = 0;
  for (int y = 0; y < shot.height(); y += 2) {
    const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); x += 2, ++samples) {
      ++count[line[x] & 0xFFFFFF];
      wallpaper += IsWallpaper(line[x], x, y);
    }
  }
  int most = 0;
  QRgb colour = 0;
  for (auto it = count.cbegin(); it != count.cend(); ++it) {
    if (it.value() > most) most = it.value(), colour = it.key();
  }
  const QString name = colour == 0          ? QStringLiteral(" (black)")
                       : colour == 0xFFFFFF ? QStringLiteral(" (white)")
                                            : QString();
  return QStringLiteral("%1% of the screen is wallpaper; %2%3 covers %4%")
      .arg(100 * wallpaper / samples)
      .arg(Hex(colour), name)
      .arg(100 * most / samples);
}

// GNOME Shell's sign that a screenshot was taken: the whole screen white
// for a moment (faded out where animations are on). It shows between the
// portal's picture and the program's window, over the old desktop.
bool ScreenshotFlash(const QImage& shot) {
  long long white = 0, samples = 0;
  for (int y = 0; y < shot.height(); y += 4) {
    const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); x += 4, ++samples) white += (line[x] & 0xFFFFFF) == 0xFFFFFF;
  }
  return white * 100 >= samples * 99;
}

// The bare window: one colour over four fifths of the screen.
bool BareShown(const QImage& shot, const std::vector<bool>& chrome) {
  QHash<QRgb, int> count;
  for (int y = 0; y < shot.height(); y += 4) {
    const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); x += 4) ++count[line[x] & 0xFFFFFF];
  }
  int most = 0;
  QRgb colour = 0;
  for (auto it = count.cbegin(); it != count.cend(); ++it) {
    if (it.value() > most) most = it.value(), colour = it.key();
  }
  (void)chrome;
  const int samples = ((shot.width() + 3) / 4) * ((shot.height() + 3) / 4);
  return most * 5 >= samples * 4 && !IsWallpaper(colour, 0, 0);
}

int Watch(int argc, char** argv) {
  if (argc < 5) return Usage();
  const std::string source = argv[0], kind = argv[1];
  const QImage ref = Load(argv[2]);
  const QString outdir = QString::fromLocal8Bit(argv[3]);
  const double seconds = std::atof(argv[4]);
  BoardOptions options;
  if (ref.isNull() || (kind != "puzzle" && kind != "bare") || !ParseBoardOptions(argc - 5, argv + 5, options)) {
    return Usage();
  }
  options.board.screen = ref.size();
  if (!SizesFit(ref, options.board)) return 2;
  const std::vector<bool> chrome = ChromeRows(ref);
  const long long deadline = RealtimeNanoseconds() + static_cast<long long>(seconds * 1e9);
  int samples = 0, completeInRow = 0, others = 0, desktops = 0, completes = 0, flashes = 0;
  std::optional<std::pair<long long, long long>> firstComplete;
  bool ready = false;
  while (RealtimeNanoseconds() < deadline) {
    const long long begun = RealtimeNanoseconds();
    const QImage shot = Shot(source);
    const long long taken = RealtimeNanoseconds();
    if (shot.isNull() || shot.size() != ref.size()) {
      std::fprintf(stderr, "a sample failed or has another size\n");
      return 2;
    }
    ++samples;
    if (!ready) {
      QFile(outdir + QStringLiteral("/ready")).open(QIODevice::WriteOnly);
      ready = true;
    }
    const char* what = nullptr;
    QString why;
    if (StillDesktop(shot, chrome)) {
      what = "desktop";
      ++desktops;
      completeInRow = 0;
    } else if (options.flash && !firstComplete && ScreenshotFlash(shot)) {
      what = "flash";
      ++flashes;
    } else {
      bool complete = false;
      if (kind == "bare") {
        complete = BareShown(shot, chrome);
        if (!complete) why = QStringLiteral("  not one colour over four fifths of the screen\n");
      } else {
        // A clock in a panel may turn between the desktop's picture and the
        // program's: a few of the panel's pixels may differ here.
        Report report;
        complete = CheckPuzzle(shot, ref, options, std::max(options.tolerance, 4000), report).has_value();
        why = report.lines();
      }
      if (complete) {
        what = "complete";
        ++completes;
        ++completeInRow;
        if (!firstComplete) {
          firstComplete = {begun, taken};
          shot.save(outdir + QStringLiteral("/first-complete.png"));
        }
      } else {
        what = "other";
        completeInRow = 0;
        if (others++ < 3) {
          const QString name = outdir + QStringLiteral("/other-%1.png").arg(others);
          shot.save(name);
          std::fprintf(stderr, "sample %d (%s) is neither the old desktop nor the complete %s: %s\n%s", samples,
                       qPrintable(name), kind.c_str(), qPrintable(Describe(shot)), qPrintable(why));
        }
      }
    }
    std::printf("sample %d %s %lld %lld\n", samples, what, begun, taken);
    std::fflush(stdout);
    if (completeInRow >= 2 || others >= 10) break;
    if (source == "x11") usleep(5000);  // leave the machine to the program
  }
  std::printf("samples %d desktop %d complete %d other %d flash %d\n", samples, desktops, completes, others, flashes);
  if (firstComplete) std::printf("first-complete %lld %lld\n", firstComplete->first, firstComplete->second);
  std::fflush(stdout);
  if (others > 0) return 1;
  return firstComplete ? 0 : 3;
}

int Key(const char* name) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  const KeySym sym = XStringToKeysym(name);
  const KeyCode code = XKeysymToKeycode(display, sym);
  if (sym == NoSymbol || code == 0) return 2;
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}

// The wallpaper moved by one shift wherever a screenshot shows a stretch
// of it: the puzzle's tiles at a scale where its layout is not ours to
// know. A stretch is a run of pixels in a row that show the coordinate
// picture at one shift; the stretches must cover most of the screen, all
// at the most common shift, and that must not be none (the bare desktop).
// A column or row of the desktop shown twice in a tile splits the tile's
// stretches between two shifts. UI colours (borders, buttons, text) form
// no stretch: their colours do not count up along a row.
int OneShift(const char* path) {
  constexpr int kStretch = 8;
  const QImage shot = Load(path);
  if (shot.isNull()) return 2;
  struct Stretch {
    int y, left, right;
    QPoint shift;
  };
  std::vector<Stretch> stretches;
  std::map<std::pair<int, int>, long long> covered;
  long long all = 0;  // pixels in stretches
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width();) {
      const QPoint shift = PositionOf(shot.pixel(x, y)) - QPoint(x, y);
      int end = x + 1;
      while (end < shot.width() && PositionOf(shot.pixel(end, y)) - QPoint(end, y) == shift) ++end;
      if (end - x >= kStretch) {
        stretches.push_back({y, x, end - 1, shift});
        covered[{shift.x(), shift.y()}] += end - x;
        all += end - x;
      }
      x = end;
    }
  }
  if (covered.empty()) {
    std::fprintf(stderr, "the screen shows no stretch of the desktop's wallpaper\n");
    return 1;
  }
  const auto most = std::max_element(covered.begin(), covered.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  const QPoint common(most->first.first, most->first.second);
  const double share = static_cast<double>(all) / (static_cast<double>(shot.width()) * shot.height());
  Report report;
  if (common.isNull()) report.Fail(QStringLiteral("the screen shows the wallpaper where it lies: no puzzle"));
  if (all * 4 < 3LL * shot.width() * shot.height()) {
    report.Fail(
        QStringLiteral("stretches of the wallpaper cover only %1% of the screen").arg(100.0 * share, 0, 'f', 1));
  }
  for (const Stretch& stretch : stretches) {
    if (stretch.shift == common) continue;
    report.Fail(QStringLiteral("row %1, %2 to %3: the wallpaper at the shift %4, not %5")
                    .arg(stretch.y)
                    .arg(stretch.left)
                    .arg(stretch.right)
                    .arg(Point(stretch.shift), Point(common)));
  }
  if (report.failures() > 0) {
    std::fprintf(stderr, "the screen does not show the wallpaper at one shift: %d discrepancies\n%s", report.failures(),
                 qPrintable(report.lines()));
    return 1;
  }
  std::fprintf(stderr, "shift %d %d over %.1f%% of the screen\n", common.x(), common.y(), 100.0 * share);
  return 0;
}

// Two screenshots the same, or where they differ.
int Same(const char* a, const char* b) {
  const QImage first = Load(a), second = Load(b);
  if (first.isNull() || second.isNull()) return 2;
  if (first.size() != second.size()) {
    std::fprintf(stderr, "the screenshots differ in size\n");
    return 1;
  }
  QRect differ;
  long long count = 0;
  for (int y = 0; y < first.height(); ++y) {
    for (int x = 0; x < first.width(); ++x) {
      if (first.pixel(x, y) != second.pixel(x, y)) {
        ++count;
        differ |= QRect(x, y, 1, 1);
      }
    }
  }
  if (count == 0) return 0;
  std::fprintf(stderr, "%lld pixels differ, within %d,%d %dx%d\n", count, differ.x(), differ.y(), differ.width(),
               differ.height());
  return 1;
}

// Another program's window: small, plain, the same focused or not, open
// until the probe is ended.
class PlainWindow : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter(this).fillRect(QRect(QPoint(), size()), QColor(40, 90, 160));
  }
};

int OtherWindow(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  PlainWindow window;
  window.setFlag(Qt::FramelessWindowHint);
  window.resize(160, 120);
  window.show();
  return QGuiApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "window") == 0) return OtherWindow(argc, argv);
  QCoreApplication app(argc, argv);
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "picture" && argc == 5) return WritePicture(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if ((command == "shot" || command == "desktop") && argc == 4) {
    const QImage shot = Shot(argv[2]);
    if (shot.isNull()) return 2;
    if (!shot.save(QString::fromLocal8Bit(argv[3]))) return 2;
    if (command == "shot") return 0;
    const double share = WallpaperShare(shot);
    std::fprintf(stderr, "%.1f%% of the screen shows the wallpaper\n", share * 100);
    return share >= 0.9 ? 0 : 1;
  }
  if (command == "watch") return Watch(argc - 2, argv + 2);
  if (command == "board") return CheckBoardCommand(argc - 2, argv + 2);
  if (command == "same" && argc == 4) return Same(argv[2], argv[3]);
  if (command == "one-shift" && argc == 3) return OneShift(argv[2]);
  if (command == "crop" && argc == 8) {
    const QImage shot = Load(argv[2]);
    const QRect part(std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]));
    if (shot.isNull()) return 2;
    if (!shot.rect().contains(part)) {
      std::fprintf(stderr, "%s is %dx%d: it holds no part of %dx%d at %d,%d\n", argv[2], shot.width(), shot.height(),
                   part.width(), part.height(), part.x(), part.y());
      return 2;
    }
    return shot.copy(part).save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 2;
  }
  if (command == "key" && argc == 3) return Key(argv[2]);
  return Usage();
}
