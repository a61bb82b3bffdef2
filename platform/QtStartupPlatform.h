#pragma once
// Start-up's platform on Qt: the primary screen's size and scale, the
// window (created hidden on first use), and the captured screen image as
// the copy source. Drawing surfaces are small handles: one for the screen
// image, one per tile.

#include <QPixmap>
#include <QRect>
#include <functional>
#include <memory>

#include "PuzzleWindow.h"
#include "Puzzle.h"
#include "StartupPlatform.h"
#include "TwipScale.h"

class QScreen;

namespace tilvero {

class QtStartupPlatform final : public StartupPlatform {
 public:
  // `capture` takes the screen's picture; the default asks Qt for it.
  using Capture = std::function<QPixmap(QScreen*)>;
  QtStartupPlatform(Puzzle& puzzle, QScreen* screen, Capture capture);
  ~QtStartupPlatform() override;

  float SecondsSinceMidnight() override;
  float ScreenWidth() override;
  float ScreenHeight() override;
  float TwipsPerPixelX() override { return scale_.TwipsPerPixelX(); }
  float TwipsPerPixelY() override { return scale_.TwipsPerPixelY(); }
  WindowSetup& Window() override;
  int32_t GetDesktopWindow() override { return kDesktopWindow; }
  int32_t GetDC(int32_t window) override;
  int32_t BitBlt(int32_t destDC, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceDC,
                 int32_t sourceX, int32_t sourceY, int32_t rop) override;

  // The window, once start-up has made it.
  tilvero::PuzzleWindow* CreatedWindow() { return window_.get(); }
  const QPixmap& ScreenImage() const { return screenImage_; }

 private:
  static constexpr int32_t kDesktopWindow = 0x10;
  static constexpr int32_t kScreenDC = 0x20;

  Puzzle& puzzle_;
  QScreen* screen_;
  QRect geometry_;
  TwipScale scale_;
  Capture capture_;
  QPixmap screenImage_;
  std::unique_ptr<tilvero::PuzzleWindow> window_;
};

}  // namespace tilvero
