// The eyes and hands of the Wayland session test:
//
//   wayland_probe picture OUT.png W H [X Y]
//       writes the coordinate picture: every pixel tells where it is
//       (R = x & 255, G = y & 255, B = (x >> 8 & 15) | (y >> 8 & 15) << 4);
//       its top-left pixel is the picture's (X, Y), (0, 0) if not given.
//   wayland_probe desktop SHOT.png [X Y]
//       succeeds when the screenshot shows that coordinate picture whole.
//   wayland_probe board SHOT.png --grid CxR --scale S --content picture|blank --state start|moved
//                 [--offset N|X,Y]
//       succeeds when the screenshot (in device pixels, S to a screen
//       pixel) shows the puzzle's window full screen with the grid as
//       start-up lays it out ("start"), or after tile 1 has slid into the
//       top-left hole ("moved"). With "picture" every tile shows its part
//       of the coordinate picture at device resolution, all at one common
//       offset: the device pixel (x, y) shows the picture's (x + N, y + N)
//       (or (x + X, y + Y)),
//       counted from where the tile lay at the start. With "blank" every
//       tile is plain button face.
//   swaymsg -t get_tree | wayland_probe fullscreen PID W H [X Y]
//       succeeds when the compositor shows a window of process PID full
//       screen on the W x H output whose top-left is (X, Y), (0, 0) if
//       not given.
//   wayland_probe activation-token APP_ID
//       prints an activation token (xdg_activation_v1) the compositor
//       made for APP_ID, as a launcher gets one for the program it starts.
//   wayland_probe hold-pointer
//       gives the compositor's seat a pointer (a virtual one) and keeps it
//       until killed, so that clients get pointer events; prints "ready"
//       once the pointer exists.
//
// Exit status: 0 as expected, 1 not (the reasons go to stderr), 2 misuse or
// an unreadable file.

#include <wayland-client.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QString>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/sessions/CoordinatePicture.h"
#include "tests/sessions/SessionBoard.h"
#include "startup/WindowLayout.h"

namespace {

using namespace tilvero::testing;

int Usage() {
  std::fprintf(stderr,
               "usage: wayland_probe picture OUT.png W H [X Y]\n"
               "       wayland_probe desktop SHOT.png [X Y]\n"
               "       wayland_probe board SHOT.png --grid CxR --scale S --content picture|blank\n"
               "                     --state start|moved [--offset N|X,Y]\n"
               "       wayland_probe fullscreen PID W H [X Y] < TREE.json\n"
               "       wayland_probe activation-token APP_ID\n"
               "       wayland_probe hold-pointer\n"
               "       wayland_probe exit-button SCALE\n");
  return 2;
}

class Report {
 public:
  void Fail(const QString& what) {
    if (++failures_ <= 12) std::fprintf(stderr, "  %s\n", qPrintable(what));
  }
  int Finish(const char* what) const {
    if (failures_ == 0) return 0;
    std::fprintf(stderr, "%s: %d discrepancies\n", what, failures_);
    return 1;
  }

 private:
  int failures_ = 0;
};

int CheckDesktop(const QImage& shot, QPoint origin) {
  Report report;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb got = shot.pixel(x, y) & 0xFFFFFF;
      const QRgb wanted = PositionColour(origin.x() + x, origin.y() + y) & 0xFFFFFF;
      if (got != wanted) {
        report.Fail(QStringLiteral("(%1, %2) is %3, not %4").arg(x).arg(y).arg(Hex(got), Hex(wanted)));
      }
    }
  }
  return report.Finish("the desktop does not show the coordinate picture");
}

