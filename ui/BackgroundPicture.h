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

class QImageReader;

namespace tilvero {

// Reads the picture from `reader` and returns it at 16 bits per pixel; a
// null image when it cannot be read. The platform may decode into memory
// of its own choosing.
using BackgroundDecoder = QImage (*)(QImageReader& reader);

// The plain way: the reader's own image, converted.
QImage DecodeBackground(QImageReader& reader);

class BackgroundPicture {
 public:
  explicit BackgroundPicture(BackgroundDecoder decode = DecodeBackground);
  ~BackgroundPicture();

  // The decoded picture; a null image if the resource cannot be read.
  const QImage& Image();

 private:
  std::future<QImage> decoding_;
  QImage image_;
  bool ready_ = false;
};

}  // namespace tilvero
