/*
 * Runs a tile as a child window of its own that places itself, paints its block of a picture and
 * reports clicks. Register comes before the first tile is created. The setters turn twips into a
 * window position through Place, ShowBlock chooses what Paint draws, and Handle turns mouse
 * messages into calls of the click handler.
 */
#include "TileWindow.h"

#include <windowsx.h>

#include "BlockPixels.h"
#include "WindowObject.h"

namespace tilvero::windows {

namespace {
constexpr wchar_t kClassName[] = L"TilveroTile";
}  // namespace

void TileWindow::Register(HINSTANCE instance) {
  WNDCLASSEXW tileClass{};
  tileClass.cbSize = sizeof(tileClass);
  // Double clicks are asked for so that a double click's second press
  // comes as one, and is no second click.
  tileClass.style = CS_DBLCLKS;
  tileClass.lpfnWndProc = RouteToObject<TileWindow>;
  tileClass.hInstance = instance;
  tileClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  tileClass.lpszClassName = kClassName;
  RegisterClassExW(&tileClass);
}

// The window starts with no size and gets its place from the setters. Its creation parameter is
// this object, so the object must stay at the same address while the window exists.
TileWindow::TileWindow(HWND parent, int16_t index, const TwipScale& scale, ClickHandler onClick)
    : index_(index), scale_(scale), onClick_(std::move(onClick)) {
  hwnd_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent, nullptr,
                          reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), this);
}

void TileWindow::SetLeft(float twips) {
  left_ = twips;
  Place();
}
void TileWindow::SetTop(float twips) {
  top_ = twips;
  Place();
}
void TileWindow::SetWidth(float twips) {
  width_ = twips;
  Place();
}
void TileWindow::SetHeight(float twips) {
  height_ = twips;
  Place();
}

void TileWindow::Place() {
  const PixelRect placed = scale_.TilePixels(left_, top_, width_, height_);
  if (placed == pixels_) return;
  // A slide step keeps the size: Windows moves the tile's pixels along and
  // repaints only what the move uncovers.
  const UINT keepSize = placed.Size() == pixels_.Size() ? SWP_NOSIZE : 0;
  pixels_ = placed;
  SetWindowPos(hwnd_, nullptr, placed.x, placed.y, placed.width, placed.height,
               keepSize | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

// Only a pointer to the picture is kept: the caller's picture must outlive its use here. An empty
// picture is stored as null, and Paint then fills the whole inside with the background colour.
void TileWindow::ShowBlock(const DibPicture& picture, const PixelRect& block) {
  picture_ = picture.Empty() ? nullptr : &picture;
  block_ = block;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

LRESULT TileWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_PAINT:
      Paint();
      return 0;
    case WM_LBUTTONDOWN:
      pressed_ = true;
      SetFocus(hwnd_);
      // With the capture, the release arrives here even when the mouse has left the tile.
      SetCapture(hwnd_);
      return 0;
    // A double click comes as down, up, double click, up. Clearing the flag here makes the second
    // release count for nothing, so the handler is called once.
    case WM_LBUTTONDBLCLK:
      pressed_ = false;
      return 0;
    case WM_LBUTTONUP: {
      // Read before ReleaseCapture, which sends WM_CAPTURECHANGED and so clears pressed_ at once.
      const bool wasPressed = pressed_;
      pressed_ = false;
      if (GetCapture() == hwnd_) ReleaseCapture();
      RECT inside;
      GetClientRect(hwnd_, &inside);
      // The coordinates are signed: a release left of or above the tile gives negative values,
      // which PtInRect rejects.
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (wasPressed && PtInRect(&inside, at) && onClick_) onClick_(index_);
      return 0;
    }
    // Another window may take the capture in the middle of a press; the press is then dropped.
    case WM_CAPTURECHANGED:
      pressed_ = false;
      return 0;
    default:
      return DefWindowProcW(hwnd_, message, wParam, lParam);
  }
}

void TileWindow::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd_, &paint);
  RECT whole;
  GetClientRect(hwnd_, &whole);
  DrawEdge(dc, &whole, EDGE_SUNKEN, BF_RECT);
  // A client rectangle starts at (0, 0), so its right and bottom are also its width and height.
  const PixelRect inner{kBorder, kBorder, whole.right - 2 * kBorder, whole.bottom - 2 * kBorder};
  if (!inner.Empty()) {
    // Each pixel is painted once: the picture where the block lies in it,
    // the background colour on the rest.
    if (picture_ != nullptr) {
      const BlockPixels placed = PlaceBlock(1.0, DevicePoint{}, inner, block_, {picture_->Width(), picture_->Height()});
      if (!placed.target.Empty()) {
        BitBlt(dc, placed.target.x, placed.target.y, placed.target.width, placed.target.height, picture_->Surface(),
               placed.source.x, placed.source.y, SRCCOPY);
        // Without this clip the fill below would cover the block.
        ExcludeClipRect(dc, placed.target.x, placed.target.y, placed.target.Right(), placed.target.Bottom());
      }
    }
    const RECT rest{inner.x, inner.y, inner.Right(), inner.Bottom()};
    FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
  }
  EndPaint(hwnd_, &paint);
}

}  // namespace tilvero::windows
