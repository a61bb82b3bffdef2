/*
 * Reads a sliding-tile puzzle back from a screenshot by comparing it with the desktop its tiles
 * show. FindLayout gathers stretches that match the desktop at one offset, grows them to the
 * tiles' edges, lines them up in columns and rows, and keeps positions, picture size and offsets
 * in a PuzzleLayout. ReadBoard and CompareTile use that layout to tell which tile lies in which
 * cell, and CompareSurface checks the window behind the tiles. FindLayout must come first, on a
 * screenshot with the tiles at home. Screen, window and desktop coordinates all occur, linked by
 * ToScreen and the offsets.
 */
#include "xdriver/PuzzleView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <map>
#include <numeric>
#include <sstream>

#include "startup/TwipScale.h"
#include "startup/WindowLayout.h"
#include "ui/QtPixels.h"
#include "xdriver/DesktopIndex.h"
#include "xdriver/TestPicture.h"

namespace tilvero::xdriver {

namespace {

// How far from the window's corner the surface is looked for.
constexpr int kSurfaceSearch = 16;
// How near the screen's edge a sliver of tiles beyond the grid lies.
constexpr int kEdgeSlack = 16;
// A frame pixel is a grey: its channels differ by at most this much.
constexpr int kGreyChroma = 24;

// Reads the line as 32-bit pixels and checks nothing: the image must have such a format, and the
// point must lie inside it.
QRgb At(const QImage& image, QPoint p) { return reinterpret_cast<const QRgb*>(image.constScanLine(p.y()))[p.x()]; }
bool Same(QRgb a, QRgb b) { return (a & 0xffffff) == (b & 0xffffff); }

std::string Colour(QRgb c) {
  std::ostringstream out;
  out << "rgb(" << qRed(c) << "," << qGreen(c) << "," << qBlue(c) << ")";
  return out.str();
}

std::string Point(QPoint p) {
  std::ostringstream out;
  out << "(" << p.x() << ", " << p.y() << ")";
  return out.str();
}

// Zero for a pure grey; rgb(120,130,110) gives 20, which still passes for the frame.
int Chroma(QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}); }

// True within one pixel of the edge, inside or outside, corners included: with left at 10, x from
// 9 to 11 counts.
bool OnOutline(QPoint p, QRect r) {
  const bool nearVertical = (std::abs(p.x() - r.left()) <= 1 || std::abs(p.x() - r.right()) <= 1) &&
                            p.y() >= r.top() - 1 && p.y() <= r.bottom() + 1;
  const bool nearHorizontal = (std::abs(p.y() - r.top()) <= 1 || std::abs(p.y() - r.bottom()) <= 1) &&
                              p.x() >= r.left() - 1 && p.x() <= r.right() + 1;
  return nearVertical || nearHorizontal;
}

