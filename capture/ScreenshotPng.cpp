#include "ScreenshotPng.h"

#include "LargePageImage.h"
#include "PngHeader.h"

#if TILVERO_LIBDEFLATE
#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#endif

namespace tilvero {

#if TILVERO_LIBDEFLATE

namespace {

// Larger than any desktop of today several times over, and small enough
// that no size below overflows.
constexpr uint32_t kLargestSide = 1 << 15;
constexpr uint64_t kLargestPixelCount = uint64_t{1} << 28;

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

struct Header {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;  // 3 (RGB) or 4 (RGBA)
};

// The file's chunks, checked: the header, and where the compressed pixels
// lie. False for a damaged file or a kind of PNG read elsewhere.
struct Chunks {
  Header header;
  std::vector<std::pair<const uint8_t*, size_t>> data;  // the IDAT chunks' contents
};

bool ReadHeader(const uint8_t* body, uint32_t length, Header& header) {
  const std::optional<PngHeader> read = ReadPngHeaderChunk(body, length);
  if (!read) return false;
  header.width = read->width;
  header.height = read->height;
  if (header.width > kLargestSide || header.height > kLargestSide) return false;
  if (uint64_t{header.width} * header.height > kLargestPixelCount) return false;
  if (read->depth != 8 || read->compression != 0 || read->filter != 0 || read->interlace != 0) return false;
  if (read->colour == 2) {
    header.channels = 3;
  } else if (read->colour == 6) {
    header.channels = 4;
  } else {
    return false;
  }
  return true;
}

bool ReadChunks(const QByteArray& png, Chunks& chunks) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(png.constData());
  const size_t size = static_cast<size_t>(png.size());
  if (!HasPngSignature(bytes, size)) return false;
  bool headerRead = false;
  for (size_t at = kPngSignatureSize;;) {
    if (size - at < 12) return false;  // a chunk is at least length, type and check
    const uint32_t length = ReadPngNumber(bytes + at);
    if (length > size - at - 12) return false;
    const uint8_t* type = bytes + at + 4;
    const uint8_t* body = type + 4;
    if (libdeflate_crc32(0, type, length + size_t{4}) != ReadPngNumber(body + length)) return false;
    at += length + size_t{12};
    if (!headerRead) {
      if (std::memcmp(type, "IHDR", 4) != 0 || !ReadHeader(body, length, chunks.header)) return false;
      headerRead = true;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      if (length > 0) chunks.data.emplace_back(body, length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      return !chunks.data.empty();
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      return false;  // a colour that stands for transparency
    } else if ((type[0] & 0x20) == 0 && std::memcmp(type, "PLTE", 4) != 0) {
      return false;  // a critical chunk we do not know
    }
  }
}

#if defined(__SSE2__)
__m128i LoadPixel(const uint8_t* p) {
  int32_t value;
  std::memcpy(&value, p, sizeof value);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(value), _mm_setzero_si128());
}

__m128i Absolute(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

__m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Paeth over bytes [from, to) of a row, a pixel at a time with its
// channels side by side: the left neighbour of each pixel is the one just
// computed, so pixels cannot go in parallel, channels can. Reads one byte
// past a 3-byte pixel.
template <size_t pixelBytes>
void UnPaethPixels(uint8_t* row, const uint8_t* above, size_t from, size_t to) {
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  if (from >= pixelBytes) {
    a = LoadPixel(row + from - pixelBytes);
    c = LoadPixel(above + from - pixelBytes);
  }
  const __m128i byteMask = _mm_set1_epi16(0xff);
  for (size_t i = from; i < to; i += pixelBytes) {
    const __m128i b = LoadPixel(above + i);
    const __m128i x = LoadPixel(row + i);
    const __m128i upperLeftToUpper = _mm_sub_epi16(b, c), upperLeftToLeft = _mm_sub_epi16(a, c);
    const __m128i pa = Absolute(upperLeftToUpper), pb = Absolute(upperLeftToLeft);
    const __m128i pc = Absolute(_mm_add_epi16(upperLeftToUpper, upperLeftToLeft));
    const __m128i least = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
    const __m128i nearest = Select(_mm_cmpeq_epi16(least, pa), a, Select(_mm_cmpeq_epi16(least, pb), b, c));
    a = _mm_and_si128(_mm_add_epi16(x, nearest), byteMask);
    const int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(a, a));
    std::memcpy(row + i, &out, pixelBytes);
    c = b;
  }
}

void UnPaeth(uint8_t* row, const uint8_t* above, size_t from, size_t to, size_t pixelBytes) {
  if (pixelBytes == 4) {
    UnPaethPixels<4>(row, above, from, to);
  } else {
    UnPaethPixels<3>(row, above, from, to);
  }
}
#else
// The Paeth predictor of the PNG format: of the left, upper and upper-left
// neighbours, the one closest to left + upper - upper-left.
uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

void UnPaeth(uint8_t* row, const uint8_t* above, size_t from, size_t to, size_t pixelBytes) {
  for (size_t i = from; i < to; ++i) {
    const bool left = i >= pixelBytes;
    row[i] = static_cast<uint8_t>(row[i] +
                                  Paeth(left ? row[i - pixelBytes] : 0, above[i], left ? above[i - pixelBytes] : 0));
  }
}
#endif

bool KnownFilter(uint8_t filter) { return filter <= kPaeth; }

// Undoes a row's filter on bytes [from, to), in place, the bytes before
// `from` done already; `above` is the row above, unfiltered (zeros for the
// first row).
void Unfilter(uint8_t filter, uint8_t* row, const uint8_t* above, size_t from, size_t to, size_t pixelBytes) {
  const size_t firstLeft = std::clamp(pixelBytes, from, to);  // the first byte with a left neighbour
  switch (filter) {
    case kSub:
      for (size_t i = firstLeft; i < to; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - pixelBytes]);
      break;
    case kUp:
      for (size_t i = from; i < to; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
      break;
    case kAverage:
      for (size_t i = from; i < firstLeft; ++i) row[i] = static_cast<uint8_t>(row[i] + (above[i] >> 1));
      for (size_t i = firstLeft; i < to; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + ((row[i - pixelBytes] + above[i]) >> 1));
      }
      break;
    case kPaeth:
      UnPaeth(row, above, from, to, pixelBytes);
      break;
    default:
      break;
  }
}

