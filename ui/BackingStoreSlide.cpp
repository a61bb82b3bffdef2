#include "BackingStoreSlide.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include "Tile.h"
#ifdef TILVERO_X11_FRAMES
#include "X11WindowFrames.h"
#endif

namespace tilvero {

BackingStoreSlide::BackingStoreSlide(QWidget& window, QWidget& surface, QWidget& beneath, SurfacePainter paintSurface)
    : window_(window), surface_(surface), beneath_(beneath), paintSurface_(std::move(paintSurface)) {
  window_.installEventFilter(this);
  if (window_.windowHandle() != nullptr) WatchNativeWindow();
}

BackingStoreSlide::~BackingStoreSlide() = default;

// The toolkit is about to paint into its backing store (an update of the
// window) or show it (an expose of its native window): the store is first
// brought to what the screen shows.
bool BackingStoreSlide::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::UpdateRequest:
    case QEvent::Expose:
      CatchUp();
      break;
    case QEvent::WinIdChange:
      if (watched == &window_ && window_.windowHandle() != nullptr) WatchNativeWindow();
      break;
    default:
      break;
  }
  return false;
}

void BackingStoreSlide::WatchNativeWindow() {
  window_.windowHandle()->installEventFilter(this);
  onScreen_.reset();
  lookedForScreen_ = false;  // asked at the first slide, not on the way to the first frame
}

void BackingStoreSlide::LookForScreen() {
  lookedForScreen_ = true;
#ifdef TILVERO_X11_FRAMES
  onScreen_ = X11WindowFrames::ForWindow(window_);
#endif
}

void BackingStoreSlide::Follow(Tile* sliding) {
  if (held_ != nullptr && (held_ != sliding || !Step())) LetGo();
  if (sliding != nullptr && held_ == nullptr) Hold(*sliding);
}

void BackingStoreSlide::Hold(Tile& tile) {
  const QWindow* shown = window_.windowHandle();
  if (!storeScrolls_ || !tile.isVisible() || shown == nullptr || !shown->isExposed() ||
      window_.backingStore() == nullptr) {
    return;
  }
  if (!lookedForScreen_) LookForScreen();
  held_ = &tile;
  face_ = storeFace_ = tile.geometry();
  NoteObstacles();
  tile.HoldPlace();
}

bool BackingStoreSlide::Step() {
  const QRect to = held_->Placement();
  if (to == face_) return true;
  if (to.size() != face_.size() || Meets(obstacles_, face_ | to)) return false;
  // Whatever the toolkit has still to paint is painted first: the pixels
  // moved must be the ones the screen is about to show.
  QCoreApplication::sendPostedEvents(&window_, QEvent::UpdateRequest);
  const QPoint offset = SurfaceOffset();
  const QRect from = face_;
  if (onScreen_ != nullptr) {
    face_ = to;  // before the strip is painted: the surface paints the face where it is
    DrawOnScreen(from, offset);
    return true;
  }
  CatchUp();
  if (!Scroll(from, to, offset)) {
    storeScrolls_ = false;
    return false;
  }
  face_ = storeFace_ = to;
  DrawInStore(from, offset);
  return true;
}

// The server copies the face; what the copy cannot give is painted and sent
// up: the strip the tile leaves, and where the face comes out from beyond
// the root window onto it.
void BackingStoreSlide::DrawOnScreen(const QRect& from, QPoint offset) {
  const QRect root = onScreen_->RootInWindow().translated(-offset);
  const QRegion copied = QRegion(from & root).translated(face_.topLeft() - from.topLeft());
  const QRect strip = ((QRegion(from | face_) - copied) & root).boundingRect();  // a slide goes along one axis
  if (strip_.size() != strip.size()) strip_ = QImage(strip.size(), QImage::Format_RGB32);
  if (!strip.isEmpty()) {
    QPainter painter(&strip_);
    painter.translate(-strip.topLeft());
    paintSurface_(painter, QRegion(strip));
  }
  onScreen_->Draw(from.translated(offset), face_.topLeft() + offset, strip_, strip.topLeft() + offset);
}

void BackingStoreSlide::DrawInStore(const QRect& from, QPoint offset) {
  QBackingStore& store = *window_.backingStore();
  const QRegion strip = QRegion(from) - face_;
  const QRegion stripInWindow = strip.translated(offset);
  store.beginPaint(stripInWindow);
  {
    QPainter painter(store.paintDevice());
    painter.setClipRegion(stripInWindow);
    painter.translate(offset);
    paintSurface_(painter, strip);
  }
  store.endPaint();
  store.flush(QRegion(from.translated(offset)) + face_.translated(offset));
}

// The store has the face where it stood when the screen last took a frame
// from the store; between there and where the screen shows it now lies
// nothing but the way the tile slid, which the surface paints, the face
// where it is among it.
void BackingStoreSlide::CatchUp() {
  if (held_ == nullptr || storeFace_ == face_) return;
  QBackingStore* store = window_.backingStore();
  if (store == nullptr) return;
  const QPoint offset = SurfaceOffset();
  const QRect way = storeFace_ | face_;
  storeFace_ = face_;
  const QRegion wayInWindow = QRegion(way.translated(offset));
  store->beginPaint(wayInWindow);
  {
    QPainter painter(store->paintDevice());
    painter.setClipRegion(wayInWindow);
    painter.translate(offset);
    paintSurface_(painter, QRegion(way));
  }
  store->endPaint();
}

// The face goes back, unseen, to where the toolkit has the widget (nothing
// is shown until the toolkit's own flush), so that the toolkit's move takes
// the pixels on from there. Where the face was and the tile will not be,
// the surface is painted afresh; for tiles that touch, that is nowhere.
void BackingStoreSlide::LetGo() {
  Tile& tile = *held_;
  const QRect stood = tile.geometry();
  // Painted while the tile is still held, so the face is painted with it.
  if (storeFace_ != stood) QCoreApplication::sendPostedEvents(&window_, QEvent::UpdateRequest);
  held_ = nullptr;
  if (storeFace_ != stood && !Scroll(storeFace_, stood, SurfaceOffset())) tile.update();
  const QRegion left = (QRegion(storeFace_) + face_) - stood - tile.Placement();
  if (!left.isEmpty()) beneath_.update(left);
  tile.LetGo();
}

// What else the surface shows, a button or another tile: where it lies on
// the tile's way its pixels would move with the face, and the toolkit moves
// the tile instead (over the top-left cell, where the buttons are). Tiles of
// the rows the grid leaves out lie beyond the surface and are never in the
// way. Nothing but the held tile moves while it slides.
void BackingStoreSlide::NoteObstacles() {
  obstacles_.clear();
  for (const QObject* child : surface_.children()) {
    const auto* widget = qobject_cast<const QWidget*>(child);
    if (widget != nullptr && widget != held_ && widget != &beneath_ && widget->isVisible() &&
        widget->geometry().intersects(surface_.rect())) {
      obstacles_.push_back(widget->geometry());
    }
  }
}

bool BackingStoreSlide::Meets(const std::vector<QRect>& obstacles, const QRect& way) {
  for (const QRect& obstacle : obstacles) {
    if (obstacle.intersects(way)) return true;
  }
  return false;
}

QPoint BackingStoreSlide::SurfaceOffset() const { return surface_.mapTo(&window_, QPoint(0, 0)); }

bool BackingStoreSlide::Scroll(const QRect& from, const QRect& to, QPoint offset) {
  QBackingStore* store = window_.backingStore();
  if (store == nullptr) return false;
  return store->scroll(QRegion(from.translated(offset)), to.x() - from.x(), to.y() - from.y());
}

}  // namespace tilvero
