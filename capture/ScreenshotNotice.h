#pragma once
// The small window that says, before the desktop asks, why it is about to
// ask for a picture of the screen. GNOME Shell 46 and later show their
// question only to the program whose window has the focus: without a
// window of ours, the question is refused or never comes.

#include <QRasterWindow>
#include <chrono>

namespace tilvero {

class ScreenshotNotice : public QRasterWindow {
 public:
  ScreenshotNotice();

  // Shows it at the primary screen's centre and waits until it has the
  // focus or `limit` has passed, handling no user input.
  void ShowAndWaitForFocus(std::chrono::milliseconds limit);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tilvero
