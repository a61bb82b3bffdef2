/*
 * Sizes a window around one line of text, paints that line, and can hold its caller in a nested
 * event loop until the window gains focus or time runs out.
 */
#include "ScreenshotNotice.h"

#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTimer>

#include "Captions.h"

namespace tilvero {

namespace {

const QString kWhy = QString::fromUtf8(captions::kNotice);
constexpr int kMargin = 24;

}  // namespace

ScreenshotNotice::ScreenshotNotice() {
  setTitle(QString::fromUtf8(captions::kNoticeTitle));
  const QSize text = QFontMetrics(QGuiApplication::font()).size(Qt::TextSingleLine, kWhy);
  // The margin counts on both sides: text of 300 x 16 gives a window of 348 x 64.
  resize(text + QSize(2 * kMargin, 2 * kMargin));
}

void ScreenshotNotice::ShowAndWaitForFocus(std::chrono::milliseconds limit) {
  // On Wayland the desktop places it (GNOME: centred where nothing is in
  // the way); elsewhere we do.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->geometry().center());
    setPosition(frame.topLeft());
  }
  show();
  raise();
  requestActivate();

  QEventLoop loop;
  QTimer limitTimer;
  limitTimer.setSingleShot(true);
  QObject::connect(&limitTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
  // With the loop as context, the connection ends when the loop is destroyed, so the lambda never
  // touches a dead reference.
  QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &loop, [this, &loop](QWindow* focused) {
    if (focused == this) loop.quit();
  });
  limitTimer.start(limit);
  // Focus already gained would send no further signal, and the loop would then last the whole
  // limit. Input held back here stays queued for later.
  if (!isActive()) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void ScreenshotNotice::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QPalette palette = QGuiApplication::palette();
  const QRect area(QPoint(), size());
  painter.fillRect(area, palette.window());
  painter.setPen(palette.windowText().color());
  painter.drawText(area, Qt::AlignCenter, kWhy);
}

}  // namespace tilvero
