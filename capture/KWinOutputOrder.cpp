#include "KWinOutputOrder.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QList>
#include <cstring>

#include "FileDescriptor.h"
#include "LocalSocket.h"

namespace tilvero {

namespace {

// The few messages of the Wayland protocol the question needs, as they go
// over the socket: a header (the object's id; the message's size in bytes,
// header included, and its opcode) and then the arguments, each 32 bits in
// the machine's own byte order, a string as its length (with the closing
// zero) and its bytes padded to a multiple of four.
constexpr uint32_t kDisplay = 1;  // the wl_display, there from the start
constexpr uint16_t kDisplaySync = 0, kDisplayGetRegistry = 1;
constexpr uint16_t kDisplayError = 0;
constexpr uint16_t kRegistryBind = 0;
constexpr uint16_t kRegistryGlobal = 0;
constexpr uint16_t kCallbackDone = 0;
constexpr uint16_t kOrderOutput = 0, kOrderDone = 1;
constexpr uint16_t kOutputGeometry = 0, kOutputName = 4;
// An output says its name from version 4 of wl_output on.
constexpr uint32_t kOutputVersionWithName = 4;
// No message of the protocol is longer; more outputs than any desk has.
constexpr size_t kLargestMessage = 4096;
constexpr qsizetype kMostOutputs = 64;

class Message {
 public:
  Message(uint32_t object, uint16_t opcode) : object_(object), opcode_(opcode) {}

  Message& Uint(uint32_t value) {
    arguments_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  Message& String(const QByteArray& text) {
    Uint(static_cast<uint32_t>(text.size() + 1));
    arguments_.append(text).append('\0');
    while (arguments_.size() % 4 != 0) arguments_.append('\0');
    return *this;
  }
  QByteArray Bytes() const {
    const auto size = static_cast<uint32_t>(8 + arguments_.size());
    const uint32_t sizeAndOpcode = size << 16 | opcode_;
    QByteArray bytes;
    bytes.append(reinterpret_cast<const char*>(&object_), 4).append(reinterpret_cast<const char*>(&sizeAndOpcode), 4);
    return bytes.append(arguments_);
  }

 private:
  uint32_t object_;
  uint16_t opcode_;
  QByteArray arguments_;
};

// An event's arguments, read in order; a read past the end, or a string
// that does not fit or is not closed, spoils the rest.
class Arguments {
 public:
  explicit Arguments(const QByteArray& bytes) : bytes_(bytes) {}

  bool Ok() const { return ok_; }
  uint32_t Uint() {
    uint32_t value = 0;
    if (!Take(sizeof value)) return 0;
    std::memcpy(&value, bytes_.constData() + at_ - sizeof value, sizeof value);
    return value;
  }
  int32_t Int() { return static_cast<int32_t>(Uint()); }
  QByteArray String() {
    const uint32_t length = Uint();
    if (length == 0) return {};
    const size_t padded = (static_cast<size_t>(length) + 3) & ~size_t{3};
    if (!Take(padded)) return {};
    const char* text = bytes_.constData() + at_ - padded;
    if (text[length - 1] != '\0') {
      ok_ = false;
      return {};
    }
    return QByteArray(text, static_cast<qsizetype>(length - 1));
  }

 private:
  bool Take(size_t size) {
    if (!ok_ || size > static_cast<size_t>(bytes_.size()) - at_) {
      ok_ = false;
      return false;
    }
    at_ += size;
    return true;
  }

