#pragma once
// How large a picture of the desktop may be: the bound that every picture
// the desktop hands over (KWin's through its pipe, the portal's file) is
// held to before any memory is committed for it or any byte of it read.

#include <QSize>

namespace tilvero {

// The whole desktop's size in device pixels. Until it is set, every
// picture is refused.
void SetDesktopSizeForScreenshots(QSize devicePixels);

// Whether a picture of `size` may be a picture of this desktop: no larger
// than twice the desktop each way, as a desktop may give its picture at
// twice the toolkit's scale.
bool PictureFitsDesktop(QSize size);

}  // namespace tilvero
