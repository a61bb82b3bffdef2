// The screenshot's own PNG decoder: the PNGs it takes, against pixels known
// beforehand and against the toolkit's reader; the PNGs it leaves to the
// toolkit; damaged pixel data; and the memory prepared ahead of a decode.
// The PNGs are written here, row filters chosen per row, with zlib.

#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CaseName.h"
#include "ScreenshotPng.h"

namespace tilvero::testing {
namespace {

// A channel's value at (x, y), the same on every run, scattered enough that
// no filter predicts it.
uint8_t Sample(int x, int y, int channel) {
  uint32_t h = static_cast<uint32_t>(x) * 0x9e3779b1u ^ static_cast<uint32_t>(y) * 0x85ebca77u ^
               static_cast<uint32_t>(channel + 1) * 0xc2b2ae3du;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return static_cast<uint8_t>(h);
}

using AlphaRule = uint8_t (*)(int x, int y);
uint8_t Varied(int x, int y) { return Sample(x, y, 3); }
uint8_t Opaque(int, int) { return 0xff; }

// A picture as a PNG holds it before filtering: rows of `pixelBytes`-byte
// pixels, R, G, B (and A) for 8-bit colour.
struct Raster {
  int width = 0;
  int height = 0;
  int pixelBytes = 0;
  QByteArray bytes;

  const uint8_t* Row(int y) const {
    return reinterpret_cast<const uint8_t*>(bytes.constData()) + qsizetype{y} * width * pixelBytes;
  }
};

// The fourth byte of a 4-byte pixel is its alpha, by `alpha`.
Raster MakeRaster(int width, int height, int pixelBytes, AlphaRule alpha = Varied) {
  Raster raster{width, height, pixelBytes, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int i = 0; i < pixelBytes; ++i) {
        raster.bytes.append(static_cast<char>(pixelBytes == 4 && i == 3 ? alpha(x, y) : Sample(x, y, i)));
      }
    }
  }
  return raster;
}

// What filter `filter` predicts from the left, upper and upper-left bytes.
int Predict(int filter, int a, int b, int c) {
  switch (filter) {
    case 1:
      return a;
    case 2:
      return b;
    case 3:
      return (a + b) / 2;
    case 4: {
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }
    default:
      return 0;  // None, and bytes that name no filter
  }
}

// The raster's rows filtered, each after its filter byte: row y by the
// digit filters[y % length].
QByteArray Filtered(const Raster& raster, const char* filters) {
  const int rowBytes = raster.width * raster.pixelBytes;
  const int count = static_cast<int>(std::strlen(filters));
  QByteArray out;
  for (int y = 0; y < raster.height; ++y) {
    const int filter = filters[y % count] - '0';
    out.append(static_cast<char>(filter));
    const uint8_t* row = raster.Row(y);
    const uint8_t* above = y > 0 ? raster.Row(y - 1) : nullptr;
    for (int i = 0; i < rowBytes; ++i) {
      const int a = i >= raster.pixelBytes ? row[i - raster.pixelBytes] : 0;
      const int b = above ? above[i] : 0;
      const int c = above && i >= raster.pixelBytes ? above[i - raster.pixelBytes] : 0;
      out.append(static_cast<char>(row[i] - Predict(filter, a, b, c)));
    }
  }
  return out;
}

QByteArray Zlib(const QByteArray& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  QByteArray stream(static_cast<qsizetype>(size), '\0');
  if (compress2(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                static_cast<uLong>(data.size()), 9) != Z_OK) {
    ADD_FAILURE() << "zlib did not compress";
  }
  stream.resize(static_cast<qsizetype>(size));
  return stream;
}

QByteArray BigEndian(uint32_t value) {
  const char bytes[] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                        static_cast<char>(value)};
  return QByteArray(bytes, 4);
}

QByteArray Chunk(const char* type, const QByteArray& body) {
  const QByteArray typed = QByteArray(type, 4) + body;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), static_cast<uInt>(typed.size()));
  return BigEndian(static_cast<uint32_t>(body.size())) + typed + BigEndian(static_cast<uint32_t>(crc));
}

