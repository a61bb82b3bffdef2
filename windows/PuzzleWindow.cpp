#include "PuzzleWindow.h"

#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "Captions.h"
#include "FatalError.h"
#include "Fonts.h"
#include "ResourceIds.h"
#include "TilePositions.h"
#include "Wide.h"
#include "WinRect.h"
#include "WindowObject.h"

namespace tilvero::windows {

namespace {

constexpr wchar_t kClassName[] = L"TilveroPuzzle";
constexpr int kExitButtonId = 1;
constexpr int kShuffleButtonId = 2;
constexpr UINT_PTR kIconTimer = 1;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

void RegisterWindowClasses(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // Double clicks are asked for so that a double click's second press
    // comes as one, and is no second click on a tile.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = Instance();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    return true;
  }();
  static_cast<void>(registered);
}

// The icon in the size the system asks for. The class carries none: the
// window is given it once its first frame shows (PuzzleWindow::Paint).
HICON ProgramIcon(int widthMetric, int heightMetric) {
  return static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(TILVERO_ICON), IMAGE_ICON,
                                       GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), LR_SHARED));
}

// The smallest rectangle holding both.
PixelRect Bounding(const PixelRect& a, const PixelRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  return {left, top, std::max(a.Right(), b.Right()) - left, std::max(a.Bottom(), b.Bottom()) - top};
}

}  // namespace

PuzzleWindow::PuzzleWindow(Puzzle& puzzle, const TwipScale& scale, const PixelRect& screen, double framesPerSecond,
                           PictureSource background)
    : puzzle_(puzzle), scale_(scale), screen_(screen), backgroundSource_(std::move(background)), board_(scale) {
  RegisterWindowClasses(RouteToObject<PuzzleWindow>);
  // No border and no title bar; the system menu only for the task bar's
  // Close and for Alt+F4.
  hwnd_ = CreateWindowExW(0, kClassName, Wide(captions::kTitle).c_str(),
                          WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0, nullptr, nullptr,
                          Instance(), this);
  if (hwnd_ == nullptr) throw RunTimeError(7, "Out of memory");
  defaultFont_ = DefinedFont(scale_, layout::kDefaultFontPoints, false);
  exitFont_ = DefinedFont(scale_, layout::kExitFontPoints, true);
  SetWidth(layout::kDesignedWidth);
  SetHeight(layout::kDesignedHeight);
  CreateControls();
  pacer_ = std::make_unique<FramePacer>(
      framesPerSecond, [this] { return puzzle_.TickHasWork(); }, [this] { Run([this] { puzzle_.FrameTick(); }); });
}

PuzzleWindow::~PuzzleWindow() {
  pacer_.reset();
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

HWND PuzzleWindow::CreateButton(std::string_view caption, const layout::TwipRect& place, HFONT font, int id) {
  const PixelRect at = scale_.Pixels(place);
  HWND button = CreateWindowExW(
      0, L"BUTTON", Wide(caption).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | BS_PUSHBUTTON, at.x,
      at.y, at.width, at.height, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return button;
}

// The controls in keyboard focus order: the exit button, tiles 0..47, the
// shuffle button, tiles 48..63. The buttons lie over the tiles.
void PuzzleWindow::CreateControls() {
  size_t next = 0;
  exitButton_ = CreateButton(captions::kExit, layout::kExitButton, exitFont_.get(), kExitButtonId);
  focusOrder_[next++] = {exitButton_, -1};
  for (int k = 0; k < kTileCount; ++k) {
    if (k == layout::kFirstTileAfterShuffleButton) {
      shuffleButton_ = CreateButton(captions::kShuffle, layout::kShuffleButton, defaultFont_.get(), kShuffleButtonId);
      focusOrder_[next++] = {shuffleButton_, -1};
    }
    const auto index = static_cast<int16_t>(k);
    const layout::TwipRect defined = layout::DesignedTile(k);
    Tile& tile = board_.At(index);
    tile.SetWidth(defined.width);
    tile.SetHeight(defined.height);
    tile.SetLeft(defined.left);
    tile.SetTop(defined.top);
    focusOrder_[next++] = {nullptr, index};
  }
  SetWindowPos(shuffleButton_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

LRESULT PuzzleWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_PAINT:
      Paint();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
      OnMouse(message, lParam);
      return 0;
    case WM_TIMER:
      if (wParam == kIconTimer) GiveIcon();
      return 0;
    case WM_CAPTURECHANGED:
      pressedTile_.reset();
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kExitButtonId) Exit();
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kShuffleButtonId) Run([this] { puzzle_.ToggleShuffle(); });
      return 0;
    case WM_ACTIVATE:
      // The focus comes back to the control that had it when the player
      // returns to the window.
      if (LOWORD(wParam) == WA_INACTIVE) {
        focusBeforeLeaving_ = FocusedStop();
      } else {
        const size_t stop = focusBeforeLeaving_.value_or(0);
        FocusOn(CanFocus(focusOrder_[stop]) ? stop : 0);
      }
      return 0;
    case WM_CLOSE:
      Exit();
      return 0;
    default:
      return DefWindowProcW(hwnd_, message, wParam, lParam);
  }
}