// A connected stretch of the screenshot showing the desktop at one offset:
// its pixel p is the desktop's p + offset. Screen pixels, edges included.
struct Block {
  QPoint offset;
  // The right and bottom of -1 give an unfilled block a width and height of 0.
  int left = 0, top = 0, right = -1, bottom = -1;
  long pixels = 0;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

// Union-find over run numbers. A root is its own parent, and the smaller root wins a union, so
// parents are never larger than their children and a set is known by its earliest run.
class DisjointSets {
 public:
  int Add() {
    parent_.push_back(static_cast<int>(parent_.size()));
    return parent_.back();
  }
  int Find(int i) {
    while (parent_[static_cast<size_t>(i)] != i) {
      // Points the entry at its grandparent on the way up, which shortens later searches.
      int& up = parent_[static_cast<size_t>(i)];
      up = parent_[static_cast<size_t>(up)];
      i = up;
    }
    return i;
  }
  void Unite(int a, int b) {
    a = Find(a);
    b = Find(b);
    if (a != b) parent_[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
  }

 private:
  std::vector<int> parent_;
};

// Whether screen pixel p of `shot` shows the desktop's p + offset.
bool Shows(const QImage& shot, const QImage& desktop, QPoint p, QPoint offset) {
  const QPoint from = p + offset;
  return from.x() >= 0 && from.y() >= 0 && from.x() < desktop.width() && from.y() < desktop.height() &&
         Same(At(shot, p), At(desktop, from));
}

// Every stretch of `shot` that shows the desktop at one offset, two pixels
// wide and high at least. A stretch starts where a run of the screenshot's
// pixels occurs at exactly one place on the desktop, and runs on both ways
// while its neighbours show the desktop at the same offset. Runs that occur
// at many places name no offset; a sample of where they lie goes to
// `repeated`.
std::vector<Block> FindBlocks(const QImage& shot, const QImage& desktop, const DesktopIndex& index,
                              std::vector<QPoint>* repeated) {
  struct Run {
    // Both ends belong to the run. `set` is its own number in the disjoint sets; the block it ends
    // up in is known only after the last row.
    int left, right, y;
    QPoint offset;
    int set;
  };
  constexpr int kRun = DesktopIndex::kRun;
  // One repeated run in this many, along each axis, is kept as a sample.
  constexpr int kSampleEvery = 4;
  const int width = shot.width(), height = shot.height();
  std::vector<Run> runs;
  DisjointSets sets;
  size_t previousBegin = 0, previousEnd = 0;
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    const size_t begin = runs.size();
    int covered = -1;  // the last pixel of this row's last stretch
    uint64_t key = 0;
    // Far enough left that the first key of the row is computed afresh instead of rolled from
    // nothing.
    int keyAt = -kRun - 1;
    for (int x = 0; x + kRun <= width;) {
      // Rolling takes one step for each pixel moved and a fresh key takes kRun steps, so after a
      // longer jump the fresh key is cheaper.
      if (x - keyAt > kRun) {
        key = DesktopIndex::Key(line, x);
      } else {
        for (; keyAt < x; ++keyAt) key = DesktopIndex::Roll(key, line[keyAt], line[keyAt + kRun]);
      }
      keyAt = x;
      const DesktopIndex::Found found = index.Find(line, x, key);
      if (found.match != DesktopIndex::Match::One) {
        // Samples lie where x and y are both multiples of 4, one position in 16. They serve the
        // failure messages and have no part in finding tiles.
        if (found.match == DesktopIndex::Match::Many && repeated != nullptr && x % kSampleEvery == 0 &&
            y % kSampleEvery == 0) {
          repeated->emplace_back(x, y);
        }
        ++x;
        continue;
      }
      // Desktop place minus screen place: a run at (100, 50) that is found at (340, 250) has the
      // offset (240, 200).
      const QPoint offset = found.at - QPoint(x, y);
      // From the unique run the stretch is extended pixel by pixel, also over pixels whose own
      // runs are repeated. It stops short of `covered` on the left, so the stretches of a row do
      // not overlap.
      int left = x, right = x + kRun - 1;
      while (left - 1 > covered && Shows(shot, desktop, QPoint(left - 1, y), offset)) --left;
      while (right + 1 < width && Shows(shot, desktop, QPoint(right + 1, y), offset)) ++right;
      runs.push_back({left, right, y, offset, sets.Add()});
      covered = right;
      x = right + 1;
    }
    // Join each run to the runs above it at the same offset.
    size_t above = previousBegin;
    // The runs of both rows are in order and do not overlap, so a run above that ends before this
    // one begins can be skipped for good. Sharing one column is enough to join: 10 to 20 joins 20
    // to 30, but not 21 to 30.
    for (size_t i = begin; i < runs.size(); ++i) {
      while (above < previousEnd && runs[above].right < runs[i].left) ++above;
      for (size_t j = above; j < previousEnd && runs[j].left <= runs[i].right; ++j) {
        if (runs[j].offset == runs[i].offset) sets.Unite(runs[i].set, runs[j].set);
      }
    }
    // A row without runs leaves an empty range here, so stretches above and below it are not
    // joined directly.
    previousBegin = begin;
    previousEnd = runs.size();
  }

