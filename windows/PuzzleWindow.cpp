#include "PuzzleWindow.h"

#include "Captions.h"
#include "FatalError.h"
#include "Fonts.h"
#include "ResourceIds.h"
#include "TilePositions.h"
#include "Wide.h"
#include "WindowObject.h"

namespace tilvero::windows {

namespace {

constexpr wchar_t kClassName[] = L"TilveroPuzzle";
constexpr int kExitButtonId = 1;
constexpr int kShuffleButtonId = 2;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

void RegisterWindowClasses(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = Instance();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(TILVERO_ICON), IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    windowClass.hIconSm =
        static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(TILVERO_ICON), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    TileWindow::Register(Instance());
    return true;
  }();
  static_cast<void>(registered);
}

RECT ToRect(const PixelRect& r) { return {r.x, r.y, r.Right(), r.Bottom()}; }

COLORREF FromRgb(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

PuzzleWindow::PuzzleWindow(Puzzle& puzzle, const TwipScale& scale, const PixelRect& screen, double framesPerSecond,
                           PictureSource background)
    : puzzle_(puzzle), scale_(scale), screen_(screen), backgroundSource_(std::move(background)) {
  RegisterWindowClasses(RouteToObject<PuzzleWindow>);
  // No border and no title bar; the system menu only for the task bar's
  // Close and for Alt+F4.
  hwnd_ = CreateWindowExW(0, kClassName, Wide(captions::kTitle).c_str(),
                          WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0, nullptr, nullptr,
                          Instance(), this);
  if (hwnd_ == nullptr) throw RunTimeError(7, "Out of memory");
  defaultFont_ = DefinedFont(scale_, layout::kDefaultFontPoints, false);
  exitFont_ = DefinedFont(scale_, layout::kExitFontPoints, true);
  hintFont_ = DefinedFont(scale_, layout::kHintFontPoints, true);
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
// shuffle button, tiles 48..63.
void PuzzleWindow::CreateControls() {
  size_t next = 0;
  exitButton_ = CreateButton(captions::kExit, layout::kExitButton, exitFont_.get(), kExitButtonId);
  focusOrder_[next++] = exitButton_;
  for (int k = 0; k < kTileCount; ++k) {
    if (k == layout::kFirstTileAfterShuffleButton) {
      shuffleButton_ = CreateButton(captions::kShuffle, layout::kShuffleButton, defaultFont_.get(), kShuffleButtonId);
      focusOrder_[next++] = shuffleButton_;
    }
    const auto index = static_cast<int16_t>(k);
    auto tile = std::make_unique<TileWindow>(
        hwnd_, index, scale_, [this](int16_t clicked) { Run([this, clicked] { puzzle_.ClickTile(clicked); }); });
    const layout::TwipRect defined = layout::DesignedTile(k);
    tile->SetWidth(defined.width);
    tile->SetHeight(defined.height);
    tile->SetLeft(defined.left);
    tile->SetTop(defined.top);
    focusOrder_[next++] = tile->Handle();
    tiles_[static_cast<size_t>(k)] = std::move(tile);
  }
  // Stacking, from the top: the shuffle button, the exit button, tile 0, ... tile 63.
  const auto toTop = [](HWND control) {
    SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  };
  for (int k = kTileCount - 1; k >= 0; --k) toTop(tiles_[static_cast<size_t>(k)]->Handle());
  toTop(exitButton_);
  toTop(shuffleButton_);
}

LRESULT PuzzleWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_PAINT:
      PaintSurface();
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kExitButtonId) Exit();
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kShuffleButtonId) Run([this] { puzzle_.ToggleShuffle(); });
      return 0;
    case WM_ACTIVATE:
      // The focus comes back to the control that had it when the player
      // returns to the window.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focused = GetFocus();
        if (focused != nullptr && IsChild(hwnd_, focused)) lastFocus_ = focused;
      } else {
        SetFocus(lastFocus_ != nullptr && IsWindowVisible(lastFocus_) ? lastFocus_ : exitButton_);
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

// To the next or previous control in focus order that is shown, round
// from the last to the first.
void PuzzleWindow::MoveFocus(bool forward) {
  const auto count = static_cast<int>(focusOrder_.size());
  int at = 0;
  while (at < count && focusOrder_[static_cast<size_t>(at)] != GetFocus()) ++at;
  if (at == count) at = forward ? count - 1 : 0;
  for (int step = 1; step <= count; ++step) {
    const int next = ((forward ? at + step : at - step) % count + count) % count;
    HWND control = focusOrder_[static_cast<size_t>(next)];
    if (IsWindowVisible(control)) {
      SetFocus(control);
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

void PuzzleWindow::Resize() {
  SetWindowPos(hwnd_, nullptr, 0, 0, scale_.PixelsX(width_), scale_.PixelsY(height_),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TileWindow& PuzzleWindow::TileAt(int16_t index) const { return *tiles_[static_cast<size_t>(TileIndex(index))]; }

void PuzzleWindow::SetTileWidth(int16_t index, float twips) { TileAt(index).SetWidth(twips); }
void PuzzleWindow::SetTileHeight(int16_t index, float twips) { TileAt(index).SetHeight(twips); }
void PuzzleWindow::SetTileLeft(int16_t index, float twips) { TileAt(index).SetLeft(twips); }
void PuzzleWindow::SetTileTop(int16_t index, float twips) { TileAt(index).SetTop(twips); }
void PuzzleWindow::SetTileVisible(int16_t index, bool visible) {
  ShowWindow(TileAt(index).Handle(), visible ? SW_SHOWNA : SW_HIDE);
}
float PuzzleWindow::Left(int16_t index) const { return TileAt(index).Left(); }
float PuzzleWindow::Top(int16_t index) const { return TileAt(index).Top(); }
void PuzzleWindow::SetLeft(int16_t index, float twips) { TileAt(index).SetLeft(twips); }
void PuzzleWindow::SetTop(int16_t index, float twips) { TileAt(index).SetTop(twips); }

PixelRect PuzzleWindow::TilePixels(int16_t index) const { return TileAt(index).Pixels(); }

void PuzzleWindow::ShowScreenBlock(int16_t index, PixelRect block) {
  TileWindow& tile = TileAt(index);
  if (screenPicture_.Empty() || block.Empty()) return;
  tile.ShowBlock(screenPicture_, block);
}

void PuzzleWindow::SetShuffleCaption(std::string_view utf8) { SetWindowTextW(shuffleButton_, Wide(utf8).c_str()); }

// Shown centred on the screen by the size it has now: a window larger than
// the screen overhangs every edge by half the difference.
void PuzzleWindow::Show() {
  if (backgroundSource_) {
    background_ = backgroundSource_();
    backgroundSource_ = nullptr;
  }
  const double screenWidth = screen_.width * static_cast<double>(scale_.TwipsPerPixelX());
  const double screenHeight = screen_.height * static_cast<double>(scale_.TwipsPerPixelY());
  const int left = screen_.x + scale_.PixelsX((screenWidth - width_) / 2);
  const int top = screen_.y + scale_.PixelsY((screenHeight - height_) / 2);
  SetWindowPos(hwnd_, HWND_TOP, left, top, 0, 0, SWP_NOSIZE);
  // The overhang lies beyond the monitor's edges: where another monitor
  // lies beside it, that one shows none of the window.
  SetWindowRgn(hwnd_, CreateRectRgn(screen_.x - left, screen_.y - top, screen_.Right() - left, screen_.Bottom() - top),
               FALSE);
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  SetFocus(exitButton_);
}

// From the back: the background colour, the picture at (0, 0) one picture
// pixel to one device pixel, the frame, the hint.
void PuzzleWindow::PaintSurface() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd_, &paint);
  RECT client;
  GetClientRect(hwnd_, &client);

  const int saved = SaveDC(dc);
  if (!background_.Empty()) {
    BitBlt(dc, 0, 0, background_.Width(), background_.Height(), background_.Surface(), 0, 0, SRCCOPY);
    ExcludeClipRect(dc, 0, 0, background_.Width(), background_.Height());
  }
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  RestoreDC(dc, saved);

  const RECT frame = ToRect(scale_.Pixels(layout::kButtonFrame));
  FrameRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWTEXT));

  RECT hint = ToRect(scale_.Pixels(layout::kHint));
  const Brush hintBack(CreateSolidBrush(FromRgb(layout::kHintBackRgb)));
  FillRect(dc, &hint, hintBack.get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, FromRgb(layout::kHintTextRgb));
  const HGDIOBJ previousFont = SelectObject(dc, hintFont_.get());
  const std::wstring text = Wide(captions::kHint);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &hint, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, previousFont);
  EndPaint(hwnd_, &paint);
}

}  // namespace tilvero::windows
