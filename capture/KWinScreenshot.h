#pragma once
// KWin's own picture of the desktop (KDE Plasma on Wayland).
//
// KWin takes the picture itself through org.kde.KWin.ScreenShot2 for
// programs whose installed desktop entry declares that interface in
// X-KDE-DBUS-Restricted-Interfaces: no mouse pointer in the picture, no
// file on disk, no ~/Pictures needed. It writes the raw pixels into a pipe
// we pass and describes them in its answer. Elsewhere it refuses (a
// program not started from the installed package, an older KWin), and the
// portal follows (ScreenCapture.cpp).

#include <QImage>
#include <QVariantMap>
#include <chrono>
#include <cstddef>

namespace tilvero {

// KWin's picture of the whole desktop, within `limit`: the answer, then
// the pixels from the pipe. Null when KWin is not on the bus, refuses,
// describes a picture we cannot take, or does not deliver it in time.
QImage TakeKWinScreenshot(std::chrono::milliseconds limit);

// The raw picture KWin's answer describes: its size, bytes per row and
// pixel format (a QImage::Format value).
struct KWinRawPicture {
  int width = 0;
  int height = 0;
  qsizetype stride = 0;
  QImage::Format format = QImage::Format_Invalid;
  qsizetype Bytes() const { return stride * height; }
};

// The picture an answer describes; format Invalid when it describes none
// we take: not "raw", an empty or enormous size, rows shorter than their
// pixels, a format of no known pixels or with a colour table.
KWinRawPicture KWinPictureFromResults(const QVariantMap& results);

}  // namespace tilvero
