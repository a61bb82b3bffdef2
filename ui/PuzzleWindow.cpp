#include "PuzzleWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>

#include "Captions.h"
#include "FatalError.h"
#include "QtPixels.h"
#include "WindowLayout.h"
#include "StartupTrace.h"
#include "TilePositions.h"

namespace tilvero {

namespace {

// `part` of the surface: the picture where it reaches, one image pixel to
// one device pixel at `ratio`, and `colour` beyond it (right of it, and
// below it). Plain rectangles only: a slide frame builds no region. The
// picture is in the window's own format and lands unscaled on device
// pixels, which the toolkit copies line by line.
void PaintBackground(QPainter& painter, const QRect& part, const QImage& picture, qreal ratio, const QColor& colour) {
  const QRect pictureArea(QPoint(0, 0), (QSizeF(picture.size()) / ratio).toSize());
  const QRect inside = part & pictureArea;
  if (!inside.isEmpty()) {
    painter.drawImage(QRectF(inside), picture,
                      QRectF(inside.x() * ratio, inside.y() * ratio, inside.width() * ratio, inside.height() * ratio));
  }
  const QRect right = part & QRect(QPoint(pictureArea.right() + 1, part.top()), part.bottomRight());
  const QRect below =
      part & QRect(QPoint(part.left(), pictureArea.bottom() + 1), QPoint(pictureArea.right(), part.bottom()));
  if (!right.isEmpty()) painter.fillRect(right, colour);
  if (!below.isEmpty()) painter.fillRect(below, colour);
}

QFont DefinedFont(double points, bool bold) {
  QFont font(layout::kFontFamily);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

struct ArrowKey {
  Qt::Key key;
  PushDirection push;
};

constexpr ArrowKey kArrowKeys[] = {
    {Qt::Key_Left, PushDirection::Left},
    {Qt::Key_Right, PushDirection::Right},
    {Qt::Key_Up, PushDirection::Up},
    {Qt::Key_Down, PushDirection::Down},
};

}  // namespace

// What lies beneath the tiles and buttons (the background picture, the
// frame and the label), painted by a widget of its own below all of them.
// As the surface's first child it covers the surface whole, so that the
// toolkit's sum of what the surface's children cover, which it works out
// afresh after every move of a tile, is this one rectangle and not the
// union of every tile's.
class PuzzleWindow::Backdrop final : public QWidget {
 public:
  Backdrop(PuzzleWindow& window, QWidget& surface) : QWidget(&surface), window_(window) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);  // a click on it is the surface's
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // Painted first of all, the tiles and buttons over it.
    window_.MarkFirstPaint();
    QPainter painter(this);
    window_.PaintSurface(painter, event->region());
  }

 private:
  PuzzleWindow& window_;
};

PuzzleWindow::PuzzleWindow(Puzzle& puzzle, const TwipScale& scale, const QRect& screen, double framesPerSecond,
                           Placement placement, BackgroundDecoder decodeBackground)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      puzzle_(puzzle),
      scale_(scale),
      screen_(screen),
      placement_(placement),
      background_(decodeBackground),
      fonts_(layout::kFontFamily) {
  setWindowTitle(captions::kTitle);
  // The surface covers the whole window.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFont(DefinedFont(layout::kDefaultFontPoints, false));
  surface_ = new QWidget(this);
  surface_->setAttribute(Qt::WA_OpaquePaintEvent);
  backdrop_ = new Backdrop(*this, *surface_);
  if (placement_ == Placement::FullScreen) {
    surface_->move(scale_.PixelsX(-layout::kOverhang), scale_.PixelsY(-layout::kOverhang));
  }
  SetWidth(layout::kDesignedWidth);
  SetHeight(layout::kDesignedHeight);
  slide_ = std::make_unique<BackingStoreSlide>(
      *this, *surface_, *backdrop_,
      [this](QPainter& painter, const QRegion& region) { PaintSurface(painter, region); });

  // Controls are created in keyboard focus order: the exit button, tiles 0..47,
  // the shuffle button, tiles 48..63.
  exitButton_ = new QPushButton(QString::fromUtf8(captions::kExit), surface_);
  exitButton_->setFont(DefinedFont(layout::kExitFontPoints, true));
  exitButton_->setGeometry(ToQRect(scale_.Pixels(layout::kExitButton)));
  connect(exitButton_, &QPushButton::clicked, this, [this] { Exit(); });
  for (int k = 0; k < kTileCount; ++k) {
    if (k == layout::kFirstTileAfterShuffleButton) {
      shuffleButton_ = new QPushButton(QString::fromUtf8(captions::kShuffle), surface_);
      shuffleButton_->setGeometry(ToQRect(scale_.Pixels(layout::kShuffleButton)));
      connect(shuffleButton_, &QPushButton::clicked, this, [this] { Run([this] { puzzle_.ToggleShuffle(); }); });
    }
    auto* tile = new Tile(static_cast<int16_t>(k), scale_, surface_);
    const layout::TwipRect defined = layout::DesignedTile(k);
    tile->SetWidth(defined.width);
    tile->SetHeight(defined.height);
    tile->SetLeft(defined.left);
    tile->SetTop(defined.top);
    connect(tile, &Tile::Click, this, [this](int16_t index) { Run([this, index] { puzzle_.ClickTile(index); }); });
    tiles_[static_cast<size_t>(k)] = tile;
  }

  // Stacking, from the top: the shuffle button, the exit button, tile 0, ... tile 63.
  for (int k = kTileCount - 1; k >= 0; --k) tiles_[static_cast<size_t>(k)]->raise();
  exitButton_->raise();
  shuffleButton_->raise();
  exitButton_->setFocus();
  CoverEveryTile();

  // Escape clicks the exit button wherever the focus is.
  auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(cancel, &QShortcut::activated, exitButton_, &QPushButton::click);
  // The arrow keys push a tile into the hole wherever the focus is. As
  // shortcuts of the window they come before the focused control, which
  // never sees them; Tab, Space and every other key still reach it.
  for (const ArrowKey& arrow : kArrowKeys) {
    auto* shortcut = new QShortcut(QKeySequence(arrow.key), this);
    connect(shortcut, &QShortcut::activated, this,
            [this, push = arrow.push] { Run([this, push] { puzzle_.PushTile(push); }); });
  }

  pacer_ = std::make_unique<FramePacer>(
      framesPerSecond, [this] { return puzzle_.TickHasWork(); }, [this] { Run([this] { puzzle_.FrameTick(); }); });
}

