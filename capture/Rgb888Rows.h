#pragma once
// The screen's picture at 24 bits. The X server hands its pixels over at
// 32 bits, one byte of each unused; every colour fits in the other three,
// and at 3840 x 2160 the fourth byte would be 8 MiB held for the whole run.

#include <cstddef>
#include <cstdint>

namespace tilvero {

// Copies `rows` lines of `width` pixels of 32 bits (0xffRRGGBB in the
// machine's byte order, as QImage::Format_RGB32 holds them) from `from`
// into lines of bytes R, G, B (QImage::Format_RGB888) at `to`: the same
// pixels QImage::convertToFormat gives, in one pass.
void CopyRowsAsRgb888(const uint8_t* from, size_t fromStride, uint8_t* to, size_t toStride, int width, int rows);

}  // namespace tilvero