  std::map<int, Block> bySet;
  for (const Run& run : runs) {
    Block& block = bySet[sets.Find(run.set)];
    // The first run sets the bounds, as the default left and top of 0 would win every minimum
    // below. Its pixel count is above 0, so this happens once for each block.
    if (block.pixels == 0) {
      block.offset = run.offset;
      block.left = run.left;
      block.right = run.right;
      block.top = block.bottom = run.y;
    }
    block.left = std::min(block.left, run.left);
    block.right = std::max(block.right, run.right);
    block.top = std::min(block.top, run.y);
    block.bottom = std::max(block.bottom, run.y);
    block.pixels += run.right - run.left + 1;
  }
  std::vector<Block> blocks;
  for (const auto& [set, block] : bySet) {
    // Drops chance matches. The count matters beside the two sizes: a 2 x 2 speck passes those but
    // has at most 4 pixels.
    if (block.Width() >= 2 && block.Height() >= 2 && block.pixels >= 6) blocks.push_back(block);
  }
  return blocks;
}

// Grows `block` by whole lines, on every side, while most of the next line
// shows the desktop at the block's offset: where a tile's edge lies in a
// flat stretch of the desktop, whose runs occur at many places, the stretch
// found from its runs stops short of that edge.
void Grow(Block& block, const QImage& shot, const QImage& desktop) {
  // A strict majority is needed: 6 of 10 pixels will do, 5 will not. The line must lie on the
  // screen, which the callers test first, because Shows checks bounds on the desktop alone.
  const auto mostShow = [&](QPoint from, QPoint step, int count) {
    int shown = 0;
    for (int i = 0; i < count; ++i) {
      if (Shows(shot, desktop, from + step * i, block.offset)) ++shown;
    }
    return shown * 2 > count;
  };
  // Growing one side lengthens the lines tested on the others, so the sides are tried again until
  // none moves. The screen bounds the growth, so this ends.
  for (bool grew = true; grew;) {
    grew = false;
    if (block.top > 0 && mostShow(QPoint(block.left, block.top - 1), QPoint(1, 0), block.Width())) {
      --block.top;
      grew = true;
    }
    if (block.bottom + 1 < shot.height() &&
        mostShow(QPoint(block.left, block.bottom + 1), QPoint(1, 0), block.Width())) {
      ++block.bottom;
      grew = true;
    }
    if (block.left > 0 && mostShow(QPoint(block.left - 1, block.top), QPoint(0, 1), block.Height())) {
      --block.left;
      grew = true;
    }
    if (block.right + 1 < shot.width() && mostShow(QPoint(block.right + 1, block.top), QPoint(0, 1), block.Height())) {
      ++block.right;
      grew = true;
    }
  }
}

// Groups blocks whose spans [first, last] overlap, in order along the axis;
// returns each block's group.
std::vector<int> Lines(const std::vector<Block>& blocks, bool across, int* count) {
  const auto first = [&](const Block& b) { return across ? b.left : b.top; };
  const auto last = [&](const Block& b) { return across ? b.right : b.bottom; };
  std::vector<size_t> order(blocks.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return first(blocks[a]) < first(blocks[b]); });
  std::vector<int> line(blocks.size(), -1);
  int current = -1, reach = INT_MIN;
  for (const size_t i : order) {
    // Blocks come in order of their first pixel, so one that begins past the furthest end so far
    // opens a new group. Spans 0-9, 5-14 and 15-20 get groups 0, 0 and 1. Without blocks the count
    // is 0.
    if (first(blocks[i]) > reach) ++current;
    reach = std::max(reach, last(blocks[i]));
    line[i] = current;
  }
  *count = current + 1;
  return line;
}

// The tiles the grid does not use lie beyond it and may show a sliver at
// the screen's edge: a first or last line of blocks at the screen's edge
// less than half as long as the longest line is not the grid's.
void DropSlivers(std::vector<Block>& blocks, bool across, int screenLength) {
  // Dropping a line renumbers the rest and may bring another sliver to the outside, so the groups
  // are worked out again after each removal.
  for (bool dropped = true; dropped && !blocks.empty();) {
    dropped = false;
    int count = 0;
    const std::vector<int> lineOf = Lines(blocks, across, &count);
    std::vector<int> first(static_cast<size_t>(count), INT_MAX), last(static_cast<size_t>(count), INT_MIN);
    for (size_t i = 0; i < blocks.size(); ++i) {
      const size_t line = static_cast<size_t>(lineOf[i]);
      first[line] = std::min(first[line], across ? blocks[i].left : blocks[i].top);
      last[line] = std::max(last[line], across ? blocks[i].right : blocks[i].bottom);
    }
    int longest = 0;
    for (size_t line = 0; line < first.size(); ++line) longest = std::max(longest, last[line] - first[line] + 1);
    const auto sliver = [&](int line) {
      const size_t l = static_cast<size_t>(line);
      // (Its pictures may stop short of the edge where the desktop ends.)
      const bool cut = first[l] < kEdgeSlack || last[l] >= screenLength - kEdgeSlack;
      // Doubled to stay in whole numbers: beside a longest line of 100 pixels, a cut line of 49 is
      // dropped and one of 50 stays.
      return cut && (last[l] - first[l] + 1) * 2 < longest;
    };
    for (const int line : {0, count - 1}) {
      if (!sliver(line)) continue;
      std::vector<Block> kept;
      for (size_t i = 0; i < blocks.size(); ++i) {
        if (lineOf[i] != line) kept.push_back(blocks[i]);
      }
      blocks.swap(kept);
      dropped = true;
      break;
    }
  }
}

// The value with the most weight; ties go to the larger value.
std::optional<int> Heaviest(const std::map<int, long>& votes) {
  std::optional<int> best;
  long bestWeight = 0;
  for (const auto& [value, weight] : votes) {
    // The map runs upwards, so accepting an equal weight hands ties to the larger value: 5 and 9
    // with weight 10 each give 9. Without votes the result stays empty.
    if (weight >= bestWeight) {
      best = value;
      bestWeight = weight;
    }
  }
  return best;
}

// One axis of the grid: each line's first pixel, and the pictures' common
// length along it. A block that reaches the screen's edge does not say
// where its tile ends there.
struct Axis {
  std::vector<int> starts;
  int length = 0;
};

