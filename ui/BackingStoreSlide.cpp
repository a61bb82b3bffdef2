#include "BackingStoreSlide.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QVarLengthArray>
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
    case QEvent::Paint:
      // The toolkit paints a widget over the tile's way when its look
      // changes (hovered, pressed, focused): the look laid over the face
      // is made again at the next frame.
      if (!renderingLook_) ForgetLook(watched);
      break;
    case QEvent::WinIdChange:
      if (watched == &window_ && window_.windowHandle() != nullptr) WatchNativeWindow();
      break;
    default:
      break;
  }
  return false;
}

void BackingStoreSlide::ForgetLook(const QObject* widget) {
  for (Obstacle& obstacle : obstacles_) {
    if (obstacle.widget == widget) obstacle.look = QImage();
  }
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
  if (to.size() != face_.size() || MeetsBelow(face_ | to)) return false;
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
// up: the strip the tile leaves, where the face comes out from beyond the
// root window onto it, and where it passes under a button.
void BackingStoreSlide::DrawOnScreen(const QRect& from, QPoint offset) {
  const QRect root = onScreen_->RootInWindow().translated(-offset);
  const QPoint by = face_.topLeft() - from.topLeft();
  const QRect way = from | face_;
  QRegion copied = QRegion(from & root).translated(by);
  // A slide goes along one axis: the strip is one rectangle.
  QVarLengthArray<QRect, 4> painted{((QRegion(way) - copied) & root).boundingRect()};
  for (const QRect& zone : UnderCovers(way, by)) {
    copied -= zone;
    painted.push_back(zone & root);
  }
  size_t count = 0;
  for (const QRect& part : painted) {
    if (part.isEmpty()) continue;
    if (count == pieces_.size()) pieces_.emplace_back();
    ScreenPiece& piece = pieces_[count++];
    if (piece.image.size() != part.size()) piece.image = QImage(part.size(), QImage::Format_RGB32);
    piece.at = part.topLeft() + offset;
    QPainter painter(&piece.image);
    painter.translate(-part.topLeft());
    PaintWay(painter, QRegion(part));
  }
  pieces_.resize(count);
  onScreen_->Draw(copied.translated(offset), by, pieces_);
}

void BackingStoreSlide::DrawInStore(const QRect& from, QPoint offset) {
  QBackingStore& store = *window_.backingStore();
  QRegion painted = QRegion(from) - face_;
  for (const QRect& zone : UnderCovers(from | face_, face_.topLeft() - from.topLeft())) painted += zone;
  PaintInStore(store, painted, offset);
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
  const QRegion way(storeFace_ | face_);
  storeFace_ = face_;
  PaintInStore(*store, way, SurfaceOffset());
}

void BackingStoreSlide::PaintInStore(QBackingStore& store, const QRegion& region, QPoint offset) {
  const QRegion inWindow = region.translated(offset);
  store.beginPaint(inWindow);
  {
    QPainter painter(store.paintDevice());
    painter.setClipRegion(inWindow);
    painter.translate(offset);
    PaintWay(painter, region);
  }
  store.endPaint();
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

// What else the surface shows, a button or another tile, in the order the
// toolkit stacks them. Tiles of the rows the grid leaves out lie beyond the
// surface and are never in the way. Nothing but the held tile moves while
// it slides.
void BackingStoreSlide::NoteObstacles() {
  obstacles_.clear();
  bool above = false;
  for (QObject* child : surface_.children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget == held_) above = true;
    if (widget != nullptr && widget != held_ && widget != &beneath_ && widget->isVisible() &&
        widget->geometry().intersects(surface_.rect())) {
      obstacles_.push_back({widget, widget->geometry(), above, {}});
    }
  }
}

// A widget beneath the tile on its way would have to be painted between the
// surface and the face: the toolkit moves the tile instead.
bool BackingStoreSlide::MeetsBelow(const QRect& way) const {
  for (const Obstacle& obstacle : obstacles_) {
    if (!obstacle.above && obstacle.place.intersects(way)) return true;
  }
  return false;
}

// The buttons lie over the top-left cell. Where one lies on the way, the
// face's pixels under it and the pixels it moves to are not the face's:
// a frame paints all of where the button stands and where the face beneath
// it goes (a zone) instead of moving pixels there. Zones that meet are one.
std::vector<QRect> BackingStoreSlide::UnderCovers(const QRect& way, QPoint by) const {
  std::vector<QRect> zones;
  for (const Obstacle& obstacle : obstacles_) {
    if (!obstacle.above || !obstacle.place.intersects(way)) continue;
    QRect zone = (obstacle.place | obstacle.place.translated(by)) & way;
    for (auto met = zones.begin(); met != zones.end();) {
      if (met->intersects(zone)) {
        zone |= *met;
        zones.erase(met);
        met = zones.begin();
      } else {
        ++met;
      }
    }
    zones.push_back(zone);
  }
  return zones;
}

// The surface, and over it the widgets above the held tile where they lie
// in `region`, as the toolkit stacks them.
void BackingStoreSlide::PaintWay(QPainter& painter, const QRegion& region) {
  paintSurface_(painter, region);
  for (Obstacle& obstacle : obstacles_) {
    if (!obstacle.above || !region.intersects(obstacle.place)) continue;
    if (obstacle.look.isNull()) obstacle.look = LookOf(*obstacle.widget);
    painter.drawImage(obstacle.place.topLeft(), obstacle.look);
  }
}

// A button's pixels on a clear ground, to be laid over what lies beneath it
// frame after frame: painting it afresh (its text above all) costs more than
// all the rest of the frame. Where the button is opaque, what lies beneath
// does not show; at its rounded edges the toolkit lays its panel over what
// lies beneath in one step, and so does this.
QImage BackingStoreSlide::LookOf(QWidget& widget) {
  const qreal ratio = widget.devicePixelRatioF();
  QImage look((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  look.setDevicePixelRatio(ratio);
  look.fill(Qt::transparent);
  widget.installEventFilter(this);  // sees the toolkit paint it again
  QPainter painter(&look);
  renderingLook_ = true;
  widget.render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
  renderingLook_ = false;
  return look;
}

QPoint BackingStoreSlide::SurfaceOffset() const { return surface_.mapTo(&window_, QPoint(0, 0)); }

bool BackingStoreSlide::Scroll(const QRect& from, const QRect& to, QPoint offset) {
  QBackingStore* store = window_.backingStore();
  if (store == nullptr) return false;
  return store->scroll(QRegion(from.translated(offset)), to.x() - from.x(), to.y() - from.y());
}

}  // namespace tilvero