// A tile showing the coordinate picture one to one in device pixels: its
// pixel p shows the picture's pixel p + `offset` + how far the tile has
// moved from its own cell. Returns the offset seen, or nothing when the
// tile shows no one offset of the picture.
std::optional<QPoint> CheckPictureTile(const QImage& shot, const SessionBoard& board, int cell, int tile,
                                       Report& report) {
  const QRect inner = board.Inner(cell).intersected(shot.rect());
  const QPoint moved = board.Cell(tile).topLeft() - board.Cell(cell).topLeft();
  std::optional<QPoint> offset;
  int wrong = 0;
  QString first;
  for (int y = inner.top(); y <= inner.bottom(); ++y) {
    for (int x = inner.left(); x <= inner.right(); ++x) {
      if (board.UnderButton({x, y})) continue;
      const QRgb got = shot.pixel(x, y) & 0xFFFFFF;
      if (!offset) offset = PositionOf(got) - QPoint(x, y) - moved;
      const QPoint source = QPoint(x, y) + moved + *offset;
      if (got != (PositionColour(source.x(), source.y()) & 0xFFFFFF) && wrong++ == 0) {
        first =
            QStringLiteral("at %1 %2, which is the picture's %3").arg(Point({x, y}), Hex(got), Point(PositionOf(got)));
      }
    }
  }
  if (!offset) return std::nullopt;
  if (wrong > 0) {
    report.Fail(QStringLiteral("cell %1 (tile %2) does not show one block of the picture: %3 pixels off the "
                               "offset %4 of its first pixel, first %5")
                    .arg(cell)
                    .arg(tile)
                    .arg(wrong)
                    .arg(Point(*offset), first));
    return std::nullopt;
  }
  return offset;
}

// A plain tile: one colour throughout its inside, a sunken border (its
// light bottom and right edges differ from the face).
bool PlainTile(const QImage& shot, const SessionBoard& board, int cell, QRgb* face) {
  const QRect outer = board.Cell(cell), inner = board.Inner(cell).intersected(shot.rect());
  const QRgb colour = shot.pixel(inner.center()) & 0xFFFFFF;
  for (int y = inner.top(); y <= inner.bottom(); ++y) {
    for (int x = inner.left(); x <= inner.right(); ++x) {
      if ((shot.pixel(x, y) & 0xFFFFFF) != colour && !board.UnderButton({x, y})) return false;
    }
  }
  if ((shot.pixel(outer.right(), outer.center().y()) & 0xFFFFFF) == colour ||
      (shot.pixel(outer.center().x(), outer.bottom()) & 0xFFFFFF) == colour) {
    return false;
  }
  *face = colour;
  return true;
}

void CheckPlainTile(const QImage& shot, const SessionBoard& board, int cell, QRgb* face, Report& report) {
  QRgb colour = 0;
  if (!PlainTile(shot, board, cell, &colour)) {
    report.Fail(QStringLiteral("cell %1 is not a plain tile with a sunken border").arg(cell));
  } else if (*face == 0xFFFFFFFF) {
    *face = colour;
  } else if (colour != *face) {
    report.Fail(QStringLiteral("cell %1's face is %2, another's %3").arg(cell).arg(Hex(colour), Hex(*face)));
  }
}

// The hole at `cell` shows the window's own surface: no tile is there.
void CheckHole(const QImage& shot, const SessionBoard& board, int cell, const QString& content, Report& report) {
  const QRect inner = board.Inner(cell).intersected(shot.rect());
  if (content == QLatin1String("blank")) {
    QRgb face = 0;
    if (PlainTile(shot, board, cell, &face)) report.Fail(QStringLiteral("the hole at cell %1 shows a tile").arg(cell));
    return;
  }
  // Wherever it came from, the coordinate picture has colours that tell
  // positions near each other: the surface's picture does not.
  int picture = 0;
  for (int y = inner.top(); y <= inner.bottom(); ++y) {
    for (int x = inner.left() + 1; x <= inner.right(); ++x) {
      const QPoint here = PositionOf(shot.pixel(x, y)), left = PositionOf(shot.pixel(x - 1, y));
      if (here - left == QPoint(1, 0)) ++picture;
    }
  }
  if (picture * 10 > inner.width() * inner.height()) {
    report.Fail(QStringLiteral("the hole at cell %1 shows the coordinate picture").arg(cell));
  }
}