// The blocks vote on where their line begins and ends, weighted by their extent across the axis,
// so that a small block with a misjudged edge is outvoted. Each line with both edges then casts
// one vote for the common length. Without such a line the measurement fails.
std::optional<Axis> MeasureAxis(const std::vector<Block>& tiles, const std::vector<int>& lineOf, int lines, bool across,
                                int screenLength, std::string* why) {
  std::vector<std::map<int, long>> firsts(static_cast<size_t>(lines)), lasts(static_cast<size_t>(lines));
  for (size_t i = 0; i < tiles.size(); ++i) {
    const Block& b = tiles[i];
    const int first = across ? b.left : b.top, last = across ? b.right : b.bottom;
    const long weight = across ? b.Height() : b.Width();
    const size_t line = static_cast<size_t>(lineOf[i]);
    if (first > 0) firsts[line][first] += weight;
    if (last < screenLength - 1) lasts[line][last] += weight;
  }
  std::map<int, long> lengths;
  for (int line = 0; line < lines; ++line) {
    const auto first = Heaviest(firsts[static_cast<size_t>(line)]);
    const auto last = Heaviest(lasts[static_cast<size_t>(line)]);
    // Both ends count: a first pixel of 100 and a last of 179 vote for a length of 80.
    if (first && last) lengths[*last - *first + 1] += 1;
  }
  const auto length = Heaviest(lengths);
  if (!length) {
    if (why) *why = std::string("no ") + (across ? "column" : "row") + " of tiles lies wholly on the screen";
    return std::nullopt;
  }
  Axis axis;
  axis.length = *length;
  // A line cut by the near edge of the screen has no first pixel and is counted back from its
  // last: 59 with a length of 80 gives -20. Starts may therefore be negative.
  for (int line = 0; line < lines; ++line) {
    const auto first = Heaviest(firsts[static_cast<size_t>(line)]);
    const auto last = Heaviest(lasts[static_cast<size_t>(line)]);
    // A picture cut short leaves its far side unmarked: trust the near side.
    axis.starts.push_back(first ? *first : *last - *length + 1);
  }
  return axis;
}

// Where the surface starts: the offset near the window's corner at which
// the hole shows `picture` best.
QPoint FindSurface(const QImage& shot, const QImage& picture, QRect hole, QPoint near) {
  hole &= QRect(QPoint(0, 0), shot.size());
  // A hole that lies off the screen offers nothing to compare, so the guess stands.
  if (hole.isEmpty()) return near;
  std::vector<QPoint> samples;
  // Keeps the samples near 2000 for large holes: 200 x 160 pixels give the square root of 16, so
  // one pixel in 4 is taken each way. The search tries 33 x 33 origins, and a full comparison at
  // each would be slow.
  const int stride = std::max(1, static_cast<int>(std::sqrt(hole.width() * static_cast<double>(hole.height()) / 2000)));
  for (int y = hole.top(); y <= hole.bottom(); y += stride) {
    for (int x = hole.left(); x <= hole.right(); x += stride) samples.emplace_back(x, y);
  }
  QPoint best = near;
  double bestError = -1;
  for (int dy = -kSurfaceSearch; dy <= kSurfaceSearch; ++dy) {
    for (int dx = -kSurfaceSearch; dx <= kSurfaceSearch; ++dx) {
      const QPoint origin = near + QPoint(dx, dy);
      long error = 0, compared = 0;
      for (const QPoint p : samples) {
        const QPoint in = p - origin;
        if (in.x() < 0 || in.y() < 0 || in.x() >= picture.width() || in.y() >= picture.height()) continue;
        const QRgb seen = At(shot, p), drawn = At(picture, in);
        const int diff = std::abs(qRed(seen) - qRed(drawn)) + std::abs(qGreen(seen) - qGreen(drawn)) +
                         std::abs(qBlue(seen) - qBlue(drawn));
        // The cap keeps a few very different pixels, such as a pointer over the hole, from
        // outweighing the rest.
        error += std::min(diff, 96);
        ++compared;
      }
      // An origin that puts fewer than half the samples on the picture could win on too little
      // evidence. Skipping it also keeps `compared` above 0 for the division below.
      if (compared * 2 < static_cast<long>(samples.size())) continue;
      const double mean = static_cast<double>(error) / static_cast<double>(compared);
      if (bestError < 0 || mean < bestError) {
        bestError = mean;
        best = origin;
      }
    }
  }
  return best;
}

// Why no grid was found, when runs that occur at many places were left
// unused.
std::string RepeatedNote(size_t repeatedSamples, size_t blocks) {
  if (repeatedSamples == 0) return "";
  return "; " + std::to_string(blocks) + " pictures found, and much of the screenshot (" +
         std::to_string(repeatedSamples) +
         " sampled runs) matches the desktop at many places (flat or repeating areas), which says nothing of"
         " where it came from";
}