QByteArray Ihdr(int width, int height, int depth, int colour, int interlace = 0) {
  QByteArray body = BigEndian(static_cast<uint32_t>(width)) + BigEndian(static_cast<uint32_t>(height));
  for (const int byte : {depth, colour, 0, 0, interlace}) body.append(static_cast<char>(byte));
  return Chunk("IHDR", body);
}

QByteArray Iend() { return Chunk("IEND", {}); }

// kPieces: the stream's first byte alone, an empty chunk, then the rest in
// two halves.
enum class Split { kWhole, kPieces };

QByteArray Idat(const QByteArray& stream, Split split = Split::kWhole) {
  if (split == Split::kWhole) return Chunk("IDAT", stream);
  const qsizetype half = (stream.size() + 1) / 2;
  return Chunk("IDAT", stream.left(1)) + Chunk("IDAT", {}) + Chunk("IDAT", stream.mid(1, half - 1)) +
         Chunk("IDAT", stream.mid(half));
}

QByteArray Png(std::initializer_list<QByteArray> chunks) {
  QByteArray file("\x89PNG\r\n\x1a\n", 8);
  for (const QByteArray& chunk : chunks) file += chunk;
  return file;
}

// An 8-bit RGB or RGBA file of the raster, as the desktop writes one.
QByteArray PlainPng(const Raster& raster, const char* filters, Split split = Split::kWhole) {
  return Png({Ihdr(raster.width, raster.height, 8, raster.pixelBytes == 4 ? 6 : 2),
              Idat(Zlib(Filtered(raster, filters)), split), Iend()});
}

QRgb Straight(const Raster& raster, int x, int y) {
  const uint8_t* p = raster.Row(y) + x * raster.pixelBytes;
  return qRgba(p[0], p[1], p[2], raster.pixelBytes == 4 ? p[3] : 0xff);
}

bool IsOpaque(const Raster& raster) {
  for (int y = 0; y < raster.height; ++y) {
    for (int x = 0; x < raster.width; ++x) {
      if (qAlpha(Straight(raster, x, y)) != 0xff) return false;
    }
  }
  return true;
}

QImage::Format DecodedFormat(const Raster& raster) {
  return IsOpaque(raster) ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
}

// The raster's pixels as 0xAARRGGBB in `format`: RGB32 or premultiplied.
QImage Expected(const Raster& raster, QImage::Format format) {
  QImage image(raster.width, raster.height, format);
  for (int y = 0; y < raster.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < raster.width; ++x) {
      line[x] = format == QImage::Format_RGB32 ? Straight(raster, x, y) : qPremultiply(Straight(raster, x, y));
    }
  }
  return image;
}

// Where `image` first differs from `expected`, said; empty where it does not.
std::string FirstDifference(const QImage& image, const QImage& expected) {
  if (image.isNull()) return "no image";
  if (image.format() != expected.format()) {
    return QString::asprintf("format %d instead of %d", image.format(), expected.format()).toStdString();
  }
  if (image.size() != expected.size()) {
    return QString::asprintf("%d x %d instead of %d x %d", image.width(), image.height(), expected.width(),
                             expected.height())
        .toStdString();
  }
  for (int y = 0; y < image.height(); ++y) {
    const auto* got = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const auto* want = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (got[x] != want[x]) {
        return QString::asprintf("pixel (%d, %d) is %08x instead of %08x", x, y, got[x], want[x]).toStdString();
      }
    }
  }
  return {};
}

QImage ReadWithQt(const QByteArray& png) {
  QBuffer buffer;
  buffer.setData(png);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  return reader.read();
}

QByteArray WriteWithQt(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  return png;
}

// An opaque picture with smooth stretches and noisy ones, so that Qt's
// writer picks different filters for different rows.
QImage OpaqueSource(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      line[x] = y % 4 == 3 || x > width - 40 ? qRgb(Sample(x, y, 0), Sample(x, y, 1), Sample(x, y, 2))
                                             : qRgb((x + y) & 0xff, (2 * x) & 0xff, (x * y / 8) & 0xff);
    }
  }
  return image;
}

