/*
 * The constructor starts the decoding on a worker thread; the first Image() call takes the result,
 * which later calls return without waiting.
 */
#include "BackgroundPicture.h"

#include <QImageReader>

#include "Resources.h"

namespace tilvero {

QImage DecodeBackground(QImageReader& reader) {
  const QImage decoded = reader.read();
  return decoded.isNull() ? decoded : decoded.convertToFormat(QImage::Format_RGB32);
}

BackgroundPicture::BackgroundPicture(BackgroundDecoder decode) {
  RegisterResources();
  decoding_ = std::async(std::launch::async, [decode] {
    QImageReader reader(QStringLiteral(":/tilvero/background.jpg"));
    return decode(reader);
  });
}

BackgroundPicture::~BackgroundPicture() {
  // Once Image() has taken the result, the future is no longer valid and must not be waited on.
  if (decoding_.valid()) decoding_.wait();
}

const QImage& BackgroundPicture::Image() {
  if (!ready_) {
    // get() works only once, so ready_ is set even for a null image.
    image_ = decoding_.get();
    ready_ = true;
  }
  return image_;
}

}  // namespace tilvero