// The screen pixels that column `col` and row `row` of the grid span, from
// the pictures found in them.
QRect CellArea(const std::vector<Block>& blocks, const std::vector<int>& colOf, const std::vector<int>& rowOf, int col,
               int row) {
  // The x bounds come from the column's blocks and the y bounds from the row's, so a cell without
  // a block still gets an area. The bounds start inside out, which shows up below if an axis had
  // no blocks.
  int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (colOf[i] == col) {
      left = std::min(left, blocks[i].left);
      right = std::max(right, blocks[i].right);
    }
    if (rowOf[i] == row) {
      top = std::min(top, blocks[i].top);
      bottom = std::max(bottom, blocks[i].bottom);
    }
  }
  if (left > right || top > bottom) return QRect();
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

// Cells are numbered row by row, so the cell above or below is cols_ away. The column tests stop a
// step from wrapping: with 4 columns, cell 4 begins a row and cell 3 is not its neighbour.
std::vector<int> PuzzleLayout::Neighbours(int cell) const {
  std::vector<int> cells;
  const int col = ColOf(cell), row = RowOf(cell);
  if (col > 0) cells.push_back(cell - 1);
  if (col + 1 < cols_) cells.push_back(cell + 1);
  if (row > 0) cells.push_back(cell - cols_);
  if (row + 1 < rows_) cells.push_back(cell + cols_);
  return cells;
}

// The cell's picture without its frame, in window coordinates. The stored starts are screen
// pixels, hence the shift by the surface's origin.
QRect PuzzleLayout::InnerRect(int cell) const {
  return QRect(QPoint(colLeft_[static_cast<size_t>(ColOf(cell))], rowTop_[static_cast<size_t>(RowOf(cell))]), inner_)
      .translated(-origin_);
}

// The hole has no picture, so the comparison runs over tiles 1 and up.
std::optional<QPoint> PuzzleLayout::CommonOffset() const {
  for (int tile = 2; tile < Cells(); ++tile) {
    if (TileOffset(tile) != TileOffset(1)) return std::nullopt;
  }
  return TileOffset(1);
}

std::string PuzzleLayout::DescribeOffsets() const {
  std::ostringstream out;
  for (int row = 0; row < rows_; ++row) {
    out << (row == 0 ? "" : " /");
    for (int col = 0; col < cols_; ++col) {
      const int tile = CellAt(col, row);
      out << ' ' << (tile == 0 ? std::string("__") : Point(TileOffset(tile)));
    }
  }
  return out.str();
}

// The tile's number stands for its home cell here, so the result is the same wherever the tile has
// moved. A home picture at screen (100, 50) with offset (240, 200) begins at desktop pixel (340,
// 250).
QPoint PuzzleLayout::SourceOrigin(int tile) const { return ToScreen(InnerRect(tile).topLeft()) + TileOffset(tile); }

int PuzzleLayout::PixelsX(double twips) const { return TwipScale(dpi_, dpi_).PixelsX(twips); }
int PuzzleLayout::PixelsY(double twips) const { return TwipScale(dpi_, dpi_).PixelsY(twips); }

// Takes window coordinates. The pixel checks skip these points, since a button there hides the
// tile or surface behind it.
bool PuzzleLayout::UnderButton(QPoint window) const {
  return ShuffleButton().contains(window) || ExitButton().contains(window);
}

QPoint PuzzleLayout::CellCentre(int cell) const { return ToScreen(CellRect(cell).center()); }

std::string PuzzleLayout::Describe() const {
  std::ostringstream out;
  out << cols_ << " x " << rows_ << " grid on a " << screen_.width() << " x " << screen_.height() << " screen at "
      << dpi_ << " DPI; tile pictures " << inner_.width() << " x " << inner_.height() << " px; window "
      << window_.width() << "x" << window_.height() << "+" << window_.x() << "+" << window_.y() << ", surface at "
      << Point(origin_) << "; ";
  if (const auto common = CommonOffset()) {
    out << "every tile shows the screen at offset " << Point(*common);
  } else {
    out << "tiles show the screen at offsets" << DescribeOffsets();
  }
  return out.str();
}