// One unfiltered row into the image's 0xAARRGGBB, premultiplied. Returns
// the AND of the row's alpha values.
uint8_t WriteRow(const uint8_t* row, uint32_t width, uint32_t channels, uint32_t* out) {
  if (channels == 3) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + 3 * size_t{x};
      out[x] = 0xff000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    return 0xff;
  }
  uint32_t alpha = 0xff;
  for (uint32_t x = 0; x < width; ++x) {
    uint32_t rgba;
    std::memcpy(&rgba, row + 4 * size_t{x}, sizeof rgba);  // R, G, B, A in memory
    alpha &= rgba >> 24;
    out[x] = (rgba & 0xff00ff00u) | (rgba & 0xffu) << 16 | (rgba >> 16 & 0xffu);
  }
  if (alpha != 0xff) {
    for (uint32_t x = 0; x < width; ++x) out[x] = qPremultiply(out[x]);
  }
  return static_cast<uint8_t>(alpha);
}

// The memory for a picture of `width` x `height` with `channels`: the
// image's lines, and below them room for the inflated rows' filter bytes.
QSize MemorySize(uint32_t width, uint32_t height, uint32_t channels) {
  const size_t imageLine = size_t{width} * 4;
  const size_t filteredSize = (size_t{width} * channels + 1) * height;
  const size_t extraLines =
      (std::max(filteredSize, imageLine * height) - imageLine * height + imageLine - 1) / imageLine;
  return {static_cast<int>(width), static_cast<int>(height + extraLines)};
}

// The memory made ahead for the screenshot expected next.
std::mutex preparedMutex;
QSize expected;   // the picture's size; empty: none expected
QImage prepared;  // memory for it, once made

