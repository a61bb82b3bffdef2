#pragma once
// One tile of the puzzle: a picture box with a sunken 3-D border that keeps
// the block of the screen drawn into it. Tiles share the one captured
// screen image and remember only which block of it they show, so 64 tiles
// cost no more pixels than the screen itself.

#include <QPixmap>
#include <QRect>
#include <QWidget>

#include "TwipScale.h"

class QPainter;

namespace tilvero {

class Tile : public QWidget {
  Q_OBJECT

 public:
  Tile(int16_t index, const TwipScale& scale, QWidget* parent);

  // Position and size in twips, as the puzzle sees them.
  float Left() const { return left_; }
  float Top() const { return top_; }
  float TwipWidth() const { return width_; }
  float TwipHeight() const { return height_; }
  void SetLeft(float twips);
  void SetTop(float twips);
  void SetWidth(float twips);
  void SetHeight(float twips);

  // Draws a block of the screen image into the tile: `source` in screen
  // pixels lands at the inner area's top-left, cut at its edges. Parts of
  // the block outside the image keep the tile's background colour.
  void DrawScreenBlock(const QPixmap& screen, const QRect& source);
  bool HasPicture() const { return !screen_.isNull(); }

  // Paints the tile's face, its border and its block of the screen, with
  // the face's top-left corner at the painter's origin.
  void PaintFace(QPainter& painter) const;

  // Where the tile's twips place it, in its parent's pixels.
  QRect Placement() const;

  // A slide drawn straight into the window's backing store holds the
  // widget where the slide began: its twips follow the slide, the widget
  // stays, and it paints nothing, so that the surface beneath it (which
  // paints the face where the slide has got to) shows through. Let go, the
  // widget moves to where its twips place it.
  void HoldPlace();
  void LetGo();
  bool Held() const { return held_; }

  static constexpr int kBorder = 2;  // the sunken border's width in pixels

 signals:
  void Click(int16_t index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Place();

  int16_t index_;
  const TwipScale& scale_;
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  QPixmap screen_;  // shared with every other tile
  QRect source_;
  bool pressed_ = false;
  bool held_ = false;
};

}  // namespace tilvero