std::optional<PuzzleLayout> FindLayout(const QImage& shotAnyFormat, const QImage& desktopAnyFormat,
                                       const LayoutClues& clues, std::string* why) {
  // At needs 32-bit pixels. An image already in this format keeps its cacheKey through the
  // conversion, which lets DesktopIndex::For reuse its index.
  const QImage shot = shotAnyFormat.convertToFormat(QImage::Format_RGB32);
  const QImage desktop = desktopAnyFormat.convertToFormat(QImage::Format_RGB32);
  if (shot.size() != desktop.size()) {
    if (why) *why = "the screenshot and the desktop differ in size";
    return std::nullopt;
  }

  // The tiles: the blocks that show the desktop, grown to their edges.
  std::vector<QPoint> repeated;
  std::vector<Block> blocks = FindBlocks(shot, desktop, *DesktopIndex::For(desktop), &repeated);
  for (Block& block : blocks) Grow(block, shot, desktop);
  // Slivers must go before the lines are counted: an extra column on the left would renumber the
  // cells, and cell 0 would no longer be the hole.
  DropSlivers(blocks, true, shot.width());
  DropSlivers(blocks, false, shot.height());
  int cols = 0, rows = 0;
  const std::vector<int> colOf = Lines(blocks, true, &cols);
  const std::vector<int> rowOf = Lines(blocks, false, &rows);
  if (cols < kMinGrid || cols > kMaxGrid || rows < kMinGrid || rows > kMaxGrid) {
    if (why) {
      *why = "the pictures of the desktop on the screen line up in " + std::to_string(cols) + " columns and " +
             std::to_string(rows) + " rows" + RepeatedNote(repeated.size(), blocks.size());
    }
    return std::nullopt;
  }
  // The largest block in each cell is its tile's picture.
  std::vector<int> blockOf(static_cast<size_t>(cols * rows), -1);
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Row 2, column 1 of a 5-column grid is cell 11. Where several blocks fall into one cell, the
    // one with more matching pixels replaces a smaller stray.
    int& current = blockOf[static_cast<size_t>(rowOf[i] * cols + colOf[i])];
    if (current < 0 || blocks[static_cast<size_t>(current)].pixels < blocks[i].pixels) current = static_cast<int>(i);
  }
  std::vector<int> empty;
  for (int cell = 0; cell < cols * rows; ++cell) {
    if (blockOf[static_cast<size_t>(cell)] < 0) empty.push_back(cell);
  }
  // With the tiles at home the hole is cell 0 and must be the one gap. Another gap means a tile
  // was not recognised; no gap means that desktop was seen where the hole should be.
  if (empty.size() != 1 || empty.front() != 0) {
    if (why) {
      std::ostringstream out;
      out << "in a grid of " << cols << " x " << rows << " the cells without a picture of the desktop are";
      for (const int cell : empty) out << " " << cell;
      out << " (only the top-left one, 0, should be)";
      for (const int cell : empty) {
        const QRect area = CellArea(blocks, colOf, rowOf, cell % cols, cell / cols);
        const auto inside = std::count_if(repeated.begin(), repeated.end(), [&](QPoint p) { return area.contains(p); });
        if (cell != 0 && inside > 0) {
          out << "; cell " << cell << " shows only stretches that occur at many places on the desktop (flat or"
              << " repeating), so where its picture came from cannot be told";
        }
      }
      *why = out.str();
    }
    return std::nullopt;
  }
  std::vector<Block> tiles;
  std::vector<int> tileCol, tileRow;
  // Starting at 1 puts the picture of cell i + 1 at tiles[i], an order the offsets below depend
  // on.
  for (int cell = 1; cell < cols * rows; ++cell) {
    const size_t i = static_cast<size_t>(blockOf[static_cast<size_t>(cell)]);
    tiles.push_back(blocks[i]);
    tileCol.push_back(colOf[i]);
    tileRow.push_back(rowOf[i]);
  }
  const auto across = MeasureAxis(tiles, tileCol, cols, true, shot.width(), why);
  if (!across) return std::nullopt;
  const auto down = MeasureAxis(tiles, tileRow, rows, false, shot.height(), why);
  if (!down) return std::nullopt;

  PuzzleLayout layout;
  layout.screen_ = shot.size();
  layout.dpi_ = clues.dpi;
  layout.window_ = clues.window;
  layout.cols_ = cols;
  layout.rows_ = rows;
  layout.colLeft_ = across->starts;
  layout.rowTop_ = down->starts;
  layout.inner_ = QSize(across->length, down->length);
  layout.offsets_.assign(static_cast<size_t>(cols * rows), QPoint());
  // Offsets are stored by tile number. Cell number and tile number agree only while the tiles are
  // at home, so a shuffled screenshot would give the tiles each other's offsets. Entry 0, the
  // hole's, stays (0, 0).
  for (size_t i = 0; i < tiles.size(); ++i) layout.offsets_[i + 1] = tiles[i].offset;
  // The controls are not looked for in the screenshot: their places follow from the layout
  // constants and the DPI in the clues, in window coordinates.
  const TwipScale scale(clues.dpi, clues.dpi);
  layout.shuffleButton_ = ToQRect(scale.Pixels(tilvero::layout::kShuffleButton));
  layout.exitButton_ = ToQRect(scale.Pixels(tilvero::layout::kExitButton));
  layout.label_ = ToQRect(scale.Pixels(tilvero::layout::kHint));
  layout.outline_ = ToQRect(scale.Pixels(tilvero::layout::kButtonFrame));
  // Without a surface picture, the surface is taken to begin at the window's corner.
  layout.origin_ = clues.window.topLeft();
  if (clues.surfacePicture != nullptr && !clues.surfacePicture->isNull()) {
    const QImage picture = clues.surfacePicture->convertToFormat(QImage::Format_RGB32);
    const QRect hole(QPoint(layout.colLeft_[0], layout.rowTop_[0]), layout.inner_);
    layout.origin_ = FindSurface(shot, picture, hole, clues.window.topLeft());
  }

  // Round each picture, the tile's grey frame.
  for (int cell = 1; cell < layout.Cells(); ++cell) {
    const QRect inner = layout.ToScreen(layout.InnerRect(cell));
    // Cut to the screen, so that a tile partly outside it is judged by the part of its frame that
    // shows.
    const QRect frame =
        inner.adjusted(-kTileBorder, -kTileBorder, kTileBorder, kTileBorder) & QRect(QPoint(0, 0), shot.size());
    int counted = 0, grey = 0;
    for (int y = frame.top(); y <= frame.bottom(); ++y) {
      for (int x = frame.left(); x <= frame.right(); ++x) {
        const QPoint p(x, y);
        if (inner.contains(p) || layout.UnderButton(p - layout.origin_)) continue;
        ++counted;
        if (Chroma(At(shot, p)) <= kGreyChroma) ++grey;
      }
    }
    // Nine tenths are enough: of 1000 counted pixels, 900 greys pass and 899 fail. A frame with no
    // countable pixel passes, as 0 is not less than 0.
    if (grey * 10 < counted * 9) {
      if (why) {
        *why = "tile " + std::to_string(cell) + ": only " + std::to_string(grey) + " of " + std::to_string(counted) +
               " pixels in the 2 px round its picture (screen " + std::to_string(inner.x()) + "," +
               std::to_string(inner.y()) + " " + std::to_string(inner.width()) + "x" + std::to_string(inner.height()) +
               ") are the grey frame";
      }
      return std::nullopt;
    }
  }
  return layout;
}

