#pragma once
// Start-up's platform on Qt: the primary screen's size and scale, the
// window (created hidden on first use), and the screen's picture, handed
// to the window for its tiles.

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
  WindowSetup& Window() override;
  bool CaptureScreen() override;

  // The window, once start-up has made it.
  tilvero::PuzzleWindow* CreatedWindow() { return window_.get(); }
  const QPixmap& ScreenImage() const { return screenImage_; }

 private:
  Puzzle& puzzle_;
  QScreen* screen_;
  QRect geometry_;
  TwipScale scale_;
  Capture capture_;
  QPixmap screenImage_;
  std::unique_ptr<tilvero::PuzzleWindow> window_;
};

}  // namespace tilvero
