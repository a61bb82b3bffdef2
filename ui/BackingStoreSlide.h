#pragma once
// A tile's slide drawn without the toolkit moving a widget. Each frame
// moves the tile's pixels (on X11 the server copies them), paints the strip
// the tile has uncovered, and shows the two rectangles: none of the
// toolkit's work of moving one widget among its siblings, working out what
// the others cover and repainting the layers beneath it, which costs far
// more than the pixels a frame changes.
//
// On an X server a frame goes straight into the window (X11WindowFrames)
// and the backing store is left as it was; elsewhere it is drawn into the
// window's backing store and shown from there. Before the toolkit paints or
// shows its backing store, the store is brought to what the screen shows
// (CatchUp), so both ways, and a change from one to the other in the middle
// of a slide, show the same picture.
//
// The tile's widget is held where the slide began (Tile::HoldPlace) and the
// toolkit moves it once, when the slide ends. Held, it paints nothing and
// the surface paints the tile's face where the slide has got to (Face()),
// so that any repaint of the toolkit's own in the middle of a slide (an
// expose, a change of focus) shows the same picture.
//
// Where the tile passes under a button (the buttons lie over the top-left
// cell), a frame paints the button over the face as the toolkit stacks
// them. A frame is drawn this way only where nothing lies beneath the tile
// on its way and the platform's backing store can move pixels; otherwise
// the tile is let go and moved by the toolkit like any widget.

#include <QImage>
#include <QObject>
#include <QRect>
#include <functional>
#include <memory>
#include <vector>

#include "ScreenFrames.h"

class QBackingStore;
class QPainter;
class QRegion;
class QWidget;

namespace tilvero {

class Tile;

class BackingStoreSlide : public QObject {
 public:
  // Paints what lies beneath the tiles in a region of the surface, in the
  // surface's coordinates.
  using SurfacePainter = std::function<void(QPainter& painter, const QRegion& region)>;

  // `surface` holds the tiles and lies in `window`, whose backing store the
  // frames are drawn into; `beneath`, a child of the surface that covers
  // it, lies below every tile and paints what `paintSurface` paints.
  BackingStoreSlide(QWidget& window, QWidget& surface, QWidget& beneath, SurfacePainter paintSurface);
  ~BackingStoreSlide() override;

  // After each step of the puzzle: `sliding` is the tile that slides now,
  // or nullptr when none does. Draws the frame, takes a tile over at the
  // start of its slide, or lets it go at the end.
  void Follow(Tile* sliding);

  // The held tile, or nullptr, and where its face is, in the surface's pixels.
  const Tile* Held() const { return held_; }
  QRect Face() const { return face_; }

  // Frames go to `frames` from the next slide on, instead of the platform's
  // own way (nullptr: into the backing store).
  void DrawOnScreenWith(std::unique_ptr<ScreenFrames> frames) {
    onScreen_ = std::move(frames);
    lookedForScreen_ = true;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Sees the native window's exposes.
  void WatchNativeWindow();
  // Draws on the native window from now on where the platform can.
  void LookForScreen();
  void Hold(Tile& tile);
  // Draws the held tile where its twips place it now; false where this
  // frame cannot be drawn here.
  bool Step();
  // Draws the frame from `from` to face_ straight into the window.
  void DrawOnScreen(const QRect& from, QPoint offset);
  // Draws the frame from `from` to face_ into the backing store and shows it.
  void DrawInStore(const QRect& from, QPoint offset);
  // Paints the face where the screen shows it into the backing store, and
  // what lies beneath where the store still has it.
  void CatchUp();
  void LetGo();
  void NoteObstacles();
  bool MeetsBelow(const QRect& way) const;
  // Where the frame paints what lies over the face instead of moving it;
  // the face moves by `by`.
  std::vector<QRect> UnderCovers(const QRect& way, QPoint by) const;
  // What the surface shows in `region`, in the surface's coordinates: what
  // lies beneath the tiles, the held face, and what lies over it.
  void PaintWay(QPainter& painter, const QRegion& region);
  // PaintWay into the backing store, `region` in the surface's
  // coordinates; the surface lies at `offset` in the window.
  void PaintInStore(QBackingStore& store, const QRegion& region, QPoint offset);
  QImage LookOf(QWidget& widget);
  void ForgetLook(const QObject* widget);
  // Where the surface lies in the window.
  QPoint SurfaceOffset() const;
  // Moves the pixels of `from` in the backing store to `to`'s corner; the
  // surface lies at `offset` in the window.
  bool Scroll(const QRect& from, const QRect& to, QPoint offset);

  QWidget& window_;
  QWidget& surface_;
  QWidget& beneath_;
  SurfacePainter paintSurface_;
  Tile* held_ = nullptr;
  QRect face_;       // where the screen shows the face
  QRect storeFace_;  // where the backing store has it
  std::unique_ptr<ScreenFrames> onScreen_;
  bool lookedForScreen_ = false;
  struct Obstacle {
    QWidget* widget;
    QRect place;
    bool above;   // stacked above the held tile
    QImage look;  // what it shows, once a frame has needed it (LookOf)
  };
  std::vector<ScreenPiece> pieces_;  // what a frame sends to the screen
  std::vector<Obstacle> obstacles_;  // what else the surface shows, while a tile is held
  bool storeScrolls_ = true;         // until the platform's backing store says otherwise
  bool renderingLook_ = false;
};

}  // namespace tilvero
