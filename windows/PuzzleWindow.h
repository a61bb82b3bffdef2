#pragma once
// The one window: borderless, 100 twips larger than the primary monitor and
// centred on it, covered by 64 tiles, with the shuffle and exit buttons on
// top, and the background picture, the frame round the buttons and the hint
// painted on its own surface beneath them. The buttons are controls of
// their own; the tiles are drawn on the window's picture (TileBoard), and
// the window finds the tile under a click and keeps a tile's place in the
// keyboard's focus order itself.
//
// It is the puzzle's front end on Windows: it turns clicks, keys and frame
// ticks into calls of the puzzle's procedures and shows the tile positions
// those produce. It owns no game rule.

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "FramePacer.h"
#include "GdiObjects.h"
#include "Puzzle.h"
#include "TileBoard.h"
#include "TwipScale.h"
#include "WindowLayout.h"
#include "WindowSetup.h"

namespace tilvero::windows {

class PuzzleWindow final : public WindowSetup, public TileSurface, public ShuffleSwitch {
 public:
  using PictureSource = std::function<DibPicture()>;

  // `screen` is the monitor the window covers, in device pixels;
  // `framesPerSecond` paces the ticks; `background` gives the surface's
  // picture by the time the window is first shown.
  PuzzleWindow(Puzzle& puzzle, const TwipScale& scale, const PixelRect& screen, double framesPerSecond,
               PictureSource background);
  PuzzleWindow(const PuzzleWindow&) = delete;
  PuzzleWindow& operator=(const PuzzleWindow&) = delete;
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

  // The shuffle switch's view of its controls: while shuffling, the window
  // ticks the shuffle once a frame.
  bool Shuffling() const override { return shuffling_; }
  void SetShuffling(bool on) override { shuffling_ = on; }
  void SetShuffleCaption(std::string_view utf8) override;

  // The screen's picture the tiles show their blocks of; given before
  // start-up tells the tiles their blocks.
  void SetScreenPicture(DibPicture picture) { board_.SetScreenPicture(std::move(picture)); }

  // The exit: the window goes, then the program ends with status 0.
  void Exit();

  // Keys the window acts on wherever the focus is, before the focused
  // control sees them: Escape, the arrow keys, Tab and Shift+Tab. True
  // when the key was one of them.
  bool TakeKey(const MSG& message);

  FramePacer& Pacer() { return *pacer_; }
  HWND Handle() const { return hwnd_; }

 private:
  template <class Object>
  friend LRESULT CALLBACK RouteToObject(HWND, UINT, WPARAM, LPARAM);
  void Attach(HWND hwnd) { hwnd_ = hwnd; }
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Resize();
  PixelSize SizeInPixels() const;
  void Paint();
  void GiveIcon();
  void CreateControls();
  HWND CreateButton(std::string_view caption, const layout::TwipRect& place, HFONT font, int id);
  // Every event reaches the puzzle through here.
  template <class Handler>
  void Run(Handler&& handler);
  // Stops the ticks and hides the window for good.
  void Finish();
  Tile& TileAt(int16_t index);
  const Tile& TileAt(int16_t index) const;
  // Applies `change` to a tile and, once the window is drawn, redraws and
  // shows again the pixels it left and the pixels it took.
  template <class Change>
  void ChangeTile(int16_t index, Change&& change);
  void Invalidate(const PixelRect& area);
  void OnMouse(UINT message, LPARAM lParam);

  // The keyboard's focus: a button, or else a tile, which the window itself
  // holds the focus for.
  struct FocusStop {
    HWND button = nullptr;
    int16_t tile = -1;
  };
  std::optional<size_t> FocusedStop() const;
  bool CanFocus(const FocusStop& stop) const;
  void FocusOn(size_t stop);
  void MoveFocus(bool forward);

  Puzzle& puzzle_;
  const TwipScale& scale_;
  PixelRect screen_;
  PictureSource backgroundSource_;
  HWND hwnd_ = nullptr;
  float width_ = 0, height_ = 0;
  Font defaultFont_, exitFont_;
  HWND shuffleButton_ = nullptr;
  HWND exitButton_ = nullptr;
  TileBoard board_;
  // The controls in keyboard focus order.
  std::array<FocusStop, kTileCount + 2> focusOrder_{};
  int16_t focusedTile_ = -1;
  std::optional<size_t> focusBeforeLeaving_;
  // The tile a press of the left button fell on, until its release.
  std::optional<int16_t> pressedTile_;
  bool shuffling_ = false;
  bool iconGiven_ = false;
  std::unique_ptr<FramePacer> pacer_;
  bool ended_ = false;
};

}  // namespace tilvero::windows
