#include "LargePageImage.h"

#include <QImageReader>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace tilvero {

#ifdef Q_OS_LINUX

namespace {

constexpr size_t kLargePage = size_t{2} << 20;

struct Mapping {
  void* address;
  size_t bytes;
};

// The memory of every image made here that still lives: only it is ever
// given back in part.
std::mutex mappingsMutex;
std::set<const void*> mappings;

bool IsOurs(const void* address) {
  const std::lock_guard<std::mutex> lock(mappingsMutex);
  return mappings.count(address) != 0;
}

void Unmap(void* info) {
  auto* mapping = static_cast<Mapping*>(info);
  {
    const std::lock_guard<std::mutex> lock(mappingsMutex);
    mappings.erase(mapping->address);
  }
  munmap(mapping->address, mapping->bytes);
  delete mapping;
}

size_t RoundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

// How much memory an image of `bytes` takes: whole large pages where the
// last one is nearly all used, and otherwise small pages past the last
// whole large page, so that an image never holds much more than it needs.
constexpr size_t kMostUnused = 256 * 1024;

size_t MappedBytes(size_t bytes) {
  const size_t large = RoundUp(bytes, kLargePage);
  return large - bytes <= kMostUnused ? large : RoundUp(bytes, static_cast<size_t>(sysconf(_SC_PAGESIZE)));
}

// Each line starts on a 4-byte boundary, as QImage's own do.
size_t LineBytes(int width, QImage::Format format) {
  return (static_cast<size_t>(width) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
}

}  // namespace

QImage NewLargePageImage(QSize size, QImage::Format format) {
  if (size.isEmpty()) return {};
  const size_t lineBytes = LineBytes(size.width(), format);
  const size_t length = MappedBytes(lineBytes * static_cast<size_t>(size.height()));
  // One large page more than that, so that the image can start on a large
  // page's boundary; the ends are given back.
  void* mapped = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return {};
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
  if (aligned > start) munmap(mapped, aligned - start);
  const uintptr_t end = start + length + kLargePage;
  if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  auto* mapping = new Mapping{reinterpret_cast<void*>(aligned), length};
  {
    const std::lock_guard<std::mutex> lock(mappingsMutex);
    mappings.insert(mapping->address);
  }
#ifdef MADV_HUGEPAGE
  madvise(mapping->address, length, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  // Linux 5.14 and later; before, the writes fault the pages in.
  madvise(mapping->address, length, MADV_POPULATE_WRITE);
#endif
  return QImage(static_cast<uchar*>(mapping->address), size.width(), size.height(),
                static_cast<qsizetype>(lineBytes), format, Unmap, mapping);
}

QImage ShrinkInPlace(QImage&& image, QImage::Format format) {
  const size_t lineBytes = LineBytes(image.width(), format);
  const auto from = static_cast<size_t>(image.bytesPerLine());
  const uchar* shared = image.constBits();
  uchar* memory = image.bits();  // a shared image would be copied here
  if (image.isNull() || memory != shared || !IsOurs(memory) || lineBytes > from) {
    return image.convertToFormat(format);
  }
  const int width = image.width(), height = image.height();
  for (int y = 0; y < height; ++y) {
    // Line y of the smaller pixels ends where line y of the larger ones
    // starts or before, and only overwrites lines already converted.
    const QImage line = QImage(memory + from * static_cast<size_t>(y), width, 1, static_cast<qsizetype>(from),
                               image.format())
                            .convertToFormat(format);
    std::memcpy(memory + lineBytes * static_cast<size_t>(y), line.constBits(), lineBytes);
  }
  const size_t kept = RoundUp(lineBytes * static_cast<size_t>(height), static_cast<size_t>(sysconf(_SC_PAGESIZE)));
  const size_t mapped = MappedBytes(static_cast<size_t>(image.sizeInBytes()));
  if (mapped > kept) madvise(memory + kept, mapped - kept, MADV_DONTNEED);
  // The smaller image keeps the larger one, the owner of the memory, alive.
  auto* owner = new QImage(std::move(image));
  return QImage(
      memory, width, height, static_cast<qsizetype>(lineBytes), format,
      [](void* info) { delete static_cast<QImage*>(info); }, owner);
}

#else

QImage NewLargePageImage(QSize size, QImage::Format format) { return QImage(size, format); }

QImage ShrinkInPlace(QImage&& image, QImage::Format format) { return image.convertToFormat(format); }

#endif

QImage DecodeIntoLargePages(QImageReader& reader) {
  QImage decoded = NewLargePageImage(reader.size(), QImage::Format_RGB32);
  if (!reader.read(&decoded)) return {};
  // (A picture of another format, grey say, comes in memory of the
  // reader's own, and is converted the usual way.)
  return ShrinkInPlace(std::move(decoded), QImage::Format_RGB16);
}

}  // namespace tilvero
