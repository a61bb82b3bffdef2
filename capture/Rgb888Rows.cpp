#include "Rgb888Rows.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TILVERO_RGB888_SSSE3 1
#endif

namespace tilvero {

namespace {

// One pixel: 0x00BBGGRR, whose bytes in memory on a little-endian machine
// are R, G, B.
inline uint32_t Reordered(uint32_t pixel) { return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16); }

void CopyRow(const uint8_t* in, uint8_t* out, int width) {
  int x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four pixels at a time, as three words.
    for (; x + 4 <= width; x += 4, in += 16, out += 12) {
      uint32_t pixels[4];
      std::memcpy(pixels, in, sizeof pixels);
      const uint32_t a = Reordered(pixels[0]), b = Reordered(pixels[1]);
      const uint32_t c = Reordered(pixels[2]), d = Reordered(pixels[3]);
      const uint32_t words[3] = {a | b << 24, b >> 8 | c << 16, c >> 16 | d << 8};
      std::memcpy(out, words, sizeof words);
    }
  }
  for (; x < width; ++x, in += 4, out += 3) {
    uint32_t pixel;
    std::memcpy(&pixel, in, sizeof pixel);
    out[0] = static_cast<uint8_t>(pixel >> 16);
    out[1] = static_cast<uint8_t>(pixel >> 8);
    out[2] = static_cast<uint8_t>(pixel);
  }
}

#if TILVERO_RGB888_SSSE3
// Four pixels in one byte shuffle where the processor has one (nearly
// every x86-64 made since 2006): a screen's picture in a few milliseconds,
// about a memory copy's time, where the plain loop takes four times as long.
__attribute__((target("ssse3"))) void CopyRowShuffled(const uint8_t* in, uint8_t* out, int width) {
  // Bytes B, G, R, unused of each pixel to R, G, B; the last four zero.
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  int x = 0;
  // Each store writes 16 bytes of which 12 are the pixels': it stays
  // inside the line while 6 pixels are left.
  for (; x + 6 <= width; x += 4, in += 16, out += 12) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(pixels, order));
  }
  CopyRow(in, out, width - x);
}

bool HasByteShuffle() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

void CopyRowsAsRgb888(const uint8_t* from, size_t fromStride, uint8_t* to, size_t toStride, int width, int rows) {
#if TILVERO_RGB888_SSSE3
  if (HasByteShuffle()) {
    for (int y = 0; y < rows; ++y) {
      CopyRowShuffled(from + fromStride * static_cast<size_t>(y), to + toStride * static_cast<size_t>(y), width);
    }
    return;
  }
#endif
  for (int y = 0; y < rows; ++y) {
    CopyRow(from + fromStride * static_cast<size_t>(y), to + toStride * static_cast<size_t>(y), width);
  }
}

}  // namespace tilvero