// For callers that know just the window's corner: the window's size is empty and the other clues
// keep their defaults.
std::optional<PuzzleLayout> InferLayout(const QImage& shot, const QImage& desktop, QPoint windowOrigin,
                                        std::string* why) {
  LayoutClues clues;
  clues.window = QRect(windowOrigin, QSize());
  return FindLayout(shot, desktop, clues, why);
}

// A board is indexed by cell and holds tile numbers, with 0 for the hole.
Board HomeBoard(const PuzzleLayout& layout) {
  Board board(static_cast<size_t>(layout.Cells()));
  for (size_t i = 0; i < board.size(); ++i) board[i] = static_cast<int>(i);
  return board;
}

// Gives -1 for a tile that is not on the board, so callers must test the result before they use it
// as an index.
int CellOfTile(const Board& board, int tile) {
  const auto it = std::find(board.begin(), board.end(), tile);
  return it == board.end() ? -1 : static_cast<int>(it - board.begin());
}

int HoleOf(const Board& board) { return CellOfTile(board, 0); }

// Swaps the tile and the hole in a copy, whatever their distance; whether the move is allowed is
// for the caller to check. A tile or hole that is missing leaves the board as it was. Moving tile
// 2 on the board 0 1 2 gives 2 1 0.
Board AfterMove(const Board& board, int tile) {
  Board next = board;
  const int from = CellOfTile(board, tile);
  const int hole = HoleOf(board);
  if (from >= 0 && hole >= 0) std::swap(next[static_cast<size_t>(from)], next[static_cast<size_t>(hole)]);
  return next;
}

// Sorted, a whole board reads 0, 1, 2 and so on, and a duplicate breaks that: 0 1 1 3 fails at
// index 2. ReadBoard leaves 0 in a cell it cannot recognise, so such a cell beside the hole is
// caught here as a second 0.
bool IsPermutation(const Board& board) {
  std::vector<int> sorted = board;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (sorted[i] != static_cast<int>(i)) return false;
  }
  return true;
}

// A slash goes before each row after the first. `cols` must not be 0 for a board of more than one
// cell, as it divides the index.
std::string DescribeBoard(const Board& board, int cols) {
  std::ostringstream out;
  for (size_t i = 0; i < board.size(); ++i) {
    if (i > 0 && i % static_cast<size_t>(cols) == 0) out << " /";
    out << ' ' << std::setw(2) << (board[i] == 0 ? std::string("__") : std::to_string(board[i]));
  }
  return out.str();
}

std::string PixelCheck::Describe() const {
  std::ostringstream out;
  out << wrong << " of " << compared << " pixels differ";
  if (wrong > 0) {
    const QPoint seenAt = DecodeCoordinate(seen);
    const QPoint expectedAt = DecodeCoordinate(expected);
    out << "; first at window (" << firstWrong.x() << "," << firstWrong.y() << "): seen " << Colour(seen)
        << " [as coordinates (" << seenAt.x() << "," << seenAt.y() << ")], expected " << Colour(expected) << " [("
        << expectedAt.x() << "," << expectedAt.y() << ")]";
  }
  return out.str();
}