// Every test here needs the decoder, which a build without libdeflate
// leaves out: there IsPlainScreenshotPng takes no PNG at all.
class ScreenshotPngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool decoderBuilt = IsPlainScreenshotPng(WriteWithQt(OpaqueSource(8, 8)));
    if (!decoderBuilt) {
      GTEST_SKIP() << "built without libdeflate: IsPlainScreenshotPng declines a plain RGBA PNG written by Qt";
    }
  }
};

// Each filter on RGB and RGBA rows, from the first row (none above) and
// the first pixel (none left), at odd widths, in one IDAT chunk or several,
// and on pictures large enough that two threads share the rows.
struct FilterCase {
  const char* name;
  int pixelBytes;
  int width;
  int height;
  const char* filters;  // row y's filter: the digit filters[y % length]
  Split split = Split::kWhole;
};

const FilterCase kFilterCases[] = {
    {"RgbNone", 3, 17, 4, "0"},
    {"RgbSub", 3, 17, 4, "1"},
    {"RgbUp", 3, 17, 4, "2"},
    {"RgbAverage", 3, 17, 4, "3"},
    {"RgbPaeth", 3, 17, 4, "4"},
    {"RgbaNone", 4, 33, 4, "0"},
    {"RgbaSub", 4, 33, 4, "1"},
    {"RgbaUp", 4, 33, 4, "2"},
    {"RgbaAverage", 4, 33, 4, "3"},
    {"RgbaPaeth", 4, 33, 4, "4"},
    {"RgbOnePixelWide", 3, 1, 5, "01234"},
    {"RgbaOnePixelWide", 4, 1, 5, "43210"},
    {"RgbThreeWide", 3, 3, 5, "40312"},
    {"RgbaThreeWide", 4, 3, 5, "24130"},
    {"RgbOneRowPaeth", 3, 33, 1, "4"},
    {"RgbaOneRowAverage", 4, 17, 1, "3"},
    {"RgbOnePixelPaeth", 3, 1, 1, "4"},
    {"RgbaOnePixelAverage", 4, 1, 1, "3"},
    {"RgbMixedRows", 3, 33, 10, "0123443210"},
    {"RgbaMixedRows", 4, 17, 10, "4321001234"},
    {"RgbInPieces", 3, 17, 6, "4231", Split::kPieces},
    {"RgbaInPieces", 4, 33, 6, "0314", Split::kPieces},
    // Large enough for two threads, each row in several stretches.
    {"RgbWideTwoThreads", 3, 1100, 16, "4321001234"},
    {"RgbaWideTwoThreads", 4, 1100, 16, "0123443210"},
};

class ScreenshotPngFilterTest : public ScreenshotPngTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ScreenshotPngFilterTest, GivesTheSourcePixels) {
  const FilterCase& c = GetParam();
  const Raster raster = MakeRaster(c.width, c.height, c.pixelBytes);
  const QByteArray png = PlainPng(raster, c.filters, c.split);
  ASSERT_TRUE(IsPlainScreenshotPng(png));
  const QImage image = DecodeScreenshotPng(png);
  const QImage::Format format = DecodedFormat(raster);
  EXPECT_EQ(FirstDifference(image, Expected(raster, format)), "");
  EXPECT_EQ(FirstDifference(image, ReadWithQt(png).convertToFormat(format)), "") << "against Qt's reader";
}

INSTANTIATE_TEST_SUITE_P(Filters, ScreenshotPngFilterTest, ::testing::ValuesIn(kFilterCases), CaseName());

// Opaque pictures come out as RGB32, any other as premultiplied ARGB32.
struct AlphaCase {
  const char* name;
  int pixelBytes;
  AlphaRule alpha;
  QImage::Format format;
};

const AlphaCase kAlphaCases[] = {
    {"Rgb", 3, Opaque, QImage::Format_RGB32},
    {"OpaqueRgba", 4, Opaque, QImage::Format_RGB32},
    {"LastPixelHalfClear", 4, [](int x, int y) -> uint8_t { return x == 16 && y == 4 ? 0x80 : 0xff; },
     QImage::Format_ARGB32_Premultiplied},
    {"FirstPixelClear", 4, [](int x, int y) -> uint8_t { return x == 0 && y == 0 ? 0 : 0xff; },
     QImage::Format_ARGB32_Premultiplied},
    {"AllAlmostOpaque", 4, [](int, int) -> uint8_t { return 0xfe; }, QImage::Format_ARGB32_Premultiplied},
    {"AlphaOfEveryKind", 4, Varied, QImage::Format_ARGB32_Premultiplied},
};

