/*
 * Creates, moves and frees a bitmap together with the memory surface it is selected into. The two
 * handles are set together or not at all, so a null surface alone marks an empty picture and tells
 * Release() that there is nothing to free.
 */
#include "GdiObjects.h"

#include <utility>

namespace tilvero::windows {

DibPicture::DibPicture(int width, int height) {
  if (width <= 0 || height <= 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
  if (bitmap == nullptr) return;
  HDC surface = CreateCompatibleDC(nullptr);
  if (surface == nullptr) {
    // The members do not hold the bitmap yet, so the destructor would not free it.
    DeleteObject(bitmap);
    return;
  }
  previous_ = SelectObject(surface, bitmap);
  bitmap_ = bitmap;
  surface_ = surface;
  width_ = width;
  height_ = height;
}

// The member initialisers have already emptied this object, so the assignment's Release() finds
// nothing to free.
DibPicture::DibPicture(DibPicture&& other) noexcept { *this = std::move(other); }

DibPicture& DibPicture::operator=(DibPicture&& other) noexcept {
  // Without this test, moving an object onto itself would free its own handles.
  if (this != &other) {
    Release();
    // Each exchange empties the source, so its destructor cannot free the handles a second time.
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    surface_ = std::exchange(other.surface_, nullptr);
    bitmap_ = std::exchange(other.bitmap_, nullptr);
    previous_ = std::exchange(other.previous_, nullptr);
    bits_ = std::exchange(other.bits_, nullptr);
  }
  return *this;
}

DibPicture::~DibPicture() { Release(); }

void DibPicture::Release() {
  if (surface_ != nullptr) {
    // A bitmap still selected into a surface cannot be deleted, so the earlier one goes back
    // first.
    SelectObject(surface_, previous_);
    DeleteDC(surface_);
    DeleteObject(bitmap_);
  }
  surface_ = nullptr;
  bitmap_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = 0;
}

}  // namespace tilvero::windows
