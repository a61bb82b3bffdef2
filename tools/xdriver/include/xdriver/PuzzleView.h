#pragma once
// What the puzzle window shows, worked out from the screen size, its DPI
// and the grid: where each cell lies, which screen block each tile shows,
// where the surface items sit, and readers that tell from a screenshot
// which tile each cell holds.
//
// Coordinates: "window" pixels are relative to the top-left corner of the
// window's content; "screen" pixels are what a screenshot of the root
// window indexes. The content starts 50 twips before the screen's edges, so
// window (x, y) is screen (x, y) + the content's origin, (-3, -3) at 96
// DPI.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace tilvero::xdriver {

inline constexpr int kMinGrid = 4;
inline constexpr int kMaxGrid = 8;

// Twips and pixels on a screen of `dpi` dots per inch, the way the program
// converts them: 1440 twips to the inch, so 1440 / dpi twips per pixel,
// taken to the nearest whole number (15 at 96 DPI, 12 at 120, 13 at 110, 9
// at 168, 8 at 192), and a control's left, top, width and height each
// become pixels by rounding twips / (twips per pixel) to the nearest whole
// pixel, halves to even. A tile's width and height are rounded up.
class TwipScale {
 public:
  explicit TwipScale(double dpi = 96);

  double Dpi() const { return dpi_; }
  float TwipsPerPixel() const { return twipsPerPixel_; }
  int Pixels(double twips) const;
  QRect Pixels(double left, double top, double width, double height) const;
  // A screen side of `pixels` in twips, as a float.
  float Twips(int pixels) const { return static_cast<float>(pixels) * twipsPerPixel_; }
  // Twips per pixel rounded to a whole number: what a tile's twips are
  // divided by to size the block of the screen it shows.
  int WholeTwipsPerPixel() const;

 private:
  double dpi_;
  float twipsPerPixel_;
};

// The window the program opens on a screen of `screen` pixels: the screen
// plus 100 twips, centred, so it overhangs every edge by 50 twips.
QRect ExpectedWindowGeometry(QSize screen, const TwipScale& scale = TwipScale());

// Where the window's content starts on the screen: 50 twips up and left of
// the screen's corner, whether the window overhangs the screen by that
// much or fills it (full screen) with its content placed there.
QPoint ContentOrigin(const TwipScale& scale = TwipScale());

// Items on the window's surface, in window pixels.
QRect ShuffleButtonRect(const TwipScale& scale = TwipScale());  // "Вперед!" / "Стоп"
QRect ExitButtonRect(const TwipScale& scale = TwipScale());     // "Выход"
QRect LabelRect(const TwipScale& scale = TwipScale());
// The 1-px outline; at 96 DPI it runs along x = 0, x = 72, y = 0 and y = 72.
QRect OutlineRect(const TwipScale& scale = TwipScale());

class PuzzleLayout {
 public:
  PuzzleLayout(QSize screen, QPoint windowOrigin, int cols, int rows,
               const TwipScale& scale = TwipScale());

  QSize Screen() const { return screen_; }
  const TwipScale& Scale() const { return scale_; }
  // The screen's size in twips, rounded as the program rounds it before
  // cutting it into tiles.
  int ScreenWidthTwips() const;
  int ScreenHeightTwips() const;
  QPoint WindowOrigin() const { return origin_; }
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  int Cells() const { return cols_ * rows_; }
  int TileWidthTwips() const { return tileWidth_; }
  int TileHeightTwips() const { return tileHeight_; }
  // The size of the screen block each tile was given (TileWidth div 15 at
  // 96 DPI, ...).
  int StepX() const { return tileWidth_ / scale_.WholeTwipsPerPixel(); }
  int StepY() const { return tileHeight_ / scale_.WholeTwipsPerPixel(); }

  int CellAt(int col, int row) const { return row * cols_ + col; }
  int ColOf(int cell) const { return cell % cols_; }
  int RowOf(int cell) const { return cell / cols_; }
  // The cells beside `cell` (left, right, above, below), those that exist.
  std::vector<int> Neighbours(int cell) const;

