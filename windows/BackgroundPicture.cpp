/*
 * Copies a bitmap resource of the running program into a DibPicture, after checking its header and
 * then its length. A failed lookup, an unsupported format, a short resource or a failed copy gives
 * an empty picture, so callers test Empty() and need no error path.
 */
#include "BackgroundPicture.h"

#include <windows.h>

#include <cstdlib>

#include "ResourceIds.h"

namespace tilvero::windows {

DibPicture LoadBackgroundPicture() {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(TILVERO_BACKGROUND), MAKEINTRESOURCEW(2) /* RT_BITMAP */);
  HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
  const auto* info = static_cast<const BITMAPINFO*>(loaded != nullptr ? LockResource(loaded) : nullptr);
  const DWORD size = found != nullptr ? SizeofResource(nullptr, found) : 0;
  if (info == nullptr || size < sizeof(BITMAPINFOHEADER)) return {};

  // A bitmap resource is the file without its file header: the header, the
  // colours (none above 8 bits a pixel), then the rows, each padded to four
  // bytes.
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const int width = header.biWidth, height = std::abs(header.biHeight);
  // Only uncompressed rows without a palette pass, since the size arithmetic below holds for no
  // packed format.
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biCompression != BI_RGB || header.biBitCount < 16 ||
      width <= 0 || height <= 0) {
    return {};
  }
  // A 24-bit row of 5 pixels is 120 bits, rounded up to 128, so 16 bytes.
  const size_t stride = (static_cast<size_t>(width) * header.biBitCount + 31) / 32 * 4;
  const size_t colours = header.biClrUsed * sizeof(RGBQUAD);
  // Must come before the copy, or GDI would read rows past the end of a truncated resource.
  if (size < header.biSize + colours + stride * static_cast<size_t>(height)) return {};
  const BYTE* rows = reinterpret_cast<const BYTE*>(info) + header.biSize + colours;

  DibPicture picture(width, height);
  if (picture.Empty()) return {};
  // The result is the number of rows set, so 0 means failure. GDI takes the row order from the
  // sign of biHeight, so a bottom-up bitmap lands upright in the top-down picture.
  if (SetDIBitsToDevice(picture.Surface(), 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                        static_cast<UINT>(height), rows, info, DIB_RGB_COLORS) == 0) {
    return {};
  }
  return picture;
}

}  // namespace tilvero::windows