// Memory of `size` or taller, prepared or fresh.
QImage TakeMemory(QSize size) {
  {
    const std::lock_guard<std::mutex> lock(preparedMutex);
    if (prepared.width() == size.width() && prepared.height() >= size.height()) return std::exchange(prepared, {});
  }
  return NewLargePageImage(size, QImage::Format_ARGB32_Premultiplied);
}

// The inflated rows unfiltered and written out as the image's lines, by
// two threads where the picture is large enough to gain: each takes every
// other row, a stretch of it at a time. A stretch waits until the row above
// is done a stretch further, since unfiltering reads the row above up to
// the stretch's end. A row is copied out of the inflated rows whole before
// its first stretch: the line of the row below, written meanwhile by the
// other thread, may lie over its end. A row's place in the ring of four is
// taken by the row four below only once the row below it is done.
class RowUnfilter {
 public:
  RowUnfilter(const uint8_t* filtered, uint8_t* lines, size_t lineBytes, const Header& header)
      : filtered_(filtered),
        lines_(lines),
        lineBytes_(lineBytes),
        header_(header),
        rowBytes_(size_t{header.width} * header.channels),
        slotBytes_(rowBytes_ + 4),
        ring_((kRing + 1) * slotBytes_, 0),
        progress_(std::make_unique<std::atomic<size_t>[]>(header.height)) {}

  // False where a row's filter is none the format has.
  bool Run() {
    const bool twoThreads = header_.height >= 2 && uint64_t{header_.width} * header_.height >= kTwoThreadPixels;
    if (twoThreads) {
      try {
        std::thread other([this] { Work(1, 2); });
        Work(0, 2);
        other.join();
        return !failed_;
      } catch (const std::system_error&) {
        // No second thread to be had: this one does it all.
      }
    }
    Work(0, 1);
    return !failed_;
  }

  // The AND of every pixel's alpha.
  uint32_t Alpha() const { return alpha_; }

 private:
  static constexpr size_t kRing = 4;
  static constexpr size_t kStretchPixels = 512;
  static constexpr uint64_t kTwoThreadPixels = 1 << 14;

  // Ring slot for row y; the slot past the ring holds the zeros above the first row.
  uint8_t* Slot(uint32_t y) { return ring_.data() + (y % kRing) * slotBytes_; }
  const uint8_t* Above(uint32_t y) { return y > 0 ? Slot(y - 1) : ring_.data() + kRing * slotBytes_; }

  bool WaitFor(uint32_t y, size_t bytes) {
    while (progress_[y].load(std::memory_order_acquire) < bytes) {
      if (failed_.load(std::memory_order_relaxed)) return false;
      std::this_thread::yield();
    }
    return true;
  }

  void Work(uint32_t first, uint32_t step) {
    const size_t channels = header_.channels, stretch = kStretchPixels * channels;
    uint32_t alpha = 0xff;
    for (uint32_t y = first; y < header_.height; y += step) {
      const uint8_t* line = filtered_ + y * (rowBytes_ + 1);
      const uint8_t filter = line[0];
      if (!KnownFilter(filter)) {
        failed_ = true;
        return;
      }
      uint8_t* row = Slot(y);
      std::memcpy(row, line + 1, rowBytes_);
      const uint8_t* above = Above(y);
      auto* out = reinterpret_cast<uint32_t*>(lines_ + y * lineBytes_);
      for (size_t from = 0; from < rowBytes_; from += stretch) {
        const size_t to = std::min(from + stretch, rowBytes_);
        if (y > 0 && !WaitFor(y - 1, std::min(to + stretch, rowBytes_))) return;
        Unfilter(filter, row, above, from, to, channels);
        alpha &= WriteRow(row + from, static_cast<uint32_t>((to - from) / channels), header_.channels,
                          out + from / channels);
        progress_[y].store(to, std::memory_order_release);
      }
    }
    alpha_.fetch_and(alpha);
  }

