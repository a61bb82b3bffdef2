#include "Tile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <qdrawutil.h>

#include "BlockPixels.h"
#include "QtPixels.h"

namespace tilvero {

Tile::Tile(int16_t index, const TwipScale& scale, QWidget* parent) : QWidget(parent), index_(index), scale_(scale) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Tile::SetLeft(float twips) {
  left_ = twips;
  Place();
}
void Tile::SetTop(float twips) {
  top_ = twips;
  Place();
}
void Tile::SetWidth(float twips) {
  width_ = twips;
  Place();
}
void Tile::SetHeight(float twips) {
  height_ = twips;
  Place();
}

QRect Tile::Placement() const { return ToQRect(scale_.TilePixels(left_, top_, width_, height_)); }

void Tile::HoldPlace() {
  held_ = true;
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Opaque again before it moves: the toolkit moves only an opaque widget's
// pixels instead of painting it afresh.
void Tile::LetGo() {
  held_ = false;
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  Place();
}

void Tile::Place() {
  if (held_) return;
  const QRect pixels = Placement();
  // A slide writes both coordinates every frame, and one of them changes:
  // the other write moves nothing, and the toolkit would still count the
  // window's layers anew for it.
  if (pixels == geometry()) return;
  if (pixels.size() == size()) {
    move(pixels.topLeft());  // a slide step: Qt repaints only the old and new rectangles
  } else {
    setGeometry(pixels);
  }
}

void Tile::DrawScreenBlock(const QPixmap& screen, const QRect& source) {
  screen_ = screen;
  source_ = source;
  update();
}

void Tile::paintEvent(QPaintEvent*) {
  if (held_) return;
  QPainter painter(this);
  PaintFace(painter);
}

void Tile::PaintFace(QPainter& painter) const {
  const QPalette& pal = palette();
  const QRect face(QPoint(0, 0), size());
  qDrawWinPanel(&painter, face, pal, /*sunken=*/true);
  const QRect inner = face.adjusted(kBorder, kBorder, -kBorder, -kBorder);
  if (inner.isEmpty()) return;

  // The block is in screen pixels; the image holds device pixels. Only the
  // part that lies inside the image is drawn, one image pixel per device
  // pixel; the rest of the inner area shows the background colour. Each
  // pixel is painted once: the moving tile repaints on every frame.
  const QColor background = pal.color(QPalette::Button);
  if (screen_.isNull()) {
    painter.fillRect(inner, background);
    return;
  }
  const qreal ratio = screen_.devicePixelRatio();
  const QTransform toDevice = painter.deviceTransform();
  if (toDevice.type() <= QTransform::TxScale && qFuzzyCompare(toDevice.m11(), ratio) &&
      qFuzzyCompare(toDevice.m22(), ratio)) {
    // Drawn at the image's own ratio: counted in whole device pixels, so
    // that the toolkit copies the image as it is and rounds no edge.
    const BlockPixels placed = PlaceBlock(ratio, DevicePoint{toDevice.dx(), toDevice.dy()}, ToPixelRect(inner),
                                          ToPixelRect(source_), ToPixelSize(screen_.size()));
    painter.setWorldTransform(toDevice.inverted(), /*combine=*/true);
    QRegion uncovered(ToQRect(placed.inside));
    if (!placed.target.Empty()) {
      const QRect target = ToQRect(placed.target);
      painter.drawPixmap(QRectF(target), screen_, QRectF(ToQRect(placed.source)));
      uncovered -= target;
    }
    for (const QRect& part : uncovered) painter.fillRect(part, background);
    return;
  }

  // Drawn at a ratio other than the image's, as where the toolkit draws a
  // fractional scale at the next whole one: the image is scaled to it.
  QRegion uncovered(inner);
  const QRect block(source_.topLeft(), source_.size().boundedTo(inner.size()));
  const QRectF deviceBlock(block.x() * ratio, block.y() * ratio, block.width() * ratio, block.height() * ratio);
  const QRectF available = deviceBlock.intersected(QRectF(screen_.rect()));
  if (!available.isEmpty()) {
    const QPointF offset = (available.topLeft() - deviceBlock.topLeft()) / ratio;
    const QRectF target(inner.topLeft() + offset, available.size() / ratio);
    painter.drawPixmap(target, screen_, available);
    uncovered -= target.toAlignedRect();
  }
  for (const QRect& part : uncovered) painter.fillRect(part, background);
}

// A click is a left press and a release on the same tile. The second press
// of a double click arrives as a double-click event and starts no click.
void Tile::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void Tile::mouseDoubleClickEvent(QMouseEvent* event) {
  pressed_ = false;
  event->accept();
}

void Tile::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click) emit Click(index_);
}

}  // namespace tilvero
