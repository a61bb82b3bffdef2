/*
 * Takes one-pixel-high rows of an X screen as a hash, with the pixels if wanted, and repeats this
 * on a steady pace until the picture has left a given old one and stopped changing. The watch loop
 * logs only changes; a second pass over that log then finds when the final picture first showed
 * and which others came before it. The caller takes the old picture's hash with the same object
 * beforehand, since hashes compare only for equal rows and screen size.
 */
#include "FrameWatcher.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "MapWatcher.h"

namespace tilvero::bench {

namespace {

// Between the starts of two samples: short against the start-up times
// measured, long enough that sampling leaves the server to the program.
constexpr std::chrono::microseconds kPace{2000};

uint64_t Fnv1a(uint64_t hash, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ULL;
  return hash;
}

}  // namespace

FrameWatcher::FrameWatcher(const std::string& display, int rows)
    : connection_(xcb_connect(display.c_str(), nullptr)), rows_(rows) {
  // xcb_connect returns an object even on failure, and it must still be released; the destructor
  // does not run when the constructor throws.
  if (xcb_connection_has_error(connection_) != 0) {
    xcb_disconnect(connection_);
    throw std::runtime_error("cannot open display " + display);
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  root_ = screen->root;
  width_ = screen->width_in_pixels;
  height_ = screen->height_in_pixels;
}

FrameWatcher::~FrameWatcher() { xcb_disconnect(connection_); }

uint64_t FrameWatcher::Sample(QImage* rows) {
  std::vector<xcb_get_image_cookie_t> cookies;
  cookies.reserve(static_cast<size_t>(rows_));
  // The server serves nobody else between the first row and the last: a
  // sample never mixes the screens from before and after a program's
  // drawing request.
  xcb_grab_server(connection_);
  for (int i = 0; i < rows_; ++i) {
    // Takes the middle of each of the equal bands: 4 rows on a height of 1080 give y = 135, 405,
    // 675 and 945.
    const int y = static_cast<int>((i + 0.5) * height_ / rows_);
    cookies.push_back(xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, static_cast<int16_t>(y),
                                    static_cast<uint16_t>(width_), 1, ~0u));
  }
  xcb_ungrab_server(connection_);
  if (rows != nullptr) *rows = QImage(width_, rows_, QImage::Format_RGB32);
  uint64_t hash = 14695981039346656037ULL;
  // Replies are read only after all requests are queued, so the grab does not last for a round
  // trip per row. The hash runs on from row to row, which makes row order count.
  for (size_t i = 0; i < cookies.size(); ++i) {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(connection_, cookies[i], nullptr);
    if (reply == nullptr) throw std::runtime_error("the X server did not give a row of the screen");
    const size_t length = static_cast<size_t>(xcb_get_image_data_length(reply));
    hash = Fnv1a(hash, xcb_get_image_data(reply), length);
    if (rows != nullptr) {
      std::memcpy(rows->scanLine(static_cast<int>(i)), xcb_get_image_data(reply),
                  std::min(length, static_cast<size_t>(rows->bytesPerLine())));
    }
    std::free(reply);
  }
  return hash;
}

FirstFrame FrameWatcher::WatchUntilStill(uint64_t before, std::chrono::milliseconds quiet,
                                         std::chrono::milliseconds timeout) {
  struct Seen {
    int64_t ns;
    uint64_t picture;
    QImage rows;
  };
  std::vector<Seen> seen;
  const int64_t start = MonotonicNs();
  const int64_t deadline = start + std::chrono::nanoseconds(timeout).count();
  const int64_t quietNs = std::chrono::nanoseconds(quiet).count();
  int64_t next = start;
  FirstFrame frame;
  int64_t changedAt = 0;  // when the picture last changed, once it has left the old screen
  while (MonotonicNs() < deadline) {
    QImage rows;
    const uint64_t picture = Sample(&rows);
    const int64_t now = MonotonicNs();
    // A picture equal to the last one adds no entry, so memory grows with changes, not samples.
    if (seen.empty() || seen.back().picture != picture) {
      seen.push_back({now, picture, rows});
      if (picture != before) changedAt = now;
    }
    ++frame.samples;
    if (changedAt != 0 && now - changedAt >= quietNs) {
      frame.settled = true;
      break;
    }
    // The next start is counted from the planned one, not from now, so delays don't add up: a
    // sample taking 0.5 ms is followed by 1.5 ms of sleep, one taking 3 ms by none.
    next += std::chrono::nanoseconds(kPace).count();
    const int64_t wait = next - MonotonicNs();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
  }
  if (!frame.settled) return frame;
  const uint64_t settled = seen.back().picture;
  frame.settledPicture = seen.back().rows;
  std::set<uint64_t> partial;
  // With old screen O, the log O, P, Q, P, S gives two partial pictures, P and Q, and the time of
  // S. In O, S, P, S the first S counts and P is not reported.
  for (const Seen& s : seen) {
    if (s.picture == settled) {
      frame.completeNs = s.ns;
      break;
    }
    if (s.picture != before && partial.insert(s.picture).second) frame.partialPictures.push_back(s.rows);
  }
  frame.partialFrames = static_cast<int>(partial.size());
  return frame;
}

}  // namespace tilvero::bench
