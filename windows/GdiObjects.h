#pragma once
// GDI objects and memory drawing surfaces that give themselves back.

#include <windows.h>

#include <memory>
#include <type_traits>

namespace tilvero::windows {

struct DeleteGdiObject {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, DeleteGdiObject>;
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, DeleteGdiObject>;
using Brush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, DeleteGdiObject>;

// A 32-bit top-down picture that GDI draws from and into, selected into a
// memory surface of its own for its whole life.
class DibPicture {
 public:
  DibPicture() = default;
  DibPicture(int width, int height);
  DibPicture(DibPicture&& other) noexcept;
  DibPicture& operator=(DibPicture&& other) noexcept;
  DibPicture(const DibPicture&) = delete;
  DibPicture& operator=(const DibPicture&) = delete;
  ~DibPicture();

  bool Empty() const { return surface_ == nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  HDC Surface() const { return surface_; }
  // Rows of Width() pixels, blue, green, red, unused; the first row on top.
  void* Bits() const { return bits_; }

 private:
  void Release();

  int width_ = 0, height_ = 0;
  HDC surface_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  void* bits_ = nullptr;
};

}  // namespace tilvero::windows
