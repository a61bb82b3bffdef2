#include "BackingStoreSlide.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include "Tile.h"

namespace tilvero {

BackingStoreSlide::BackingStoreSlide(QWidget& window, QWidget& surface, QWidget& beneath, SurfacePainter paintSurface)
    : window_(window), surface_(surface), beneath_(beneath), paintSurface_(std::move(paintSurface)) {}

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
  held_ = &tile;
  face_ = tile.geometry();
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
  if (!Scroll(face_, to)) {
    storeScrolls_ = false;
    return false;
  }
  const QRect from = face_;
  face_ = to;  // before the strip is painted: the surface paints the face where it is

  QBackingStore& store = *window_.backingStore();
  const QPoint offset = surface_.mapTo(&window_, QPoint(0, 0));
  const QRegion strip = QRegion(from) - to;
  const QRegion stripInWindow = strip.translated(offset);
  store.beginPaint(stripInWindow);
  {
    QPainter painter(store.paintDevice());
    painter.setClipRegion(stripInWindow);
    painter.translate(offset);
    paintSurface_(painter, strip);
  }
  store.endPaint();
  store.flush(QRegion(from.translated(offset)) + to.translated(offset));
  return true;
}

// The face goes back, unseen, to where the toolkit has the widget (nothing
// is shown until the toolkit's own flush), so that the toolkit's move takes
// the pixels on from there. Where the face was and the tile will not be,
// the surface is painted afresh; for tiles that touch, that is nowhere.
void BackingStoreSlide::LetGo() {
  Tile& tile = *held_;
  held_ = nullptr;
  const QRect stood = tile.geometry();
  if (face_ != stood) {
    QCoreApplication::sendPostedEvents(&window_, QEvent::UpdateRequest);
    if (!Scroll(face_, stood)) tile.update();
    const QRegion left = QRegion(face_) - stood - tile.Placement();
    if (!left.isEmpty()) beneath_.update(left);
  }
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

bool BackingStoreSlide::Scroll(const QRect& from, const QRect& to) {
  QBackingStore* store = window_.backingStore();
  if (store == nullptr) return false;
  const QPoint offset = surface_.mapTo(&window_, QPoint(0, 0));
  return store->scroll(QRegion(from.translated(offset)), to.x() - from.x(), to.y() - from.y());
}

}  // namespace tilvero