class ScreenshotPngAlphaTest : public ScreenshotPngTest, public ::testing::WithParamInterface<AlphaCase> {};

TEST_P(ScreenshotPngAlphaTest, ChoosesTheFormatAndPremultiplies) {
  const AlphaCase& c = GetParam();
  const Raster raster = MakeRaster(17, 5, c.pixelBytes, c.alpha);
  const QByteArray png = PlainPng(raster, "40123");
  const QImage image = DecodeScreenshotPng(png);
  EXPECT_EQ(image.format(), c.format);
  EXPECT_EQ(FirstDifference(image, Expected(raster, c.format)), "");
  EXPECT_EQ(FirstDifference(image, ReadWithQt(png).convertToFormat(c.format)), "") << "against Qt's reader";
}

INSTANTIATE_TEST_SUITE_P(Alpha, ScreenshotPngAlphaTest, ::testing::ValuesIn(kAlphaCases), CaseName());

// Chunks that only describe the picture do not turn a plain file away.
TEST_F(ScreenshotPngTest, ReadsPastAncillaryChunks) {
  const Raster raster = MakeRaster(17, 3, 4);
  const QByteArray png = Png({Ihdr(17, 3, 8, 6), Chunk("gAMA", BigEndian(45455)), Chunk("PLTE", QByteArray(6, '\x40')),
                              Chunk("tEXt", QByteArray("Software\0desktop", 16)), Chunk("vpAg", QByteArray(9, '\0')),
                              Idat(Zlib(Filtered(raster, "412"))), Chunk("tIME", QByteArray(7, '\x01')), Iend()});
  ASSERT_TRUE(IsPlainScreenshotPng(png));
  EXPECT_EQ(FirstDifference(DecodeScreenshotPng(png), Expected(raster, DecodedFormat(raster))), "");
}

// The decoder joins the IDAT chunks in the bytes it is given; bytes it
// shares with the caller stay as they were.
TEST_F(ScreenshotPngTest, LeavesSharedBytesAlone) {
  const Raster raster = MakeRaster(17, 6, 3);
  const QByteArray png = PlainPng(raster, "4231", Split::kPieces);
  const QByteArray before(png.constData(), png.size());
  EXPECT_EQ(FirstDifference(DecodeScreenshotPng(png), Expected(raster, QImage::Format_RGB32)), "");
  EXPECT_EQ(png, before);
}

// Files that are not plain 8-bit RGB or RGBA, or not whole: the toolkit's
// reader gets them, and the decoder makes nothing of them.
struct DeclinedCase {
  const char* name;
  bool qtReads;  // a sound PNG of another kind, 5 x 3
  QByteArray (*make)();
};

// A 5 x 3 picture's pixel data, with pixels of `pixelBytes` bytes.
QByteArray PixelData(int pixelBytes) { return Idat(Zlib(Filtered(MakeRaster(5, 3, pixelBytes), "41"))); }

QByteArray RgbPng() { return Png({Ihdr(5, 3, 8, 2), PixelData(3), Iend()}); }