int CheckBoard(const QImage& shot, int argc, char** argv) {
  SessionBoard board{0, 0, 0, {}};
  QString content, state;
  std::optional<QPoint> wanted;
  for (int i = 0; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--grid" && std::sscanf(argv[i + 1], "%dx%d", &board.cols, &board.rows) == 2) continue;
    if (option == "--scale") {
      board.scale = std::atoi(argv[i + 1]);
    } else if (option == "--offset") {
      int x = 0, y = 0;
      const int read = std::sscanf(argv[i + 1], "%d,%d", &x, &y);
      wanted = QPoint(x, read == 2 ? y : x);
    } else if (option == "--content") {
      content = QString::fromLocal8Bit(argv[i + 1]);
    } else if (option == "--state") {
      state = QString::fromLocal8Bit(argv[i + 1]);
    } else {
      return Usage();
    }
  }
  if (board.cols < 4 || board.rows < 4 || board.scale < 1 ||
      (content != QLatin1String("picture") && content != QLatin1String("blank")) ||
      (state != QLatin1String("start") && state != QLatin1String("moved"))) {
    return Usage();
  }
  board.screen = shot.size() / board.scale;
  if (board.screen * board.scale != shot.size() || board.screen.width() % board.cols != 0 ||
      board.screen.height() % board.rows != 0) {
    std::fprintf(stderr, "a %dx%d screenshot at scale %d is no screen that a %dx%d grid divides\n", shot.width(),
                 shot.height(), board.scale, board.cols, board.rows);
    return 2;
  }

  const bool moved = state == QLatin1String("moved");
  const int hole = moved ? 1 : 0;
  Report report;
  QRgb face = 0xFFFFFFFF;
  std::optional<QPoint> common;
  int commonCell = 0;
  for (int cell = 0; cell < board.cols * board.rows; ++cell) {
    if (cell == hole) {
      CheckHole(shot, board, cell, content, report);
      continue;
    }
    const int tile = moved && cell == 0 ? 1 : cell;
    if (content == QLatin1String("blank")) {
      CheckPlainTile(shot, board, cell, &face, report);
      continue;
    }
    const std::optional<QPoint> offset = CheckPictureTile(shot, board, cell, tile, report);
    if (!offset) continue;
    if (!common) {
      common = offset;
      commonCell = cell;
    } else if (*offset != *common) {
      report.Fail(QStringLiteral("cell %1 shows the picture at the offset %2, cell %3 at %4")
                      .arg(cell)
                      .arg(Point(*offset))
                      .arg(commonCell)
                      .arg(Point(*common)));
    }
  }
  if (common && wanted && *common != *wanted) {
    report.Fail(QStringLiteral("the tiles show the picture's pixel (x + %1, y + %2) at (x, y), not (x + %3, y + %4)")
                    .arg(common->x())
                    .arg(common->y())
                    .arg(wanted->x())
                    .arg(wanted->y()));
  }
  if (common) std::fprintf(stderr, "offset %d %d\n", common->x(), common->y());
  if (!moved) CheckLabel(shot, board, report);
  return report.Finish("the screen does not show the expected board");
}

// The compositor's tree of outputs, workspaces and windows, searched for
// the window of one process.
const QJsonObject* FindWindow(const QJsonObject& node, qint64 pid, std::vector<QJsonObject>& keep) {
  if (node.value(QStringLiteral("pid")).toInteger(-1) == pid) {
    keep.push_back(node);
    return &keep.back();
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    for (const QJsonValue& child : node.value(QLatin1String(children)).toArray()) {
      if (const QJsonObject* found = FindWindow(child.toObject(), pid, keep)) return found;
    }
  }
  return nullptr;
}

int CheckFullscreen(qint64 pid, const QRect& output) {
  QFile input;
  if (!input.open(stdin, QIODevice::ReadOnly)) return 2;
  const QJsonDocument tree = QJsonDocument::fromJson(input.readAll());
  if (!tree.isObject()) {
    std::fprintf(stderr, "the compositor's tree is not JSON\n");
    return 2;
  }
  std::vector<QJsonObject> keep;
  keep.reserve(1);
  const QJsonObject* window = FindWindow(tree.object(), pid, keep);
  if (window == nullptr) {
    std::fprintf(stderr, "the compositor shows no window of process %lld\n", static_cast<long long>(pid));
    return 1;
  }
  const QJsonObject rect = window->value(QStringLiteral("rect")).toObject();
  const QRect shown(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                    rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt());
  const int mode = window->value(QStringLiteral("fullscreen_mode")).toInt();
  if (mode != 1 || shown != output) {
    std::fprintf(stderr, "the window is shown at %d,%d %dx%d with fullscreen mode %d\n", shown.x(), shown.y(),
                 shown.width(), shown.height(), mode);
    return 1;
  }
  return 0;
}

