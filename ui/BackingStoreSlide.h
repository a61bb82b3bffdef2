#pragma once
// A tile's slide drawn straight into the window's backing store. Each frame
// moves the tile's pixels there (on X11 the server copies them), paints the
// strip the tile has uncovered, and shows the two rectangles: none of the
// toolkit's work of moving one widget among its siblings, working out what
// the others cover and repainting the layers beneath it, which costs far
// more than the pixels a frame changes.
//
// The tile's widget is held where the slide began (Tile::HoldPlace) and the
// toolkit moves it once, when the slide ends. Held, it paints nothing and
// the surface paints the tile's face where the slide has got to (Face()),
// so that any repaint of the toolkit's own in the middle of a slide (an
// expose, a change of focus) shows the same picture.
//
// A frame is drawn this way only where nothing else lies on the tile's way
// (the buttons lie over the top-left cell) and the platform's backing store
// can move pixels; otherwise the tile is let go and moved by the toolkit
// like any widget.

#include <QRect>
#include <functional>
#include <vector>

class QPainter;
class QRegion;
class QWidget;

namespace tilvero {

class Tile;

class BackingStoreSlide {
 public:
  // Paints what lies beneath the tiles in a region of the surface, in the
  // surface's coordinates.
  using SurfacePainter = std::function<void(QPainter& painter, const QRegion& region)>;

  // `surface` holds the tiles and lies in `window`, whose backing store the
  // frames are drawn into; `beneath`, a child of the surface that covers
  // it, lies below every tile and paints what `paintSurface` paints.
  BackingStoreSlide(QWidget& window, QWidget& surface, QWidget& beneath, SurfacePainter paintSurface);

  // After each step of the puzzle: `sliding` is the tile that slides now,
  // or nullptr when none does. Draws the frame, takes a tile over at the
  // start of its slide, or lets it go at the end.
  void Follow(Tile* sliding);

  // The held tile, or nullptr, and where its face is, in the surface's pixels.
  const Tile* Held() const { return held_; }
  QRect Face() const { return face_; }

 private:
  void Hold(Tile& tile);
  // Draws the held tile where its twips place it now; false where this
  // frame cannot be drawn here.
  bool Step();
  void LetGo();
  void NoteObstacles();
  static bool Meets(const std::vector<QRect>& obstacles, const QRect& way);
  // Moves the pixels of `from` in the backing store to `to`'s corner.
  bool Scroll(const QRect& from, const QRect& to);

  QWidget& window_;
  QWidget& surface_;
  QWidget& beneath_;
  SurfacePainter paintSurface_;
  Tile* held_ = nullptr;
  QRect face_;
  std::vector<QRect> obstacles_;  // what else the surface shows, while a tile is held
  bool storeScrolls_ = true;      // until the platform's backing store says otherwise
};

}  // namespace tilvero
