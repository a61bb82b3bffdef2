#pragma once
// The screen as it is before our window appears: one image of the primary
// screen in device pixels, or a null image where the platform will not
// give one.

#include <QPixmap>

class QScreen;

namespace tilvero {

QPixmap CaptureScreen(QScreen* screen);

}  // namespace tilvero