PuzzleWindow::~PuzzleWindow() = default;

// Every event reaches the puzzle through here. A run-time error is shown to
// the user and ends the program with a non-zero status; after the end,
// nothing more runs.
//
// The message runs an event loop of its own, and an event loop started
// after the application was told to exit returns at once: the window goes
// first, the message is read, and only then is the application told to
// exit.
template <class Handler>
void PuzzleWindow::Run(Handler&& handler) {
  if (ended_) return;
  try {
    handler();
  } catch (const std::exception& error) {
    Finish();
    ReportFatalError(QString::fromUtf8(error.what()));
    QCoreApplication::exit(1);
    return;
  }
  const bool tileSlides = puzzle_.Sliding && puzzle_.MovingTile > 0 && puzzle_.MovingTile < kTileCount;
  slide_->Follow(tileSlides ? &TileAt(static_cast<int16_t>(puzzle_.MovingTile)) : nullptr);
  pacer_->Wake();
}

// The backdrop reaches as far as the tiles, those of the rows the grid
// leaves out (laid out below the screen) among them, so that it contains
// every one: the toolkit's sum of what the surface's children cover is then
// the backdrop's rectangle alone. Only its part on the surface is painted.
// Before the tiles are made, it covers the surface alone.
void PuzzleWindow::CoverEveryTile() {
  QSize reach = surface_->size();
  for (const Tile* tile : tiles_) {
    if (tile != nullptr) reach = reach.expandedTo(QSize(tile->geometry().right() + 1, tile->geometry().bottom() + 1));
  }
  backdrop_->resize(reach);
}

// The label, its text laid out once: a slide through the top-left cell
// paints parts of it on every frame, and laying the text out costs more
// than all the pixels of the frame.
const QImage& PuzzleWindow::LabelPicture(QSize size, qreal ratio) {
  if (label_.isNull() || label_.devicePixelRatio() != ratio) {
    label_ = QImage((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    label_.setDevicePixelRatio(ratio);
    label_.fill(QColor::fromRgb(layout::kHintBackRgb));
    QPainter painter(&label_);
    painter.setPen(QColor::fromRgb(layout::kHintTextRgb));
    painter.setFont(DefinedFont(layout::kHintFontPoints, true));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     QString::fromUtf8(captions::kHint));
  }
  return label_;
}

void PuzzleWindow::MarkFirstPaint() {
  if (!painted_) {
    painted_ = true;
    MarkStartup(StartupMark::FirstPaint);
  }
}

void PuzzleWindow::Finish() {
  ended_ = true;
  pacer_->Stop();
  hide();
}

void PuzzleWindow::Exit() {
  if (ended_) return;
  Finish();
  QCoreApplication::exit(0);
}

void PuzzleWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  Exit();
}