const DeclinedCase kDeclinedCases[] = {
    {"SixteenBitRgba", true,
     [] {
       return Png({Ihdr(5, 3, 16, 6), PixelData(8), Iend()});
     }},
    {"SixteenBitRgb", true,
     [] {
       return Png({Ihdr(5, 3, 16, 2), PixelData(6), Iend()});
     }},
    {"Grey", true,
     [] {
       return Png({Ihdr(5, 3, 8, 0), PixelData(1), Iend()});
     }},
    {"GreyWithAlpha", true,
     [] {
       return Png({Ihdr(5, 3, 8, 4), PixelData(2), Iend()});
     }},
    {"Palette", true,
     [] {
       return Png({Ihdr(5, 3, 8, 3), Chunk("PLTE", QByteArray(256 * 3, '\x7f')), PixelData(1), Iend()});
     }},
    {"TransparentColourOnRgb", true,
     [] {
       return Png({Ihdr(5, 3, 8, 2), Chunk("tRNS", QByteArray("\0\1\0\2\0\3", 6)), PixelData(3), Iend()});
     }},
    {"Interlaced", false,
     [] {
       return Png({Ihdr(5, 3, 8, 2, 1), PixelData(3), Iend()});
     }},
    {"UnknownCriticalChunk", false,
     [] {
       return Png({Ihdr(5, 3, 8, 2), Chunk("XXXX", "data"), PixelData(3), Iend()});
     }},
    {"BadCrcOnPixelData", false,
     [] {
       QByteArray png = RgbPng();
       const qsizetype at = 8 + 25 + 8 + 4;  // past the signature, IHDR, and IDAT's length and type
       png[at] = static_cast<char>(png[at] ^ 0x10);
       return png;
     }},
    {"BadCrcOnEnd", false,
     [] {
       QByteArray png = RgbPng();
       png[png.size() - 1] = static_cast<char>(png[png.size() - 1] ^ 1);
       return png;
     }},
    {"CutInThePixelData", false, [] { return RgbPng().chopped(20); }},
    {"CutInTheHeader", false, [] { return RgbPng().left(20); }},
    {"NoEnd", false, [] { return RgbPng().chopped(12); }},
    {"OnlyAnEmptyDataChunk", false,
     [] {
       return Png({Ihdr(5, 3, 8, 2), Chunk("IDAT", {}), Iend()});
     }},
    {"HeaderNotFirst", false,
     [] {
       return Png({PixelData(3), Ihdr(5, 3, 8, 2), Iend()});
     }},
    {"NotAPng", false, [] { return QByteArray("GIF89a, or anything else that is not a PNG"); }},
    {"Empty", false, [] { return QByteArray(); }},
};

class ScreenshotPngDeclinedTest : public ScreenshotPngTest, public ::testing::WithParamInterface<DeclinedCase> {};

TEST_P(ScreenshotPngDeclinedTest, IsLeftToQt) {
  const DeclinedCase& c = GetParam();
  const QByteArray png = c.make();
  EXPECT_FALSE(IsPlainScreenshotPng(png));
  EXPECT_TRUE(DecodeScreenshotPng(png).isNull());
  if (c.qtReads) {
    EXPECT_EQ(ReadWithQt(png).size(), QSize(5, 3)) << "the file is sound for Qt's reader";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ScreenshotPngDeclinedTest, ::testing::ValuesIn(kDeclinedCases), CaseName());

// Whole chunks around pixel data that is not right: no picture, and no
// read or write out of bounds (the test build checks with AddressSanitizer).
struct DamageCase {
  const char* name;
  QByteArray (*make)();
};

// A 17 x 4 picture's file with `rows` as its inflated pixel data.
QByteArray WithRows(int pixelBytes, const QByteArray& rows) {
  return Png({Ihdr(17, 4, 8, pixelBytes == 4 ? 6 : 2), Idat(Zlib(rows)), Iend()});
}

QByteArray WithStream(const QByteArray& stream) { return Png({Ihdr(17, 4, 8, 6), Idat(stream), Iend()}); }

QByteArray Rows(int pixelBytes, const char* filters = "4123") {
  return Filtered(MakeRaster(17, 4, pixelBytes), filters);
}

const DamageCase kDamageCases[] = {
    {"RgbOneByteShort", [] { return WithRows(3, Rows(3).chopped(1)); }},
    {"RgbaRowShort", [] { return WithRows(4, Rows(4).chopped(1 + 17 * 4)); }},
    {"NoRowsAtAll", [] { return WithRows(4, {}); }},
    {"RgbOneByteOver", [] { return WithRows(3, Rows(3) + '\0'); }},
    {"RgbaRowOver", [] { return WithRows(4, Filtered(MakeRaster(17, 5, 4), "4123")); }},
    {"RgbaAsRgb", [] { return WithRows(3, Rows(4)); }},
    {"FilterFiveOnFirstRow", [] { return WithRows(4, Rows(4, "5")); }},
    {"FilterFiveInTheMiddle", [] { return WithRows(3, Rows(3, "4152")); }},
    {"FilterFiveOnLastRow", [] { return WithRows(4, Rows(4, "4125")); }},
    {"GarbageInStream",
     [] {
       QByteArray stream = Zlib(Rows(4));
       for (int i = 6; i < 30; ++i) stream[i] = static_cast<char>(Sample(i, 0, 0));
       return WithStream(stream);
     }},
    {"StreamCutShort", [] { return WithStream(Zlib(Rows(4)).chopped(9)); }},
    {"StreamChecksumWrong",
     [] {
       QByteArray stream = Zlib(Rows(4));
       stream[stream.size() - 1] = static_cast<char>(stream[stream.size() - 1] ^ 1);
       return WithStream(stream);
     }},
    {"StreamWithoutZlibHeader", [] { return WithStream(Zlib(Rows(4)).mid(2)); }},
    {"RowsNotCompressed", [] { return WithStream(Rows(4)); }},
};

class ScreenshotPngDamageTest : public ScreenshotPngTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ScreenshotPngDamageTest, GivesNoPicture) {
  const QByteArray png = GetParam().make();
  ASSERT_TRUE(IsPlainScreenshotPng(png)) << "the chunks are whole";
  EXPECT_TRUE(DecodeScreenshotPng(png).isNull());
}