template <class Handler>
void PuzzleWindow::Run(Handler&& handler) {
  if (ended_) return;
  try {
    handler();
  } catch (const std::exception& error) {
    // The window goes first, the message is read, then the program ends.
    Finish();
    ReportFatalError(error.what());
    PostQuitMessage(1);
    return;
  }
  pacer_->Wake();
}

void PuzzleWindow::Finish() {
  ended_ = true;
  pacer_->Stop();
  ShowWindow(hwnd_, SW_HIDE);
}

void PuzzleWindow::Exit() {
  if (ended_) return;
  Finish();
  PostQuitMessage(0);
}

bool PuzzleWindow::TakeKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd))) return false;
  switch (message.wParam) {
    case VK_ESCAPE:
      Exit();
      return true;
    case VK_TAB:
      MoveFocus(GetKeyState(VK_SHIFT) >= 0);
      return true;
    case VK_LEFT:
      Run([this] { puzzle_.PushTile(PushDirection::Left); });
      return true;
    case VK_RIGHT:
      Run([this] { puzzle_.PushTile(PushDirection::Right); });
      return true;
    case VK_UP:
      Run([this] { puzzle_.PushTile(PushDirection::Up); });
      return true;
    case VK_DOWN:
      Run([this] { puzzle_.PushTile(PushDirection::Down); });
      return true;
    default:
      return false;
  }
}

// A press and a release of the left button on the same tile is a click;
// the second press of a double click is no click. A press gives the tile
// the focus.
void PuzzleWindow::OnMouse(UINT message, LPARAM lParam) {
  const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const std::optional<int16_t> tile = board_.TileAt(at);
  switch (message) {
    case WM_LBUTTONDOWN:
      pressedTile_ = tile;
      if (tile) {
        focusedTile_ = *tile;
        SetFocus(hwnd_);
        SetCapture(hwnd_);
      }
      return;
    case WM_LBUTTONDBLCLK:
      pressedTile_.reset();
      return;
    default: {
      const std::optional<int16_t> pressed = std::exchange(pressedTile_, std::nullopt);
      if (GetCapture() == hwnd_) ReleaseCapture();
      if (pressed && pressed == tile) Run([this, clicked = *pressed] { puzzle_.ClickTile(clicked); });
    }
  }
}

std::optional<size_t> PuzzleWindow::FocusedStop() const {
  HWND focused = GetFocus();
  for (size_t k = 0; k < focusOrder_.size(); ++k) {
    const FocusStop& stop = focusOrder_[k];
    if (stop.button != nullptr ? stop.button == focused : focused == hwnd_ && stop.tile == focusedTile_) return k;
  }
  return std::nullopt;
}

bool PuzzleWindow::CanFocus(const FocusStop& stop) const {
  return stop.button != nullptr ? IsWindowVisible(stop.button) != FALSE : board_.At(stop.tile).Visible();
}

void PuzzleWindow::FocusOn(size_t stop) {
  const FocusStop& to = focusOrder_[stop];
  if (to.button == nullptr) focusedTile_ = to.tile;
  SetFocus(to.button != nullptr ? to.button : hwnd_);
}

// To the next or previous control in focus order that is shown, round
// from the last to the first.
void PuzzleWindow::MoveFocus(bool forward) {
  const auto count = static_cast<int>(focusOrder_.size());
  const std::optional<size_t> focused = FocusedStop();
  const int at = focused ? static_cast<int>(*focused) : (forward ? count - 1 : 0);
  for (int step = 1; step <= count; ++step) {
    const auto next = static_cast<size_t>(((forward ? at + step : at - step) % count + count) % count);
    if (CanFocus(focusOrder_[next])) {
      FocusOn(next);
      return;
    }
  }
}

void PuzzleWindow::SetWidth(float twips) {
  width_ = twips;
  Resize();
}

void PuzzleWindow::SetHeight(float twips) {
  height_ = twips;
  Resize();
}