// --- A virtual pointer for the seat ---------------------------------------
// The headless compositor has no input devices, so its seat offers clients
// no pointer and they never get pointer events. A virtual pointer
// (wlroots' zwlr_virtual_pointer_manager_v1) is a device like any other: while
// it exists, the seat has a pointer, and the compositor's own cursor
// commands reach the clients.

const wl_interface* const kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

const wl_message kVirtualPointerRequests[] = {
    {"motion", "uff", const_cast<const wl_interface**>(kNoTypes)},
    {"motion_absolute", "uuuuu", const_cast<const wl_interface**>(kNoTypes)},
    {"button", "uuu", const_cast<const wl_interface**>(kNoTypes)},
    {"axis", "uuf", const_cast<const wl_interface**>(kNoTypes)},
    {"frame", "", const_cast<const wl_interface**>(kNoTypes)},
    {"axis_source", "u", const_cast<const wl_interface**>(kNoTypes)},
    {"axis_stop", "uu", const_cast<const wl_interface**>(kNoTypes)},
    {"axis_discrete", "uufi", const_cast<const wl_interface**>(kNoTypes)},
    {"destroy", "", const_cast<const wl_interface**>(kNoTypes)},
};
const wl_interface kVirtualPointer = {"zwlr_virtual_pointer_v1", 1, 9, kVirtualPointerRequests, 0, nullptr};

const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kVirtualPointer};
const wl_message kManagerRequests[] = {
    {"create_virtual_pointer", "?on", kCreateTypes},
    {"destroy", "", const_cast<const wl_interface**>(kNoTypes)},
};
const wl_interface kVirtualPointerManager = {"zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr};

struct Globals {
  wl_seat* seat = nullptr;
  wl_proxy* manager = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, kVirtualPointerManager.name) == 0 && globals->manager == nullptr) {
    globals->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kVirtualPointerManager, 1));
  }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Connects to the compositor and has `listener` bind the globals it wants,
// with `data`; null (and said) where no compositor answers.
wl_display* ConnectAndBind(const wl_registry_listener* listener, void* data, wl_registry** registry) {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot connect to the Wayland display\n");
    return nullptr;
  }
  *registry = wl_display_get_registry(display);
  wl_registry_add_listener(*registry, listener, data);
  wl_display_roundtrip(display);
  return display;
}

int HoldPointer() {
  Globals globals;
  wl_registry* registry = nullptr;
  wl_display* display = ConnectAndBind(&kRegistryListener, &globals, &registry);
  if (display == nullptr) return 2;
  if (globals.seat == nullptr || globals.manager == nullptr) {
    std::fprintf(stderr, "the compositor offers no %s\n", globals.seat == nullptr ? "seat" : "virtual pointers");
    return 2;
  }
  wl_proxy* pointer = wl_proxy_marshal_constructor(globals.manager, 0, &kVirtualPointer, globals.seat, nullptr);
  if (pointer == nullptr || wl_display_roundtrip(display) < 0) {
    std::fprintf(stderr, "cannot create a virtual pointer\n");
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  while (wl_display_dispatch(display) != -1) {
  }
  return 0;
}

// --- A launcher's activation token ----------------------------------------
// What a launcher asks of the compositor before it starts a program: a
// token (xdg_activation_v1) that the program hands back with its window.

const wl_interface* const kSerialTypes[] = {nullptr, &wl_seat_interface};
const wl_interface* const kSurfaceTypes[] = {&wl_surface_interface};
const wl_message kTokenRequests[] = {
    {"set_serial", "uo", const_cast<const wl_interface**>(kSerialTypes)},
    {"set_app_id", "s", const_cast<const wl_interface**>(kNoTypes)},
    {"set_surface", "o", const_cast<const wl_interface**>(kSurfaceTypes)},
    {"commit", "", const_cast<const wl_interface**>(kNoTypes)},
    {"destroy", "", const_cast<const wl_interface**>(kNoTypes)},
};
const wl_message kTokenEvents[] = {{"done", "s", const_cast<const wl_interface**>(kNoTypes)}};
const wl_interface kActivationToken = {"xdg_activation_token_v1", 1, 5, kTokenRequests, 1, kTokenEvents};
const wl_interface* const kGetTokenTypes[] = {&kActivationToken};
const wl_interface* const kActivateTypes[] = {nullptr, &wl_surface_interface};
const wl_message kActivationRequests[] = {
    {"destroy", "", const_cast<const wl_interface**>(kNoTypes)},
    {"get_activation_token", "n", const_cast<const wl_interface**>(kGetTokenTypes)},
    {"activate", "so", const_cast<const wl_interface**>(kActivateTypes)},
};
const wl_interface kActivation = {"xdg_activation_v1", 1, 3, kActivationRequests, 0, nullptr};

struct TokenListener {
  void (*done)(void* data, wl_proxy* token, const char* value);
};
void OnTokenDone(void* data, wl_proxy*, const char* value) { *static_cast<std::string*>(data) = value; }
const TokenListener kTokenListener = {OnTokenDone};

void OnActivationGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto** activation = static_cast<wl_proxy**>(data);
  if (std::strcmp(interface, kActivation.name) == 0 && *activation == nullptr) {
    *activation = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kActivation, 1));
  }
}
const wl_registry_listener kActivationRegistryListener = {OnActivationGlobal, OnGlobalRemove};

