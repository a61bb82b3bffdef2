#include "xdriver/PuzzleView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>

#include "xdriver/TestPicture.h"

namespace tilvero::xdriver {

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr float kWindowMarginTwips = 100;  // beyond the screen, half on each side

// To the nearest whole number, halves to even (the default rounding mode).
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

QRgb At(const QImage& image, QPoint p) {
  return reinterpret_cast<const QRgb*>(image.constScanLine(p.y()))[p.x()];
}

std::string Colour(QRgb c) {
  std::ostringstream out;
  out << "rgb(" << qRed(c) << "," << qGreen(c) << "," << qBlue(c) << ")";
  return out.str();
}

bool OnOutline(QPoint p, const TwipScale& scale) {
  const QRect r = OutlineRect(scale);
  const bool nearVertical = (std::abs(p.x() - r.left()) <= 1 || std::abs(p.x() - r.right()) <= 1) &&
                            p.y() >= r.top() - 1 && p.y() <= r.bottom() + 1;
  const bool nearHorizontal =
      (std::abs(p.y() - r.top()) <= 1 || std::abs(p.y() - r.bottom()) <= 1) &&
      p.x() >= r.left() - 1 && p.x() <= r.right() + 1;
  return nearVertical || nearHorizontal;
}

}  // namespace

TwipScale::TwipScale(double dpi)
    : dpi_(dpi), twipsPerPixel_(static_cast<float>(std::max(1L, std::lround(kTwipsPerInch / dpi)))) {}

int TwipScale::Pixels(double twips) const {
  return RoundHalfEven(twips / static_cast<double>(twipsPerPixel_));
}

QRect TwipScale::Pixels(double left, double top, double width, double height) const {
  return QRect(Pixels(left), Pixels(top), Pixels(width), Pixels(height));
}

int TwipScale::WholeTwipsPerPixel() const {
  return RoundHalfEven(static_cast<double>(twipsPerPixel_));
}

QRect ExpectedWindowGeometry(QSize screen, const TwipScale& scale) {
  // The screen in twips (a float), the window 100 twips larger; centred, it
  // starts half the difference, -50 twips, before the screen's edge: -3
  // pixels at 96 DPI, -4 at 120, -5 at 144.
  const float screenWidth = scale.Twips(screen.width());
  const float screenHeight = scale.Twips(screen.height());
  const float windowWidth = screenWidth + kWindowMarginTwips;
  const float windowHeight = screenHeight + kWindowMarginTwips;
  const double left = (static_cast<double>(screenWidth) - static_cast<double>(windowWidth)) / 2;
  const double top = (static_cast<double>(screenHeight) - static_cast<double>(windowHeight)) / 2;
  return QRect(scale.Pixels(left), scale.Pixels(top), scale.Pixels(windowWidth),
               scale.Pixels(windowHeight));
}

QPoint ContentOrigin(const TwipScale& scale) { return QPoint(scale.Pixels(-50), scale.Pixels(-50)); }

// The controls' places in twips: left, top, width, height.
QRect ShuffleButtonRect(const TwipScale& scale) { return scale.Pixels(120, 120, 855, 375); }
QRect ExitButtonRect(const TwipScale& scale) { return scale.Pixels(120, 600, 855, 375); }
QRect LabelRect(const TwipScale& scale) { return scale.Pixels(120, 1200, 1455, 1335); }
QRect OutlineRect(const TwipScale& scale) {
  // A frame 1095 twips square, drawn one pixel in from its right and bottom.
  const int side = scale.Pixels(1095);
  return QRect(QPoint(0, 0), QPoint(side - 1, side - 1));
}

PuzzleLayout::PuzzleLayout(QSize screen, QPoint windowOrigin, int cols, int rows,
                           const TwipScale& scale)
    : screen_(screen),
      origin_(windowOrigin),
      scale_(scale),
      cols_(cols),
      rows_(rows),
      tileWidth_(ScreenWidthTwips() / cols),
      tileHeight_(ScreenHeightTwips() / rows) {}