INSTANTIATE_TEST_SUITE_P(PixelData, ScreenshotPngDamageTest, ::testing::ValuesIn(kDamageCases), CaseName());

// Memory prepared for a size is taken by a decode that fits it and passed
// over by one that does not; either way the pixels are right, and every
// picture keeps its own memory.
TEST_F(ScreenshotPngTest, PreparedMemoryKeepsThePixelsRight) {
  struct Step {
    const char* name;
    std::optional<QSize> prepare;  // none: what an earlier step prepared stays
    Raster raster;
  };
  const Step steps[] = {
      {"RgbaOfThePreparedSize", QSize(33, 9), MakeRaster(33, 9, 4)},
      {"RgbOfThePreparedSize", QSize(33, 9), MakeRaster(33, 9, 3)},
      {"ShorterThanPrepared", QSize(33, 9), MakeRaster(33, 5, 4)},
      {"TallerThanPrepared", QSize(33, 9), MakeRaster(33, 12, 4)},
      {"NarrowerThanPrepared", QSize(33, 9), MakeRaster(17, 9, 4)},
      {"ThePreparedSizeAfterAnother", std::nullopt, MakeRaster(33, 9, 3)},
      {"OpaqueOfThePreparedSize", QSize(33, 9), MakeRaster(33, 9, 4, Opaque)},
      {"AfterDroppingThePrepared", QSize(), MakeRaster(33, 9, 4)},
  };
  std::vector<std::pair<const Step*, QImage>> decoded;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.prepare) {
      ExpectScreenshotSize(*step.prepare);
      PrepareScreenshotMemory();
    }
    decoded.emplace_back(&step, DecodeScreenshotPng(PlainPng(step.raster, "01234")));
    EXPECT_EQ(FirstDifference(decoded.back().second, Expected(step.raster, DecodedFormat(step.raster))), "");
  }
  ExpectScreenshotSize(QSize(33, 9));
  PrepareScreenshotMemory();
  ExpectScreenshotSize(QSize());
  for (const auto& [step, image] : decoded) {
    SCOPED_TRACE(std::string(step->name) + ", after the later decodes");
    EXPECT_EQ(FirstDifference(image, Expected(step->raster, DecodedFormat(step->raster))), "");
  }
}

// A PNG as Qt's writer makes it, with the filters libpng picks.
TEST_F(ScreenshotPngTest, ReadsQtsOwnPng) {
  const QImage source = OpaqueSource(301, 77);
  const QByteArray png = WriteWithQt(source);
  ASSERT_GT(png.size(), 25);
  ASSERT_EQ(png[25], 6) << "Qt's writer wrote RGBA";
  ASSERT_TRUE(IsPlainScreenshotPng(png));
  EXPECT_EQ(FirstDifference(DecodeScreenshotPng(png), source.convertToFormat(QImage::Format_RGB32)), "");
}

}  // namespace
}  // namespace tilvero::testing
