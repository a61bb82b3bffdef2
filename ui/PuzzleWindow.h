#pragma once
// The one window: frameless, a little larger than the screen, covered by 64
// tiles, with the shuffle and exit buttons on top and the background
// picture, frame and label painted on its own surface beneath them.
//
// The window's content lies on a surface of the window's defined size.
// Where the window is placed by us, it overhangs the screen by 50 twips on
// every side and the surface fills it. Where it is shown full screen
// instead (on Wayland, and under an X11 window manager, which would keep
// panels above a plain window), the window is the screen and the surface
// is placed 50 twips up and left in it: either way every pixel lands on
// the same place of the screen.
//
// It is the puzzle's front end: it turns clicks, arrow keys and timer ticks
// into calls of the puzzle's procedures and shows the tile positions those produce.
// It owns no game rule.

#include <QPushButton>
#include <QWidget>
#include <array>
#include <memory>

#include "BackgroundPicture.h"
#include "BackingStoreSlide.h"
#include "FontWarmUp.h"
#include "FramePacer.h"
#include "Puzzle.h"
#include "Tile.h"
#include "WindowSetup.h"
#include "TwipScale.h"

namespace tilvero {

enum class Placement { Overhang, FullScreen };

class PuzzleWindow : public QWidget, public WindowSetup, public TileSurface, public ShuffleSwitch {
  Q_OBJECT

 public:
  // `screen` is the screen the window covers, in pixels; `framesPerSecond`
  // paces the timers.
  // `decodeBackground` reads the surface's picture.
  PuzzleWindow(Puzzle& puzzle, const TwipScale& scale, const QRect& screen, double framesPerSecond,
               Placement placement = Placement::Overhang, BackgroundDecoder decodeBackground = DecodeBackground);
  ~PuzzleWindow() override;

  // Start-up's view of the window.
  void SetWidth(float twips) override;
  void SetHeight(float twips) override;
  void SetTileWidth(int16_t index, float twips) override;
  void SetTileHeight(int16_t index, float twips) override;
  void SetTileLeft(int16_t index, float twips) override;
  void SetTileTop(int16_t index, float twips) override;
  PixelRect TilePixels(int16_t index) const override;
  void ShowScreenBlock(int16_t index, PixelRect block) override;
  void SetTileVisible(int16_t index, bool visible) override;
  void Show() override;
  TileSurface& Tiles() override { return *this; }
  ShuffleSwitch& ShuffleControls() override { return *this; }

  // The puzzle's view of the tiles.
  float Left(int16_t index) const override;
  float Top(int16_t index) const override;
  void SetLeft(int16_t index, float twips) override;
  void SetTop(int16_t index, float twips) override;

  // The shuffle switch's view of its controls: shuffling, the window ticks
  // the shuffle once a frame.
  bool Shuffling() const override { return shuffling_; }
  void SetShuffling(bool on) override { shuffling_ = on; }
  void SetShuffleCaption(std::string_view utf8) override;

  // The exit: the window goes, then the program ends with status 0.
  void Exit();

  // The screen's picture the tiles show their blocks of; given before
  // start-up tells the tiles their blocks.
  void SetScreenPicture(const QPixmap& picture) { screenPicture_ = picture; }

  // Controls, for start-up and tests.
  Tile& TileAt(int16_t index) const;
  BackingStoreSlide& SlideFrames() const { return *slide_; }
  QPushButton& ExitButton() { return *exitButton_; }
  QPushButton& ShuffleButton() { return *shuffleButton_; }
  const FramePacer& Pacer() const { return *pacer_; }
  float TwipWidth() const { return width_; }
  float TwipHeight() const { return height_; }
  // What holds the tiles and buttons, in the window's defined size.
  QWidget& Surface() const { return *surface_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class Backdrop;
  void PaintSurface(QPainter& painter, const QRegion& region);
  void MarkFirstPaint();
  void CoverEveryTile();
  const QImage& LabelPicture(QSize size, qreal ratio);
  template <class Handler>
  void Run(Handler&& handler);
  // Stops the ticks and hides the window for good.
  void Finish();

  Puzzle& puzzle_;
  const TwipScale& scale_;
  QRect screen_;
  Placement placement_;
  QWidget* surface_ = nullptr;
  Backdrop* backdrop_ = nullptr;
  float width_ = 0, height_ = 0;
  QPushButton* shuffleButton_ = nullptr;
  QPushButton* exitButton_ = nullptr;
  std::array<Tile*, kTileCount> tiles_{};
  bool shuffling_ = false;
  std::unique_ptr<FramePacer> pacer_;
  std::unique_ptr<BackingStoreSlide> slide_;
  BackgroundPicture background_;
  QPixmap screenPicture_;
  QImage label_;  // the label as painted, made at its first paint
  FontWarmUp fonts_;
  bool ended_ = false;
  bool painted_ = false;
};

}  // namespace tilvero
