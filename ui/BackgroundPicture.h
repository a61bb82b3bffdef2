#pragma once
// The picture painted on the window's surface, decoded from the JPEG built
// into the program. Decoding starts at once on a worker thread, so it runs
// beside the screen capture and the window's set-up; the first paint waits
// for it only if it is not done by then.
//
// The decoded picture is kept at 16 bits per pixel: it is only ever seen
// through the hole and along the screen's edges, and this halves the
// memory it holds for the whole run.

#include <QImage>
#include <future>

namespace tilvero {

class BackgroundPicture {
 public:
  BackgroundPicture();
  ~BackgroundPicture();

  // The decoded picture; a null image if the resource cannot be read.
  const QImage& Image();

 private:
  std::future<QImage> decoding_;
  QImage image_;
  bool ready_ = false;
};

}  // namespace tilvero
