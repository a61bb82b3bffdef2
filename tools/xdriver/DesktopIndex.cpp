/*
 * Tells whether a short horizontal run of pixels occurs nowhere, once or at many places in a
 * picture, and where. The constructor hashes the runs row by row into an open-addressed table and
 * marks keys it meets again; Find probes in the same order and checks the pixels before it names a
 * place. A caller that scans a row takes Key once and then Rolls it along. For keeps the index
 * built last and shares it under a lock.
 */
#include "xdriver/DesktopIndex.h"

#include <bit>
#include <mutex>

namespace tilvero::xdriver {

namespace {

// The key is a polynomial in the run's colours, so that it rolls along a row
// in constant time; the slot is found from a mix of it.
constexpr uint64_t kBase = 0x100000001b3ull;

constexpr uint64_t BaseToRunLessOne() {
  uint64_t power = 1;
  for (int i = 1; i < DesktopIndex::kRun; ++i) power *= kBase;
  return power;
}
constexpr uint64_t kLeadingPower = BaseToRunLessOne();

// Alpha is dropped, and the added one gives black pixels a term of their own in the key.
uint64_t Colour(QRgb pixel) { return (pixel & 0xffffffu) + 1; }

uint64_t Mix(uint64_t key) {
  key ^= key >> 31;
  key *= 0x7fb5d329728ea185ull;
  key ^= key >> 27;
  key *= 0x81dadef4bc2dd44dull;
  return key ^ (key >> 33);
}

bool SameRun(const QRgb* a, const QRgb* b) {
  for (int i = 0; i < DesktopIndex::kRun; ++i) {
    if (((a[i] ^ b[i]) & 0xffffffu) != 0) return false;
  }
  return true;
}

}  // namespace

uint64_t DesktopIndex::Key(const QRgb* line, int x) {
  uint64_t key = 0;
  for (int i = 0; i < kRun; ++i) key = key * kBase + Colour(line[x + i]);
  return key;
}

// The leaving pixel's term has been multiplied by the base kRun - 1 times, so that much is taken
// off before the rest moves up. Unsigned wraparound keeps the result equal to a fresh Key.
uint64_t DesktopIndex::Roll(uint64_t key, QRgb leaving, QRgb entering) {
  return (key - Colour(leaving) * kLeadingPower) * kBase + Colour(entering);
}

DesktopIndex::DesktopIndex(const QImage& desktop) : desktop_(desktop.convertToFormat(QImage::Format_RGB32)) {
  const int width = desktop_.width(), height = desktop_.height();
  const int runsPerRow = width - kRun + 1;
  if (runsPerRow <= 0 || height <= 0) return;
  const size_t runs = static_cast<size_t>(runsPerRow) * static_cast<size_t>(height);
  // At least twice as many slots as runs, so probing meets an empty slot and ends; 1000 runs give
  // 2048 slots. The power of two makes the mask work.
  slots_.resize(std::bit_ceil(runs * 2));
  mask_ = slots_.size() - 1;
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(desktop_.constScanLine(y));
    uint64_t key = Key(line, 0);
    for (int x = 0;; ++x) {
      for (size_t i = Mix(key) & mask_;; i = (i + 1) & mask_) {
        Slot& slot = slots_[i];
        if (slot.place == kEmpty) {
          slot = {key, y * width + x};
          break;
        }
        if (slot.key == key) {
          slot.place = kMany;
          break;
        }
      }
      if (x + 1 >= runsPerRow) break;
      key = Roll(key, line[x], line[x + kRun]);
    }
  }
}

std::shared_ptr<const DesktopIndex> DesktopIndex::For(const QImage& desktop) {
  static std::mutex mutex;
  static qint64 cachedKey = 0;
  static std::shared_ptr<const DesktopIndex> cached;
  const std::lock_guard lock(mutex);
  // Copies of an unchanged image share a cacheKey and so the index.
  if (!cached || cachedKey != desktop.cacheKey()) {
    cached = std::make_shared<const DesktopIndex>(desktop);
    cachedKey = desktop.cacheKey();
  }
  return cached;
}

DesktopIndex::Found DesktopIndex::Find(const QRgb* line, int x, uint64_t key) const {
  if (slots_.empty()) return {};
  for (size_t i = Mix(key) & mask_;; i = (i + 1) & mask_) {
    const Slot& slot = slots_[i];
    if (slot.place == kEmpty) return {};
    if (slot.key != key) continue;
    if (slot.place == kMany) return {Match::Many, QPoint()};
    const QPoint at(slot.place % desktop_.width(), slot.place / desktop_.width());
    const auto* from = reinterpret_cast<const QRgb*>(desktop_.constScanLine(at.y())) + at.x();
    // Two runs may share a key; only the pixels themselves say they match.
    if (!SameRun(from, line + x)) return {};
    return {Match::One, at};
  }
}

}  // namespace tilvero::xdriver