int PuzzleLayout::ScreenWidthTwips() const {
  return RoundHalfEven(static_cast<double>(scale_.Twips(screen_.width())));
}

int PuzzleLayout::ScreenHeightTwips() const {
  return RoundHalfEven(static_cast<double>(scale_.Twips(screen_.height())));
}

std::vector<int> PuzzleLayout::Neighbours(int cell) const {
  std::vector<int> cells;
  const int col = ColOf(cell), row = RowOf(cell);
  if (col > 0) cells.push_back(cell - 1);
  if (col + 1 < cols_) cells.push_back(cell + 1);
  if (row > 0) cells.push_back(cell - cols_);
  if (row + 1 < rows_) cells.push_back(cell + cols_);
  return cells;
}

QRect PuzzleLayout::CellRect(int cell) const {
  // Placed by rounding, sized by rounding up: neighbours meet or overlap.
  const double perPixel = static_cast<double>(scale_.TwipsPerPixel());
  return QRect(scale_.Pixels(ColOf(cell) * tileWidth_), scale_.Pixels(RowOf(cell) * tileHeight_),
               static_cast<int>(std::ceil(tileWidth_ / perPixel)),
               static_cast<int>(std::ceil(tileHeight_ / perPixel)));
}

QRect PuzzleLayout::InnerRect(int cell) const { return CellRect(cell).adjusted(2, 2, -2, -2); }

QPoint PuzzleLayout::SourceOrigin(int tile) const {
  return QPoint(StepX() * ColOf(tile), StepY() * RowOf(tile));
}

QRect PuzzleLayout::OnScreen() const { return QRect(-origin_, screen_); }

bool PuzzleLayout::UnderButton(QPoint window) const {
  return ShuffleButton().contains(window) || ExitButton().contains(window);
}

QPoint PuzzleLayout::CellCentre(int cell) const { return ToScreen(CellRect(cell).center()); }

std::string PuzzleLayout::Describe() const {
  std::ostringstream out;
  out << cols_ << " x " << rows_ << " grid on a " << screen_.width() << " x " << screen_.height()
      << " screen at " << scale_.Dpi() << " DPI, tiles " << tileWidth_ << " x " << tileHeight_ << " twips, blocks " << StepX()
      << " x " << StepY() << " px";
  return out.str();
}

Board HomeBoard(const PuzzleLayout& layout) {
  Board board(static_cast<size_t>(layout.Cells()));
  for (size_t i = 0; i < board.size(); ++i) board[i] = static_cast<int>(i);
  return board;
}

int CellOfTile(const Board& board, int tile) {
  const auto it = std::find(board.begin(), board.end(), tile);
  return it == board.end() ? -1 : static_cast<int>(it - board.begin());
}

int HoleOf(const Board& board) { return CellOfTile(board, 0); }

Board AfterMove(const Board& board, int tile) {
  Board next = board;
  const int from = CellOfTile(board, tile);
  const int hole = HoleOf(board);
  if (from >= 0 && hole >= 0)
    std::swap(next[static_cast<size_t>(from)], next[static_cast<size_t>(hole)]);
  return next;
}

bool IsPermutation(const Board& board) {
  std::vector<int> sorted = board;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (sorted[i] != static_cast<int>(i)) return false;
  }
  return true;
}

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
    out << "; first at window (" << firstWrong.x() << "," << firstWrong.y() << "): seen "
        << Colour(seen) << " [as coordinates (" << seenAt.x() << "," << seenAt.y()
        << ")], expected " << Colour(expected) << " [(" << expectedAt.x() << "," << expectedAt.y()
        << ")]";
  }
  return out.str();
}