  const uint8_t* filtered_;
  uint8_t* lines_;
  size_t lineBytes_;
  Header header_;
  size_t rowBytes_;
  size_t slotBytes_;
  std::vector<uint8_t> ring_;
  std::unique_ptr<std::atomic<size_t>[]> progress_;  // bytes of each row done
  std::atomic<bool> failed_{false};
  std::atomic<uint32_t> alpha_{0xff};
};

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

bool IsPlainScreenshotPng(const QByteArray& png) {
  Chunks chunks;
  return ReadChunks(png, chunks);
}

QImage DecodeScreenshotPng(QByteArray png) {
  png.detach();  // worked in: its chunks are joined in place
  Chunks chunks;
  if (!ReadChunks(png, chunks)) return {};
  const Header& header = chunks.header;
  const size_t rowBytes = size_t{header.width} * header.channels;
  const size_t filteredSize = (rowBytes + 1) * header.height;
  const size_t imageLine = size_t{header.width} * 4;

  // The compressed stream, in one piece: the chunks' contents moved up
  // against the first one's, in the file's own memory.
  auto* stream = const_cast<uint8_t*>(chunks.data.front().first);
  size_t streamSize = 0;
  for (const auto& [body, length] : chunks.data) {
    std::memmove(stream + streamSize, body, length);
    streamSize += length;
  }

  // The image's memory takes the inflated rows at its end: each row is
  // written out only below the rows still to be read. Large pages: a 4K
  // picture in small ones costs eight thousand page faults.
  QImage memory = TakeMemory(MemorySize(header.width, header.height, header.channels));
  if (memory.isNull() || static_cast<size_t>(memory.bytesPerLine()) != imageLine) return {};
  auto* owner = new QImage(std::move(memory));
  uint8_t* buffer = owner->bits();
  QImage image(
      buffer, static_cast<int>(header.width), static_cast<int>(header.height), static_cast<qsizetype>(imageLine),
      QImage::Format_ARGB32_Premultiplied, [](void* info) { delete static_cast<QImage*>(info); }, owner);
  uint8_t* filtered = buffer + (static_cast<size_t>(owner->sizeInBytes()) - filteredSize);

  const std::unique_ptr<libdeflate_decompressor, FreeDecompressor> inflater(libdeflate_alloc_decompressor());
  size_t inflated = 0;
  if (!inflater ||
      libdeflate_zlib_decompress(inflater.get(), stream, streamSize, filtered, filteredSize, &inflated) !=
          LIBDEFLATE_SUCCESS ||
      inflated != filteredSize) {
    return {};
  }

  RowUnfilter rows(filtered, buffer, imageLine, header);
  if (!rows.Run()) return {};
  // Opaque through and through: the same pixels, told as opaque, which
  // the toolkit paints by plain copies.
  if (rows.Alpha() == 0xff) image.reinterpretAsFormat(QImage::Format_RGB32);
  return image;
}

void ExpectScreenshotSize(QSize size) {
  QImage unused;  // given back outside the lock
  const std::lock_guard<std::mutex> lock(preparedMutex);
  if (size != expected) unused = std::exchange(prepared, {});
  expected = size;
}

void PrepareScreenshotMemory() {
  QSize size;
  {
    const std::lock_guard<std::mutex> lock(preparedMutex);
    if (expected.isEmpty() || !prepared.isNull()) return;
    size = expected;
  }
  QImage memory =
      NewLargePageImage(MemorySize(static_cast<uint32_t>(size.width()), static_cast<uint32_t>(size.height()), 4),
                        QImage::Format_ARGB32_Premultiplied);
  const std::lock_guard<std::mutex> lock(preparedMutex);
  // Unless another size is expected by now, or another thread was quicker.
  if (size == expected && prepared.isNull()) prepared = std::move(memory);
}

#else

bool IsPlainScreenshotPng(const QByteArray&) { return false; }
QImage DecodeScreenshotPng(QByteArray) { return {}; }
void ExpectScreenshotSize(QSize) {}
void PrepareScreenshotMemory() {}

#endif

}  // namespace tilvero
