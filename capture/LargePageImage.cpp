#include "LargePageImage.h"

#include <QImageReader>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tilvero {

#ifdef Q_OS_LINUX

namespace {

constexpr size_t kLargePage = size_t{2} << 20;

LargePageHooks hooks;

int GiveBack(void* address, size_t bytes) {
  return hooks.giveBack != nullptr ? hooks.giveBack(address, bytes) : munmap(address, bytes);
}

int Advise(void* address, size_t bytes, int advice) {
  return hooks.advise != nullptr ? hooks.advise(address, bytes, advice) : madvise(address, bytes, advice);
}

// Memory mapped for an image that does not own it yet: given back on every
// way out until the image takes it.
class PendingMemory {
 public:
  PendingMemory(uintptr_t start, size_t bytes) : start_(start), bytes_(bytes) {}
  ~PendingMemory() {
    if (bytes_ != 0) munmap(reinterpret_cast<void*>(start_), bytes_);
  }
  PendingMemory(const PendingMemory&) = delete;
  PendingMemory& operator=(const PendingMemory&) = delete;

  // Gives back [start, `from`) and [`to`, end), keeping [`from`, `to`);
  // false when either cannot be given back.
  bool KeepOnly(uintptr_t from, uintptr_t to) {
    if (from > start_) {
      if (GiveBack(reinterpret_cast<void*>(start_), from - start_) != 0) return false;
      // The range is no longer ours: somebody else may map it now.
      bytes_ -= from - start_;
      start_ = from;
    }
    const uintptr_t end = start_ + bytes_;
    if (end > to) {
      if (GiveBack(reinterpret_cast<void*>(to), end - to) != 0) return false;
      bytes_ = to - start_;
    }
    return true;
  }
  void HandOver() { bytes_ = 0; }

 private:
  uintptr_t start_;
  size_t bytes_;
};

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
  PendingMemory pending(start, length + kLargePage);
  const uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
  if (!pending.KeepOnly(aligned, aligned + length)) return {};
  void* address = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Only advice: a kernel without transparent huge pages refuses it.
  Advise(address, length, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  // Linux 5.14 and later; before, the advice is unknown (EINVAL) and the
  // writes fault the pages in. Any other refusal means there is no memory
  // for the pages.
  if (Advise(address, length, MADV_POPULATE_WRITE) != 0 && errno != EINVAL) return {};
#endif
  auto mapping = std::make_unique<Mapping>(Mapping{address, length});
  QImage image(static_cast<uchar*>(address), size.width(), size.height(), static_cast<qsizetype>(lineBytes), format,
               Unmap, mapping.get());
  if (image.isNull()) return {};
  // The image owns the memory from here on and gives it back through Unmap.
  pending.HandOver();
  mapping.release();
  {
    const std::lock_guard<std::mutex> lock(mappingsMutex);
    mappings.insert(address);
  }
  return image;
}

QImage ShrinkInPlace(QImage&& image, QImage::Format format) {
  const size_t lineBytes = LineBytes(image.width(), format);
  const auto from = static_cast<size_t>(image.bytesPerLine());
  // A shared image is only read: bits() would copy it first.
  if (image.isNull() || !image.isDetached() || !IsOurs(image.constBits()) || lineBytes > from) {
    return image.convertToFormat(format);
  }
  uchar* memory = image.bits();
  const int width = image.width(), height = image.height();
  for (int y = 0; y < height; ++y) {
    // Line y of the smaller pixels ends where line y of the larger ones
    // starts or before, and only overwrites lines already converted.
    const QImage line =
        QImage(memory + from * static_cast<size_t>(y), width, 1, static_cast<qsizetype>(from), image.format())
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

void SetLargePageHooks(const LargePageHooks& newHooks) { hooks = newHooks; }

#else

void SetLargePageHooks(const LargePageHooks&) {}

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
