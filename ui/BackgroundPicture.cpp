#include "BackgroundPicture.h"

#include <QImageReader>

#include "LargePageImage.h"
#include "Resources.h"

namespace tilvero {

namespace {

// Decoded into large pages, which cost a few faults instead of one per
// 4 KiB (the reader writes into an image of the right size and format
// instead of making its own), and turned into 16 bits in the same memory.
QImage Decode() {
  QImageReader reader(QStringLiteral(":/tilvero/background.jpg"));
  QImage decoded = NewLargePageImage(reader.size(), QImage::Format_RGB32);
  if (!reader.read(&decoded)) return {};
  // (A picture of another format, grey say, would come in memory of the
  // reader's own, and be converted the usual way.)
  return ShrinkInPlace(std::move(decoded), QImage::Format_RGB16);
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
