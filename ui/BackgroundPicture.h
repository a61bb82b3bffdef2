#pragma once
// The picture painted on the window's surface, decoded from the JPEG built
// into the program. Decoding starts at once on a worker thread, so it runs
// beside the screen capture and the window's set-up; the first paint waits
// for it only if it is not done by then.
//
// The decoded picture is kept at 32 bits per pixel, the window's own
// format: every slide frame draws a strip of it where the tile has just
// been, and at this depth that is a plain copy of its lines, where from 16
// bits each pixel would be converted on the way.

#include <QImage>
#include <future>

class QImageReader;

namespace tilvero {

// Reads the picture from `reader` and returns it at 32 bits per pixel; a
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