// Compares what `cell` shows with the picture of `tile`, pixel by pixel. shotOrigin is the screen
// position of the shot's top-left pixel, so a grab of part of the screen can be used; pixels
// outside the cell, the screen or the shot are not counted.
PixelCheck CompareTile(const QImage& shot, const QImage& desktop, const PuzzleLayout& layout, int cell, int tile,
                       int stopAfter, QPoint shotOrigin) {
  PixelCheck check;
  const QRect inner = layout.InnerRect(cell);
  const QRect inShot = QRect(shotOrigin, shot.size()).translated(-layout.WindowOrigin());
  const QRect visible = inner & layout.OnScreen() & inShot;
  const QPoint source = layout.SourceOrigin(tile);
  const QRect sourceBounds(QPoint(0, 0), desktop.size());
  for (int y = visible.top(); y <= visible.bottom(); ++y) {
    for (int x = visible.left(); x <= visible.right(); ++x) {
      const QPoint window(x, y);
      if (layout.UnderButton(window)) continue;
      const QPoint from = source + (window - inner.topLeft());
      // Where the tile's picture would reach beyond the desktop there is nothing to compare with.
      if (!sourceBounds.contains(from)) continue;
      const QRgb expected = At(desktop, from);
      const QRgb seen = At(shot, layout.ToScreen(window) - shotOrigin);
      ++check.compared;
      if (!Same(seen, expected)) {
        if (check.wrong++ == 0) {
          check.firstWrong = window;
          check.seen = seen;
          check.expected = expected;
        }
        // TileInCell passes 1, so a wrong tile is rejected at its first differing pixel instead of
        // after the whole cell.
        if (check.wrong >= stopAfter) return check;
      }
    }
  }
  return check;
}

// Tries the hint first, which saves time when most tiles have stayed where they were, and then the
// others in order. If two tiles have equal pictures, the hinted one or else the lower number wins.
// 0 means that no tile matched, which is also how the hole reads.
int TileInCell(const QImage& shot, const QImage& desktop, const PuzzleLayout& layout, int cell, int hint) {
  if (hint > 0 && CompareTile(shot, desktop, layout, cell, hint, 1).Exact()) return hint;
  for (int tile = 1; tile < layout.Cells(); ++tile) {
    if (tile != hint && CompareTile(shot, desktop, layout, cell, tile, 1).Exact()) return tile;
  }
  return 0;
}

Board ReadBoard(const QImage& shot, const QImage& desktop, const PuzzleLayout& layout, const Board* hint) {
  Board board(static_cast<size_t>(layout.Cells()), 0);
  for (int cell = 0; cell < layout.Cells(); ++cell) {
    const size_t c = static_cast<size_t>(cell);
    // A cell beyond the hint's end gets -1, which TileInCell takes as no hint. A wrong hint costs
    // one comparison, as its tile must match like the others.
    const int guess = hint != nullptr && c < hint->size() ? (*hint)[c] : -1;
    board[c] = TileInCell(shot, desktop, layout, cell, guess);
  }
  return board;
}

// Counts the pixels near enough to the surface picture and leaves the verdict to the caller.
// Buttons, the label and the outline are skipped, so they count neither for nor against.
SurfaceCheck CompareSurface(const QImage& shot, const QImage& surface, const PuzzleLayout& layout, QRect area,
                            int tolerance) {
  SurfaceCheck check;
  const QRect visible = area & layout.OnScreen() & QRect(QPoint(0, 0), surface.size());
  const QRect label = layout.Label().adjusted(-1, -1, 1, 1);
  for (int y = visible.top(); y <= visible.bottom(); ++y) {
    for (int x = visible.left(); x <= visible.right(); ++x) {
      const QPoint window(x, y);
      if (layout.UnderButton(window) || label.contains(window) || OnOutline(window, layout.Outline())) continue;
      const QRgb seen = At(shot, layout.ToScreen(window));
      // The surface picture is read in window coordinates and may have any format, unlike the
      // shot, which goes through At. The tolerance then holds for each channel by itself: with 8,
      // a red off by 9 fails even if green and blue agree.
      const QRgb expected = surface.pixel(window);
      ++check.compared;
      if (std::abs(qRed(seen) - qRed(expected)) <= tolerance &&
          std::abs(qGreen(seen) - qGreen(expected)) <= tolerance &&
          std::abs(qBlue(seen) - qBlue(expected)) <= tolerance) {
        ++check.close;
      }
    }
  }
  return check;
}

}  // namespace tilvero::xdriver
