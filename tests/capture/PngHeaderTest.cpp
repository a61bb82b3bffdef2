// The PNG header reader the portal's size check and the screenshot decoder
// share: what it reads from the first 29 bytes, and the beginnings it
// refuses.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CaseName.h"
#include "PngHeader.h"

namespace tilvero::testing {
namespace {

void PutBigEndian32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// A file's first bytes: the signature, then a chunk of `type` and `length`
// whose first 13 bytes of contents are the header's fields.
struct Beginning {
  bool signature = true;
  std::string type = "IHDR";
  uint32_t length = 13;
  uint32_t width = 1920, height = 1080;
  uint8_t depth = 8, colour = 2, interlace = 0;
  size_t keep = SIZE_MAX;  // how many of the bytes the reader is given

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!signature) bytes[1] = 'Q';
    PutBigEndian32(bytes, length);
    bytes.insert(bytes.end(), type.begin(), type.end());
    PutBigEndian32(bytes, width);
    PutBigEndian32(bytes, height);
    bytes.insert(bytes.end(), {depth, colour, 0, 0, interlace});
    PutBigEndian32(bytes, 0);  // the check value, not the reader's to verify
    if (keep < bytes.size()) bytes.resize(keep);
    return bytes;
  }
};

struct HeaderCase {
  const char* name;
  Beginning beginning;
  bool read;
};

const HeaderCase kHeaderCases[] = {
    {"RgbFullHd", {}, true},
    {"InterlacedPalette", {.depth = 4, .colour = 3, .interlace = 1}, true},
    // The largest sizes a header can name come back as they are: the
    // callers hold them against the desktop.
    {"LargestSides", {.width = 0xFFFFFFFFu, .height = 0xFFFFFFFFu}, true},
    {"NoSignature", {.signature = false}, false},
    {"FirstChunkNotTheHeader", {.type = "IDAT"}, false},
    {"HeaderOfTheWrongLength", {.length = 12}, false},
    {"ZeroWidth", {.width = 0}, false},
    {"ZeroHeight", {.height = 0}, false},
    {"CutShortInTheHeader", {.keep = 28}, false},
    {"SignatureOnly", {.keep = 8}, false},
};

class PngHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PngHeaderTest, ReadsTheFieldsOrRefuses) {
  const HeaderCase& c = GetParam();
  const std::vector<uint8_t> bytes = c.beginning.Bytes();
  const std::optional<PngHeader> header = ReadPngHeader(bytes.data(), bytes.size());
  ASSERT_EQ(header.has_value(), c.read);
  if (!header) return;
  EXPECT_EQ(header->width, c.beginning.width);
  EXPECT_EQ(header->height, c.beginning.height);
  EXPECT_EQ(header->depth, c.beginning.depth);
  EXPECT_EQ(header->colour, c.beginning.colour);
  EXPECT_EQ(header->interlace, c.beginning.interlace);
}

INSTANTIATE_TEST_SUITE_P(Beginnings, PngHeaderTest, ::testing::ValuesIn(kHeaderCases), CaseName());

// A PNG the toolkit writes: the size it was written at, from its first 29
// bytes alone.
TEST(PngHeader, ReadsTheSizeOfAWrittenPicture) {
  QImage picture(37, 19, QImage::Format_ARGB32);
  picture.fill(Qt::darkCyan);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data().constData());
  const std::optional<PngHeader> header = ReadPngHeader(bytes, kPngHeaderEnd);
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->width, 37u);
  EXPECT_EQ(header->height, 19u);
  EXPECT_EQ(header->colour, 6) << "RGBA";
}

}  // namespace
}  // namespace tilvero::testing