// Prints a token the compositor made, for an app id of the program's.
int ActivationToken(const char* appId) {
  wl_proxy* activation = nullptr;
  wl_registry* registry = nullptr;
  wl_display* display = ConnectAndBind(&kActivationRegistryListener, &activation, &registry);
  if (display == nullptr) return 2;
  if (activation == nullptr) {
    std::fprintf(stderr, "the compositor offers no activation tokens\n");
    return 2;
  }
  wl_proxy* request = wl_proxy_marshal_constructor(activation, 1, &kActivationToken, nullptr);
  std::string token;
  wl_proxy_add_listener(request, reinterpret_cast<void (**)(void)>(const_cast<TokenListener*>(&kTokenListener)),
                        &token);
  wl_proxy_marshal(request, 1, appId);
  wl_proxy_marshal(request, 3);
  while (token.empty() && wl_display_dispatch(display) != -1) {
  }
  wl_proxy_marshal(request, 4);  // destroy
  wl_proxy_destroy(request);
  wl_proxy_marshal(activation, 0);  // destroy
  wl_proxy_destroy(activation);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (token.empty()) {
    std::fprintf(stderr, "the compositor gave no token\n");
    return 2;
  }
  std::printf("%s\n", token.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "picture" && (argc == 5 || argc == 7)) {
    const QPoint origin = argc == 7 ? QPoint(std::atoi(argv[5]), std::atoi(argv[6])) : QPoint();
    return WritePicture(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), origin);
  }
  if (command == "hold-pointer" && argc == 2) return HoldPointer();
  if (command == "activation-token" && argc == 3) return ActivationToken(argv[2]);
  if (command == "exit-button" && argc == 3) {
    // Where to click the exit button, in device pixels of the screen.
    const SessionBoard board{1, 1, std::atoi(argv[2]), QSize()};
    const QPoint centre = board.OnScreen(tilvero::layout::kExitButton).center();
    std::printf("%d %d\n", centre.x(), centre.y());
    return 0;
  }
  if (command == "fullscreen" && (argc == 5 || argc == 7)) {
    const QPoint at = argc == 7 ? QPoint(std::atoi(argv[5]), std::atoi(argv[6])) : QPoint();
    return CheckFullscreen(std::atoll(argv[2]), QRect(at, QSize(std::atoi(argv[3]), std::atoi(argv[4]))));
  }
  if (((command == "desktop" && (argc == 3 || argc == 5)) || (command == "board" && argc >= 3))) {
    const QImage shot = Load(argv[2]);
    if (shot.isNull()) return 2;
    if (command == "board") return CheckBoard(shot, argc - 3, argv + 3);
    return CheckDesktop(shot, argc == 5 ? QPoint(std::atoi(argv[3]), std::atoi(argv[4])) : QPoint());
  }
  return Usage();
}
