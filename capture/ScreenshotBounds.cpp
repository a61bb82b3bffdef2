#include "ScreenshotBounds.h"

#include <algorithm>
#include <atomic>

namespace tilvero {

namespace {

constexpr int kLargestPictureScale = 2;

// Zero until known. Set on the main thread, read where the picture comes.
std::atomic<int> desktopWidth{0};
std::atomic<int> desktopHeight{0};

}  // namespace

void SetDesktopSizeForScreenshots(QSize devicePixels) {
  desktopWidth = std::max(devicePixels.width(), 0);
  desktopHeight = std::max(devicePixels.height(), 0);
}

bool PictureFitsDesktop(QSize size) {
  const qint64 width = desktopWidth.load(), height = desktopHeight.load();
  return size.isValid() && !size.isEmpty() && width > 0 && height > 0 && size.width() <= width * kLargestPictureScale &&
         size.height() <= height * kLargestPictureScale;
}

}  // namespace tilvero