  QRect CellRect(int cell) const;   // window pixels, border included
  QRect InnerRect(int cell) const;  // window pixels, inside the 2-px border
  // The screen pixel whose copy sits at the top-left of tile `tile`'s inner
  // area; a tile is named after the cell it starts in.
  QPoint SourceOrigin(int tile) const;

  QPoint ToScreen(QPoint window) const { return window + origin_; }
  QRect ToScreen(QRect window) const { return window.translated(origin_); }
  // The part of the window that lies on the screen, in window pixels.
  QRect OnScreen() const;
  bool UnderButton(QPoint window) const;
  // The surface items at this layout's DPI, in window pixels.
  QRect ShuffleButton() const { return ShuffleButtonRect(scale_); }
  QRect ExitButton() const { return ExitButtonRect(scale_); }
  QRect Label() const { return LabelRect(scale_); }
  QRect Outline() const { return OutlineRect(scale_); }
  // Screen pixels to click on.
  QPoint CellCentre(int cell) const;
  QPoint ShuffleButtonCentre() const { return ToScreen(ShuffleButton().center()); }
  QPoint ExitButtonCentre() const { return ToScreen(ExitButton().center()); }

  std::string Describe() const;

 private:
  QSize screen_;
  QPoint origin_;
  TwipScale scale_;
  int cols_;
  int rows_;
  int tileWidth_;
  int tileHeight_;
};

// Which tile each cell holds: board[cell] = tile; tile 0 is the hidden one,
// so the cell holding 0 is the hole.
using Board = std::vector<int>;

Board HomeBoard(const PuzzleLayout& layout);
int HoleOf(const Board& board);
int CellOfTile(const Board& board, int tile);
// The board after `tile` swaps places with the hole.
Board AfterMove(const Board& board, int tile);
// Whether every tile 0..n-1 appears exactly once.
bool IsPermutation(const Board& board);
std::string DescribeBoard(const Board& board, int cols);

struct PixelCheck {
  int compared = 0;
  int wrong = 0;
  QPoint firstWrong{-1, -1};  // window pixels
  QRgb seen = 0;
  QRgb expected = 0;

  bool Exact() const { return compared > 0 && wrong == 0; }
  std::string Describe() const;
};

// Compares the inner area of `cell` in `shot` with the screen block tile
// `tile` shows, pixel by pixel. `screen` is what the screen showed before
// the program started. Skips pixels off the screen or under a button, and
// stops counting after `stopAfter` wrong pixels. `shot` may be a part of
// the screen whose top-left is screen pixel `shotOrigin`; pixels outside
// it are skipped.
PixelCheck CompareTile(const QImage& shot, const QImage& screen, const PuzzleLayout& layout,
                       int cell, int tile, int stopAfter = INT_MAX, QPoint shotOrigin = QPoint());

// The tile whose picture fills `cell` exactly, trying `hint` first; 0 when
// none does (the hole, or something else).
int TileInCell(const QImage& shot, const QImage& screen, const PuzzleLayout& layout, int cell,
               int hint = -1);
Board ReadBoard(const QImage& shot, const QImage& screen, const PuzzleLayout& layout,
                const Board* hint = nullptr);

// Works out the grid from a screenshot of the untouched puzzle: the one
// (cols, rows) in 4..8 for which tile 1 and tile `cols` (right of and below
// the hole) show their own blocks. Explains itself in `why` when there is
// not exactly one.
std::optional<PuzzleLayout> InferLayout(const QImage& shot, const QImage& screen,
                                        QPoint windowOrigin, std::string* why = nullptr,
                                        const TwipScale& scale = TwipScale());

struct SurfaceCheck {
  int compared = 0;
  int close = 0;
  double Fraction() const { return compared == 0 ? 0.0 : double(close) / compared; }
};

// Compares the window pixels of `area` with `surface` (a picture drawn at
// window (0, 0)), allowing `tolerance` per channel. Skips pixels off the
// screen, outside `surface`, under the buttons, on the label or on the
// outline.
SurfaceCheck CompareSurface(const QImage& shot, const QImage& surface, const PuzzleLayout& layout,
                            QRect area, int tolerance);

}  // namespace tilvero::xdriver
