/*
 * Listens on its own X connection and joins startup message pieces back into text. The constructor
 * selects root window events, then starts a thread that appends finished messages to a list under
 * a mutex; Read copies that list under the same mutex, and All formats the copy. The destructor
 * stops the thread before closing the connection.
 */
#include "StartupMessages.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>

namespace tilvero::e2e {

namespace {

int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

// A message comes in pieces of 20 bytes: the first of type
// _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO, up to a NUL.
struct StartupMessages::Reader {
  Display* display = nullptr;
  Atom begin = None;
  Atom more = None;
  std::string piece;
  mutable std::mutex mutex;
  std::vector<Message> messages;
  std::atomic<bool> stop{false};
  std::thread thread;

  void ReadPending() {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != ClientMessage || event.xclient.format != 8) continue;
      if (event.xclient.message_type == begin) {
        piece.clear();
      } else if (event.xclient.message_type != more) {
        continue;
      }
      // A 45-character text plus its NUL spans three events of 20, 20 and 6 bytes; the loop stops
      // at the NUL, so padding after it is dropped.
      for (const char byte : event.xclient.data.b) {
        if (byte == '\0') {
          // The time is taken when the last piece is read, so it can be slightly later than the
          // sending.
          messages.push_back({piece, MonotonicNanoseconds()});
          piece.clear();
          break;
        }
        piece += byte;
      }
    }
  }
};

StartupMessages::StartupMessages(const std::string& display) : reader_(std::make_unique<Reader>()) {
  Reader& reader = *reader_;
  reader.display = XOpenDisplay(display.c_str());
  if (reader.display == nullptr) return;
  reader.begin = XInternAtom(reader.display, "_NET_STARTUP_INFO_BEGIN", False);
  reader.more = XInternAtom(reader.display, "_NET_STARTUP_INFO", False);
  // The messages go to the root window's PropertyChange listeners.
  XSelectInput(reader.display, DefaultRootWindow(reader.display), PropertyChangeMask);
  // Once this returns the server has handled the selection, so messages sent after construction
  // are not missed.
  XSync(reader.display, False);
  reader.thread = std::thread([&reader] {
    pollfd connection{ConnectionNumber(reader.display), POLLIN, 0};
    // The 50 ms timeout bounds how long a stop goes unnoticed, and also picks up events Xlib has
    // already queued, which poll cannot see.
    while (!reader.stop) {
      ::poll(&connection, 1, 50);
      const std::lock_guard<std::mutex> lock(reader.mutex);
      reader.ReadPending();
    }
  });
}

StartupMessages::~StartupMessages() {
  reader_->stop = true;
  // The thread uses the display, so it must end first; it was never started if the display did not
  // open.
  if (reader_->thread.joinable()) reader_->thread.join();
  if (reader_->display != nullptr) XCloseDisplay(reader_->display);
}

bool StartupMessages::Open() const { return reader_->display != nullptr; }

std::vector<StartupMessages::Message> StartupMessages::Read() const {
  const std::lock_guard<std::mutex> lock(reader_->mutex);
  return reader_->messages;
}

std::string StartupMessages::All() const {
  std::string all;
  for (const Message& message : Read()) all += "  " + message.text + "\n";
  return all.empty() ? "  (none)\n" : all;
}

}  // namespace tilvero::e2e
