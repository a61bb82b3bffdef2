// The screen's picture turned to 24 bits as the X server's bands are
// copied: the same pixels as the toolkit's own conversion, at every width
// (the four-pixel steps and what is left after them) and with lines padded
// on both sides.

#include "Rgb888Rows.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <random>
#include <vector>

#include "CaseName.h"

namespace {

struct RowsCase {
  const char* name;
  int width;
  int height;
};

constexpr RowsCase kRowsCases[] = {
    {"OnePixel", 1, 1},   {"ThreePixels", 3, 2},       {"FourPixels", 4, 2},
    {"FivePixels", 5, 3}, {"OddScreenWidth", 1279, 4}, {"FourK", 3840, 3},
};

class Rgb888RowsTest : public ::testing::TestWithParam<RowsCase> {};

TEST_P(Rgb888RowsTest, GivesThePixelsOfConvertToFormat) {
  const RowsCase& c = GetParam();
  QImage source(c.width, c.height, QImage::Format_RGB32);
  std::mt19937 noise(7);
  for (int y = 0; y < c.height; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(source.scanLine(y));
    for (int x = 0; x < c.width; ++x) line[x] = 0xFF000000u | (static_cast<uint32_t>(noise()) & 0xFFFFFFu);
  }
  // Lines of the source wider than its pixels, as a band of the server's.
  const size_t stride = static_cast<size_t>(c.width) * 4 + 12;
  std::vector<uint8_t> band(stride * static_cast<size_t>(c.height), 0xAB);
  for (int y = 0; y < c.height; ++y) {
    std::memcpy(band.data() + stride * static_cast<size_t>(y), source.constScanLine(y),
                static_cast<size_t>(c.width) * 4);
  }
  QImage copied(c.width, c.height, QImage::Format_RGB888);
  copied.fill(Qt::black);
  tilvero::CopyRowsAsRgb888(band.data(), stride, copied.bits(), static_cast<size_t>(copied.bytesPerLine()), c.width,
                            c.height);
  const QImage expected = source.convertToFormat(QImage::Format_RGB888);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      ASSERT_EQ(copied.pixel(x, y), expected.pixel(x, y)) << "pixel (" << x << ", " << y << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, Rgb888RowsTest, ::testing::ValuesIn(kRowsCases), tilvero::testing::CaseName());

}  // namespace
