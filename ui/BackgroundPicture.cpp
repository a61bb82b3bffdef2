#include "BackgroundPicture.h"

#include <QImageReader>

#include "Resources.h"

namespace tilvero {

namespace {

QImage Decode() {
  QImageReader reader(QStringLiteral(":/tilvero/background.jpg"));
  QImage decoded = reader.read();
  if (decoded.isNull()) return decoded;
  return decoded.convertToFormat(QImage::Format_RGB16, Qt::OrderedDither);
}

}  // namespace

BackgroundPicture::BackgroundPicture() {
  RegisterResources();
  decoding_ = std::async(std::launch::async, Decode);
}

BackgroundPicture::~BackgroundPicture() {
  if (decoding_.valid()) decoding_.wait();
}

const QImage& BackgroundPicture::Image() {
  if (!ready_) {
    image_ = decoding_.get();
    ready_ = true;
  }
  return image_;
}

}  // namespace tilvero
