#include "LargePageImage.h"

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

// Each line starts on a 4-byte boundary, as QImage's own do.
size_t LineBytes(int width, QImage::Format format) {
  return (static_cast<size_t>(width) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
}

}  // namespace

QImage NewLargePageImage(QSize size, QImage::Format format) {
  if (size.isEmpty()) return {};
  const size_t lineBytes = LineBytes(size.width(), format);
  const size_t rounded = RoundUp(lineBytes * static_cast<size_t>(size.height()), kLargePage);
  // One large page more than needed, so that the image can start on a large
  // page's boundary; the ends are given back.
  void* mapped = mmap(nullptr, rounded + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return {};
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
  if (aligned > start) munmap(mapped, aligned - start);
  const uintptr_t end = start + rounded + kLargePage;
  if (end > aligned + rounded) munmap(reinterpret_cast<void*>(aligned + rounded), end - (aligned + rounded));
  auto* mapping = new Mapping{reinterpret_cast<void*>(aligned), rounded};
  {
    const std::lock_guard<std::mutex> lock(mappingsMutex);
    mappings.insert(mapping->address);
  }
#ifdef MADV_HUGEPAGE
  madvise(mapping->address, rounded, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  // Linux 5.14 and later; before, the writes fault the pages in.
  madvise(mapping->address, rounded, MADV_POPULATE_WRITE);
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
  const size_t mapped = RoundUp(static_cast<size_t>(image.sizeInBytes()), kLargePage);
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

}  // namespace tilvero
