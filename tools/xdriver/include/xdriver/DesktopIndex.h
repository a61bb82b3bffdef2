#pragma once
// Where on the desktop a stretch of a screenshot came from.
//
// The index keys every run of kRun pixels along a row of the desktop. A run
// that occurs once names its place; a run that occurs at several places (a
// flat colour, a repeating pattern) names none, and the index says so
// rather than pick one. Any desktop picture works: a photo, a drawn
// desktop, a picture whose pixels encode their own coordinates.

#include <QImage>
#include <QPoint>
#include <QRgb>
#include <cstdint>
#include <memory>
#include <vector>

namespace tilvero::xdriver {

class DesktopIndex {
 public:
  // The pixels a key covers, along a row.
  static constexpr int kRun = 8;

  enum class Match { None, One, Many };
  struct Found {
    Match match = Match::None;
    QPoint at;  // where the run starts on the desktop, for Match::One
  };

  // `desktop` must be Format_RGB32.
  explicit DesktopIndex(const QImage& desktop);

  // The index of `desktop`, built once for each picture and kept while the
  // same picture is asked for again (the finder runs on every poll).
  static std::shared_ptr<const DesktopIndex> For(const QImage& desktop);

  // Where the kRun pixels line[x .. x + kRun) of a screenshot's row lie on
  // the desktop. The caller passes Key(line, x) (or a rolled key).
  Found Find(const QRgb* line, int x, uint64_t key) const;

  static uint64_t Key(const QRgb* line, int x);
  // The key of line[x + 1 .. x + kRun] from the key of line[x .. x + kRun).
  static uint64_t Roll(uint64_t key, QRgb leaving, QRgb entering);

 private:
  struct Slot {
    uint64_t key = 0;
    int32_t place = kEmpty;  // y * width + x, or kMany
  };
  static constexpr int32_t kEmpty = -1;
  static constexpr int32_t kMany = -2;

  QImage desktop_;
  std::vector<Slot> slots_;
  uint64_t mask_ = 0;
};

}  // namespace tilvero::xdriver
