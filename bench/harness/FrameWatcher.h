#pragma once
// Watches from outside for the first frame in which a program's window
// shows complete, as the user would see it.
//
// It samples whole rows of the screen, spread evenly from top to bottom,
// every couple of milliseconds: each sample is one batch of requests that
// the X server answers back to back, held for us alone, so it is one
// moment's picture of those rows. From a window's mapping on it samples until the screen has kept
// still for a while; the first sample that already shows the picture the
// screen settled on marks the first complete frame. Pictures seen between
// the old screen and the settled one are counted: each is a frame the user
// saw blank or half painted.

#include <QImage>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace tilvero::bench {

struct FirstFrame {
  bool settled = false;    // the screen kept still before the time limit
  int64_t completeNs = 0;  // when the first sample showing the settled picture was in
  int partialFrames = 0;   // distinct pictures before it, other than the old screen
  int samples = 0;
  // The sampled rows of each of those pictures, one above the other, and
  // of the settled one: to see what went wrong.
  std::vector<QImage> partialPictures;
  QImage settledPicture;
};

class FrameWatcher {
 public:
  // `rows` rows of the screen are sampled.
  FrameWatcher(const std::string& display, int rows);
  ~FrameWatcher();
  FrameWatcher(const FrameWatcher&) = delete;
  FrameWatcher& operator=(const FrameWatcher&) = delete;

  // A fingerprint of the sampled rows as they are now; `rows`, when given,
  // receives them.
  uint64_t Sample(QImage* rows = nullptr);
  // Samples from now on until the picture has changed from `before` and
  // then kept still for `quiet`, or `timeout` has passed.
  FirstFrame WatchUntilStill(uint64_t before, std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);

 private:
  xcb_connection_t* connection_;
  uint32_t root_ = 0;
  int width_ = 0;
  int height_ = 0;
  int rows_;
};

}  // namespace tilvero::bench