// The size takes effect when the window is shown, placed and sized at once.
void PuzzleWindow::Resize() {
  if (!board_.Drawn()) return;
  SetWindowPos(hwnd_, nullptr, 0, 0, SizeInPixels().width, SizeInPixels().height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  board_.DrawWhole(SizeInPixels());
  InvalidateRect(hwnd_, nullptr, FALSE);
}

PixelSize PuzzleWindow::SizeInPixels() const { return {scale_.PixelsX(width_), scale_.PixelsY(height_)}; }

Tile& PuzzleWindow::TileAt(int16_t index) { return board_.At(TileIndex(index)); }
const Tile& PuzzleWindow::TileAt(int16_t index) const { return board_.At(TileIndex(index)); }

template <class Change>
void PuzzleWindow::ChangeTile(int16_t index, Change&& change) {
  Tile& tile = TileAt(index);
  const PixelRect before = tile.Visible() ? tile.Pixels() : PixelRect{};
  if (!change(tile) || !board_.Drawn()) return;
  const PixelRect after = tile.Visible() ? tile.Pixels() : PixelRect{};
  // A slide step's two places overlap: redrawn as one.
  if (!before.Intersected(after).Empty()) {
    Invalidate(Bounding(before, after));
  } else {
    Invalidate(before);
    Invalidate(after);
  }
}

void PuzzleWindow::Invalidate(const PixelRect& area) {
  if (area.Empty()) return;
  board_.Redraw(area);
  const RECT rect = ToRect(area);
  InvalidateRect(hwnd_, &rect, FALSE);
}

void PuzzleWindow::SetTileWidth(int16_t index, float twips) {
  ChangeTile(index, [twips](Tile& tile) { return tile.SetWidth(twips); });
}
void PuzzleWindow::SetTileHeight(int16_t index, float twips) {
  ChangeTile(index, [twips](Tile& tile) { return tile.SetHeight(twips); });
}
void PuzzleWindow::SetTileLeft(int16_t index, float twips) { SetLeft(index, twips); }
void PuzzleWindow::SetTileTop(int16_t index, float twips) { SetTop(index, twips); }
void PuzzleWindow::SetTileVisible(int16_t index, bool visible) {
  Tile& tile = TileAt(index);
  if (tile.Visible() == visible) return;
  tile.SetVisible(visible);
  if (board_.Drawn()) Invalidate(tile.Pixels());
}
float PuzzleWindow::Left(int16_t index) const { return TileAt(index).Left(); }
float PuzzleWindow::Top(int16_t index) const { return TileAt(index).Top(); }
void PuzzleWindow::SetLeft(int16_t index, float twips) {
  ChangeTile(index, [twips](Tile& tile) { return tile.SetLeft(twips); });
}
void PuzzleWindow::SetTop(int16_t index, float twips) {
  ChangeTile(index, [twips](Tile& tile) { return tile.SetTop(twips); });
}

PixelRect PuzzleWindow::TilePixels(int16_t index) const { return TileAt(index).Pixels(); }

void PuzzleWindow::ShowScreenBlock(int16_t index, PixelRect block) {
  if (block.Empty()) return;
  Tile& tile = TileAt(index);
  tile.ShowBlock(block);
  if (board_.Drawn() && tile.Visible()) Invalidate(tile.Pixels());
}

void PuzzleWindow::SetShuffleCaption(std::string_view utf8) { SetWindowTextW(shuffleButton_, Wide(utf8).c_str()); }

// Shown centred on the screen by the size it has now: a window larger than
// the screen overhangs every edge by half the difference.
void PuzzleWindow::Show() {
  if (backgroundSource_) {
    board_.Surface().SetBackground(backgroundSource_());
    backgroundSource_ = nullptr;
  }
  const PixelSize size = SizeInPixels();
  board_.DrawWhole(size);
  const double screenWidth = screen_.width * static_cast<double>(scale_.TwipsPerPixelX());
  const double screenHeight = screen_.height * static_cast<double>(scale_.TwipsPerPixelY());
  const int left = screen_.x + scale_.PixelsX((screenWidth - width_) / 2);
  const int top = screen_.y + scale_.PixelsY((screenHeight - height_) / 2);
  // The overhang lies beyond the monitor's edges: where another monitor
  // lies beside it, that one shows none of the window. With one monitor
  // nothing lies there to cover.
  if (GetSystemMetrics(SM_CMONITORS) > 1) {
    SetWindowRgn(
        hwnd_, CreateRectRgn(screen_.x - left, screen_.y - top, screen_.Right() - left, screen_.Bottom() - top), FALSE);
  }
  // Placed, sized and shown in one step: one change for the system to make.
  SetWindowPos(hwnd_, HWND_TOP, left, top, size.width, size.height, SWP_SHOWWINDOW);
  SetForegroundWindow(hwnd_);
  FocusOn(0);
}

void PuzzleWindow::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd_, &paint);
  board_.CopyTo(dc, paint.rcPaint);
  EndPaint(hwnd_, &paint);
  // The icon, for the task bar and the task switcher, comes once the first
  // frame is on the screen: nothing in the window shows it.
  if (!iconGiven_) {
    iconGiven_ = true;
    SetTimer(hwnd_, kIconTimer, USER_TIMER_MINIMUM, nullptr);
  }
}

void PuzzleWindow::GiveIcon() {
  KillTimer(hwnd_, kIconTimer);
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon(SM_CXICON, SM_CYICON)));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ProgramIcon(SM_CXSMICON, SM_CYSMICON)));
}

}  // namespace tilvero::windows
