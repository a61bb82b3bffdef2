#pragma once
// One tile: a child window with a sunken 3-D border that shows a block of
// the screen's picture inside it. Tiles share the one picture and remember
// only which block of it they show. A press and a release of the left
// button on the same tile is a click; the second press of a double click
// is no click.

#include <windows.h>

#include <cstdint>
#include <functional>

#include "GdiObjects.h"
#include "PixelRect.h"
#include "TwipScale.h"

namespace tilvero::windows {

class TileWindow {
 public:
  using ClickHandler = std::function<void(int16_t index)>;

  // Registers the tiles' window class; once, before the first tile.
  static void Register(HINSTANCE instance);

  TileWindow(HWND parent, int16_t index, const TwipScale& scale, ClickHandler onClick);
  TileWindow(const TileWindow&) = delete;
  TileWindow& operator=(const TileWindow&) = delete;

  HWND Handle() const { return hwnd_; }

  // Position and size in twips, as the puzzle sees them.
  float Left() const { return left_; }
  float Top() const { return top_; }
  void SetLeft(float twips);
  void SetTop(float twips);
  void SetWidth(float twips);
  void SetHeight(float twips);
  // Where the tile lies on the window, border included.
  PixelRect Pixels() const { return pixels_; }

  // The tile shows `block` of `picture` (screen pixels) from the top-left of
  // its inside, cut at its inner edges; what lies outside the picture shows
  // the tile's background colour.
  void ShowBlock(const DibPicture& picture, const PixelRect& block);

  static constexpr int kBorder = 2;  // the sunken border's width in pixels

 private:
  template <class Object>
  friend LRESULT CALLBACK RouteToObject(HWND, UINT, WPARAM, LPARAM);
  void Attach(HWND hwnd) { hwnd_ = hwnd; }
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Place();
  void Paint();

  HWND hwnd_ = nullptr;
  int16_t index_;
  const TwipScale& scale_;
  ClickHandler onClick_;
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  PixelRect pixels_;
  const DibPicture* picture_ = nullptr;
  PixelRect block_;
  bool pressed_ = false;
};

}  // namespace tilvero::windows
