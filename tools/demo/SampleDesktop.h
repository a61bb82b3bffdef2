#pragma once
// A made-up desktop to show the puzzle on: wallpaper, a taskbar, icons and
// a few windows. Drawn in code, the same every time. Needs a
// QGuiApplication (for fonts).

#include <QImage>
#include <QSize>

namespace tilvero::demo {

QImage SampleDesktop(QSize size);

}  // namespace tilvero::demo