PixelCheck CompareTile(const QImage& shot, const QImage& screen, const PuzzleLayout& layout,
                       int cell, int tile, int stopAfter, QPoint shotOrigin) {
  PixelCheck check;
  const QRect inner = layout.InnerRect(cell);
  const QRect inShot = QRect(shotOrigin, shot.size()).translated(-layout.WindowOrigin());
  const QRect visible = inner & layout.OnScreen() & inShot;
  const QPoint source = layout.SourceOrigin(tile);
  const QRect sourceBounds(QPoint(0, 0), screen.size());
  for (int y = visible.top(); y <= visible.bottom(); ++y) {
    for (int x = visible.left(); x <= visible.right(); ++x) {
      const QPoint window(x, y);
      if (layout.UnderButton(window)) continue;
      const QPoint from = source + (window - inner.topLeft());
      if (!sourceBounds.contains(from)) continue;
      const QRgb expected = At(screen, from);
      const QRgb seen = At(shot, layout.ToScreen(window) - shotOrigin);
      ++check.compared;
      if ((seen & 0xffffff) != (expected & 0xffffff)) {
        if (check.wrong++ == 0) {
          check.firstWrong = window;
          check.seen = seen;
          check.expected = expected;
        }
        if (check.wrong >= stopAfter) return check;
      }
    }
  }
  return check;
}

int TileInCell(const QImage& shot, const QImage& screen, const PuzzleLayout& layout, int cell,
               int hint) {
  if (hint > 0 && CompareTile(shot, screen, layout, cell, hint, 1).Exact()) return hint;
  for (int tile = 1; tile < layout.Cells(); ++tile) {
    if (tile != hint && CompareTile(shot, screen, layout, cell, tile, 1).Exact()) return tile;
  }
  return 0;
}

Board ReadBoard(const QImage& shot, const QImage& screen, const PuzzleLayout& layout,
                const Board* hint) {
  Board board(static_cast<size_t>(layout.Cells()), 0);
  for (int cell = 0; cell < layout.Cells(); ++cell) {
    const size_t c = static_cast<size_t>(cell);
    const int guess = hint != nullptr && c < hint->size() ? (*hint)[c] : -1;
    board[c] = TileInCell(shot, screen, layout, cell, guess);
  }
  return board;
}

std::optional<PuzzleLayout> InferLayout(const QImage& shot, const QImage& screen,
                                        QPoint windowOrigin, std::string* why,
                                        const TwipScale& scale) {
  std::vector<PuzzleLayout> found;
  std::ostringstream notes;
  for (int cols = kMinGrid; cols <= kMaxGrid; ++cols) {
    for (int rows = kMinGrid; rows <= kMaxGrid; ++rows) {
      const PuzzleLayout layout(screen.size(), windowOrigin, cols, rows, scale);
      const PixelCheck right = CompareTile(shot, screen, layout, 1, 1);
      if (!right.Exact()) {
        if (rows == kMinGrid) notes << "\n  " << cols << " columns: tile 1 " << right.Describe();
        continue;
      }
      const PixelCheck below = CompareTile(shot, screen, layout, cols, cols);
      if (below.Exact()) found.push_back(layout);
    }
  }
  if (found.size() == 1) return found.front();
  if (why != nullptr) {
    std::ostringstream out;
    if (found.empty()) {
      out << "no grid of " << kMinGrid << ".." << kMaxGrid << " columns and rows shows tiles 1 "
          << "and <columns> at home" << notes.str();
    } else {
      out << found.size() << " grids fit the screenshot:";
      for (const auto& layout : found) out << "\n  " << layout.Describe();
    }
    *why = out.str();
  }
  return std::nullopt;
}

SurfaceCheck CompareSurface(const QImage& shot, const QImage& surface, const PuzzleLayout& layout,
                            QRect area, int tolerance) {
  SurfaceCheck check;
  const QRect visible = area & layout.OnScreen() & QRect(QPoint(0, 0), surface.size());
  const QRect label = layout.Label().adjusted(-1, -1, 1, 1);
  for (int y = visible.top(); y <= visible.bottom(); ++y) {
    for (int x = visible.left(); x <= visible.right(); ++x) {
      const QPoint window(x, y);
      if (layout.UnderButton(window) || label.contains(window) ||
          OnOutline(window, layout.Scale()))
        continue;
      const QRgb seen = At(shot, layout.ToScreen(window));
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