// Escape that reaches the window as a key rather than as its shortcut ends
// the program all the same. On Wayland a window may have the keyboard a
// moment before the toolkit counts it as active, and in that moment no
// shortcut of the window is matched: the key comes to the focused control,
// which passes it on to here.
void PuzzleWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    exitButton_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PuzzleWindow::SetWidth(float twips) {
  width_ = twips;
  surface_->resize(scale_.PixelsX(twips), surface_->height());
  CoverEveryTile();
  if (placement_ == Placement::Overhang) resize(surface_->size());
}

void PuzzleWindow::SetHeight(float twips) {
  height_ = twips;
  surface_->resize(surface_->width(), scale_.PixelsY(twips));
  CoverEveryTile();
  if (placement_ == Placement::Overhang) resize(surface_->size());
}

Tile& PuzzleWindow::TileAt(int16_t index) const { return *tiles_[static_cast<size_t>(TileIndex(index))]; }

void PuzzleWindow::SetTileWidth(int16_t index, float twips) { TileAt(index).SetWidth(twips); }
void PuzzleWindow::SetTileHeight(int16_t index, float twips) { TileAt(index).SetHeight(twips); }
void PuzzleWindow::SetTileLeft(int16_t index, float twips) { TileAt(index).SetLeft(twips); }
void PuzzleWindow::SetTileTop(int16_t index, float twips) { TileAt(index).SetTop(twips); }
void PuzzleWindow::SetTileVisible(int16_t index, bool visible) { TileAt(index).setVisible(visible); }
float PuzzleWindow::Left(int16_t index) const { return TileAt(index).Left(); }
float PuzzleWindow::Top(int16_t index) const { return TileAt(index).Top(); }
void PuzzleWindow::SetLeft(int16_t index, float twips) { TileAt(index).SetLeft(twips); }
void PuzzleWindow::SetTop(int16_t index, float twips) { TileAt(index).SetTop(twips); }

PixelRect PuzzleWindow::TilePixels(int16_t index) const { return ToPixelRect(TileAt(index).geometry()); }

void PuzzleWindow::ShowScreenBlock(int16_t index, PixelRect block) {
  Tile& tile = TileAt(index);
  if (screenPicture_.isNull() || block.Empty()) return;
  tile.DrawScreenBlock(screenPicture_, ToQRect(block));
}

void PuzzleWindow::SetShuffleCaption(std::string_view utf8) {
  shuffleButton_->setText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// Shown centred on the screen by the size it has now: a window larger than
// the screen overhangs every edge by half the difference.
//
// Full screen, the window is the screen and the surface inside it already
// lies where the overhang would have put it.
void PuzzleWindow::Show() {
  CoverEveryTile();
  if (placement_ == Placement::FullScreen) {
    setGeometry(screen_);
    showFullScreen();
    raise();
    activateWindow();
    return;
  }
  const double screenWidth = screen_.width() * static_cast<double>(scale_.TwipsPerPixelX());
  const double screenHeight = screen_.height() * static_cast<double>(scale_.TwipsPerPixelY());
  move(screen_.x() + scale_.PixelsX((screenWidth - width_) / 2),
       screen_.y() + scale_.PixelsY((screenHeight - height_) / 2));
  show();
  raise();
  activateWindow();
}

// From the back: the background colour, the picture at (0, 0) one image
// pixel to one device pixel, the frame, the label, and the face of a tile
// held for its slide where the slide has got to.
void PuzzleWindow::PaintSurface(QPainter& painter, const QRegion& region) {
  const QPalette& pal = palette();
  const QImage& picture = background_.Image();
  const qreal ratio = surface_->devicePixelRatioF();
  const QColor colour = pal.color(QPalette::Button);
  for (const QRect& part : region) PaintBackground(painter, part, picture, ratio, colour);

  // The frame and the label only where they are to be painted: a slide
  // frame repaints a strip, mostly far from both.
  const QRect frame = ToQRect(scale_.Pixels(layout::kButtonFrame));
  if (region.intersects(frame)) {
    painter.setPen(QPen(pal.color(QPalette::WindowText), 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
  }

  const QRect label = ToQRect(scale_.Pixels(layout::kHint));
  if (region.intersects(label)) painter.drawImage(label.topLeft(), LabelPicture(label.size(), ratio));

  const Tile* held = slide_->Held();
  if (held != nullptr && region.intersects(slide_->Face())) {
    painter.save();
    painter.setClipRegion(region & slide_->Face(), Qt::IntersectClip);
    painter.translate(slide_->Face().topLeft());
    held->PaintFace(painter);
    painter.restore();
  }
}

}  // namespace tilvero
