#pragma once
// What the puzzle window shows, found from a screenshot of it: the grid of
// tiles, where each tile's picture came from and the hole; readers that tell
// from later screenshots which tile each cell holds.
//
// Nothing here knows how the program lays its tiles out. On the opening
// screenshot (the untouched puzzle over a desktop picture the driver knows)
// each tile is one unbroken block of the desktop at one constant offset,
// framed by a 2-px sunken border; FindLayout finds those blocks by where
// their runs of pixels occur on the desktop, lines them up into columns and
// rows and takes the cell that no tile covers for the hole. Any desktop
// picture will do, but a tile whose picture is all flat colour matches the
// desktop at many places and cannot be placed: FindLayout says so. Only the window's own surface items (the
// buttons, the hint and the frame round the buttons) are taken from the
// program: from its layout header, converted by its own twip scale.
//
// Coordinates: "window" pixels are relative to the top-left corner of the
// window's surface, where the program draws its background picture and its
// items; "screen" pixels index a screenshot of the root window.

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
// The sunken frame round each tile's picture.
inline constexpr int kTileBorder = 2;

// What FindLayout is told besides the screenshots.
struct LayoutClues {
  // The window's geometry, as the X server reports it.
  QRect window;
  // The DPI the program was given (Xft.dpi): its surface items are laid out
  // in twips at that density.
  double dpi = 96;
  // The picture the program draws at its surface's (0, 0). With it, the
  // surface's place is found where the hole shows it (a full-screen window
  // places its surface beyond its own corner); without it, the surface is
  // taken to start at the window's corner.
  const QImage* surfacePicture = nullptr;
};

class PuzzleLayout {
 public:
  QSize Screen() const { return screen_; }
  double Dpi() const { return dpi_; }
  // The window's geometry from the X server, in screen pixels.
  QRect Window() const { return window_; }
  // The screen pixel where the window's surface starts.
  QPoint WindowOrigin() const { return origin_; }
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  int Cells() const { return cols_ * rows_; }

  int CellAt(int col, int row) const { return row * cols_ + col; }
  int ColOf(int cell) const { return cell % cols_; }
  int RowOf(int cell) const { return cell / cols_; }
  // The cells beside `cell` (left, right, above, below), those that exist.
  std::vector<int> Neighbours(int cell) const;

  // Window pixels. A tile's picture, as measured; its border is the 2 px
  // round it. Sides off the screen are where the tiles' common size puts
  // them.
  QRect InnerRect(int cell) const;
  QRect CellRect(int cell) const {
    return InnerRect(cell).adjusted(-kTileBorder, -kTileBorder, kTileBorder, kTileBorder);
  }
  // The size every tile's picture has.
  QSize TileInnerSize() const { return inner_; }

  // Where tile `tile` (named after the cell it opened in) showed the screen
  // on the opening screenshot: its pixel at screen p was the screen's pixel
  // p + TileOffset(tile). Tile 0 is the hidden one.
  QPoint TileOffset(int tile) const { return offsets_[static_cast<size_t>(tile)]; }
  // The offset every tile shares, when they all share one.
  std::optional<QPoint> CommonOffset() const;
  // The tiles' offsets row by row, for messages.
  std::string DescribeOffsets() const;
  // The screen pixel whose copy sits at the top-left of tile `tile`'s
  // picture.
  QPoint SourceOrigin(int tile) const;

  QPoint ToScreen(QPoint window) const { return window + origin_; }
  QRect ToScreen(QRect window) const { return window.translated(origin_); }
  // The part of the window's surface that lies on the screen, in window pixels.
  QRect OnScreen() const { return QRect(-origin_, screen_); }
  // Twips to pixels on this layout's screen, as the program converts them.
  int PixelsX(double twips) const;
  int PixelsY(double twips) const;

  // The surface items, in window pixels, where the program's layout puts
  // them at this DPI. The buttons lie above the tiles; the hint and the
  // frame are painted on the surface, under them.
  QRect ShuffleButton() const { return shuffleButton_; }  // "Вперед!" / "Стоп"
  QRect ExitButton() const { return exitButton_; }        // "Выход"
  QRect Label() const { return label_; }
  // The 1-px frame round the buttons.
  QRect Outline() const { return outline_; }
  bool UnderButton(QPoint window) const;

  // Screen pixels to click on.
  QPoint CellCentre(int cell) const;
  QPoint ShuffleButtonCentre() const { return ToScreen(ShuffleButton().center()); }
  QPoint ExitButtonCentre() const { return ToScreen(ExitButton().center()); }

  std::string Describe() const;

 private:
  friend std::optional<PuzzleLayout> FindLayout(const QImage&, const QImage&, const LayoutClues&, std::string*);
  PuzzleLayout() = default;

  QSize screen_;
  double dpi_ = 96;
  QRect window_;
  QPoint origin_;
  int cols_ = 0;
  int rows_ = 0;
  // Screen pixels: each column's and row's first pixel of the tiles' pictures.
  std::vector<int> colLeft_;
  std::vector<int> rowTop_;
  QSize inner_;
  std::vector<QPoint> offsets_;
  QRect shuffleButton_, exitButton_, label_, outline_;
};

// Finds the puzzle on `shot`, a screenshot of the untouched puzzle; `desktop`
// is what the screen showed before the program started. Fails, saying why
// in `why`, unless every cell of a grid of 4..8 columns and rows but the
// top-left one shows one block of the desktop inside a grey frame.
std::optional<PuzzleLayout> FindLayout(const QImage& shot, const QImage& desktop, const LayoutClues& clues,
                                       std::string* why = nullptr);
// The same for a window whose surface starts at `windowOrigin`, at 96 DPI.
std::optional<PuzzleLayout> InferLayout(const QImage& shot, const QImage& desktop, QPoint windowOrigin,
                                        std::string* why = nullptr);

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

// Compares the picture inside `cell`'s border in `shot` with what tile
// `tile` showed on the opening screenshot, pixel by pixel. `desktop` is what
// the screen showed before the program started. Skips pixels off the screen
// or under a button, and stops counting after `stopAfter` wrong pixels.
// `shot` may be a part of the screen whose top-left is screen pixel
// `shotOrigin`; pixels outside it are skipped.
PixelCheck CompareTile(const QImage& shot, const QImage& desktop, const PuzzleLayout& layout, int cell, int tile,
                       int stopAfter = INT_MAX, QPoint shotOrigin = QPoint());

// The tile whose picture fills `cell` exactly, trying `hint` first; 0 when
// none does (the hole, or something else).
int TileInCell(const QImage& shot, const QImage& desktop, const PuzzleLayout& layout, int cell, int hint = -1);
Board ReadBoard(const QImage& shot, const QImage& desktop, const PuzzleLayout& layout, const Board* hint = nullptr);

struct SurfaceCheck {
  int compared = 0;
  int close = 0;
  double Fraction() const { return compared == 0 ? 0.0 : double(close) / compared; }
};

// Compares the window pixels of `area` with `surface` (a picture drawn at
// window (0, 0)), allowing `tolerance` per channel. Skips pixels off the
// screen, outside `surface`, under the buttons, on the label or on the
// outline.
SurfaceCheck CompareSurface(const QImage& shot, const QImage& surface, const PuzzleLayout& layout, QRect area,
                            int tolerance);

}  // namespace tilvero::xdriver