  const QByteArray& bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

struct Event {
  uint32_t object = 0;
  uint16_t opcode = 0;
  QByteArray arguments;
};

// The next event, whole, before `deadline`.
std::optional<Event> NextEvent(int fd, const QDeadlineTimer& deadline) {
  uint32_t header[2] = {};
  if (!ReadWithin(fd, reinterpret_cast<char*>(header), sizeof header, deadline)) return std::nullopt;
  const size_t size = header[1] >> 16;
  if (size < sizeof header || size > kLargestMessage || size % 4 != 0) return std::nullopt;
  Event event{header[0], static_cast<uint16_t>(header[1] & 0xFFFF), {}};
  event.arguments.resize(static_cast<qsizetype>(size - sizeof header));
  if (!ReadWithin(fd, event.arguments.data(), size - sizeof header, deadline)) return std::nullopt;
  return event;
}

struct Global {
  uint32_t name = 0;
  uint32_t version = 0;
};

struct Output {
  uint32_t id = 0;
  QByteArray name;
  QPoint topLeft;
};

// What the compositor has said so far.
struct Answers {
  std::optional<Global> order;
  QList<Global> outputs;
  QList<QByteArray> orderNames;
  bool orderDone = false;
  QList<Output> bound;
  bool broken = false;  // an error from the compositor, or an event not as the protocol has it
};

void Take(const Event& event, uint32_t registry, uint32_t orderId, Answers& answers) {
  Arguments arguments(event.arguments);
  if (event.object == kDisplay && event.opcode == kDisplayError) {
    answers.broken = true;
  } else if (event.object == registry && event.opcode == kRegistryGlobal) {
    Global global;
    global.name = arguments.Uint();
    const QByteArray interface = arguments.String();
    global.version = arguments.Uint();
    if (interface == "kde_output_order_v1") answers.order = global;
    if (interface == "wl_output" && answers.outputs.size() < kMostOutputs) answers.outputs.append(global);
  } else if (orderId != 0 && event.object == orderId && event.opcode == kOrderOutput) {
    answers.orderNames.append(arguments.String());
  } else if (orderId != 0 && event.object == orderId && event.opcode == kOrderDone) {
    answers.orderDone = true;
  } else {
    for (Output& output : answers.bound) {
      if (event.object != output.id) continue;
      if (event.opcode == kOutputGeometry) {
        const int32_t x = arguments.Int();
        const int32_t y = arguments.Int();
        output.topLeft = QPoint(x, y);
      } else if (event.opcode == kOutputName) {
        output.name = arguments.String();
      }
    }
  }
  if (!arguments.Ok()) answers.broken = true;
}

// Reads events until the compositor has done what it was asked before the
// sync whose callback is `callback`: everything it had to say by then.
bool ReadUntilDone(int fd, uint32_t callback, uint32_t registry, uint32_t orderId, Answers& answers,
                   const QDeadlineTimer& deadline) {
  while (true) {
    const std::optional<Event> event = NextEvent(fd, deadline);
    if (!event) return false;
    if (event->object == callback && event->opcode == kCallbackDone) return true;
    Take(*event, registry, orderId, answers);
    if (answers.broken) return false;
  }
}

}  // namespace

std::optional<DesktopOutput> AskKWinForFirstOutput(const QByteArray& socketPath, std::chrono::milliseconds limit) {
  const FileDescriptor socket(ConnectLocalSocket(socketPath));
  if (socket.get() < 0) return std::nullopt;
  const QDeadlineTimer deadline(limit);

  // The globals first: the registry, and a sync after it.
  uint32_t nextId = kDisplay + 1;
  const uint32_t registry = nextId++;
  const uint32_t globalsListed = nextId++;
  Answers answers;
  if (!SendAll(socket.get(), Message(kDisplay, kDisplayGetRegistry).Uint(registry).Bytes() +
                                 Message(kDisplay, kDisplaySync).Uint(globalsListed).Bytes()) ||
      !ReadUntilDone(socket.get(), globalsListed, registry, 0, answers, deadline) || !answers.order) {
    return std::nullopt;
  }

  // The order and every output bound: each tells its state at once, the
  // order its names and then done, an output its place and its name.
  const uint32_t orderId = nextId++;
  QByteArray requests = Message(registry, kRegistryBind)
                            .Uint(answers.order->name)
                            .String("kde_output_order_v1")
                            .Uint(1)
                            .Uint(orderId)
                            .Bytes();
  for (const Global& output : answers.outputs) {
    if (output.version < kOutputVersionWithName) continue;
    const uint32_t id = nextId++;
    answers.bound.append(Output{id, {}, {}});
    requests += Message(registry, kRegistryBind)
                    .Uint(output.name)
                    .String("wl_output")
                    .Uint(kOutputVersionWithName)
                    .Uint(id)
                    .Bytes();
  }
  const uint32_t stateTold = nextId++;
  requests += Message(kDisplay, kDisplaySync).Uint(stateTold).Bytes();
  if (!SendAll(socket.get(), requests) ||
      !ReadUntilDone(socket.get(), stateTold, registry, orderId, answers, deadline) || !answers.orderDone ||
      answers.orderNames.isEmpty()) {
    return std::nullopt;
  }
  for (const Output& output : answers.bound) {
    if (!output.name.isEmpty() && output.name == answers.orderNames.first()) {
      return DesktopOutput{QString::fromUtf8(output.name), output.topLeft};
    }
  }
  return std::nullopt;
}

QByteArray WaylandSocketPath() {
  const QByteArray display = qgetenv("WAYLAND_DISPLAY");
  if (display.isEmpty()) return {};
  if (display.startsWith('/')) return display;
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (runtime.isEmpty()) return {};
  return runtime + '/' + display;
}

}  // namespace tilvero
