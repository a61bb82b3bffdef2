#include "LargePageImage.h"

#include <QImageReader>

#include <cstdint>
#include <memory>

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

void Unmap(void* info) {
  auto* mapping = static_cast<Mapping*>(info);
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
  return image;
}

void SetLargePageHooks(const LargePageHooks& newHooks) { hooks = newHooks; }

#else

void SetLargePageHooks(const LargePageHooks&) {}

QImage NewLargePageImage(QSize size, QImage::Format format) { return QImage(size, format); }

#endif

QImage DecodeIntoLargePages(QImageReader& reader) {
  QImage decoded = NewLargePageImage(reader.size(), QImage::Format_RGB32);
  if (!reader.read(&decoded)) return {};
  // (A picture of another format, grey say, comes in memory of the
  // reader's own, and is converted the usual way.)
  return decoded.format() == QImage::Format_RGB32 ? decoded : decoded.convertToFormat(QImage::Format_RGB32);
}

}  // namespace tilvero
