#pragma once
// The screen's picture through the desktop portal. On Wayland a client may
// not read the screen itself; it asks the session's screenshot portal
// (org.freedesktop.portal.Screenshot) for a picture of the whole desktop,
// without a dialog, and the portal answers with the name of a file it has
// written. We read that file and remove it at once: the screen's picture
// never stays on disk because of us.

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <chrono>

namespace tilvero {

// Asks the portal for the desktop's picture and waits at most `limit` for
// it; no input is handled meanwhile. Returns a null image when there is no
// portal, it refuses or fails, it does not answer in time, or its file is
// not a readable image.
QImage TakePortalScreenshot(std::chrono::milliseconds limit);

// Reads the image that a portal's answer names by `uri` and removes the
// file. Only a local file:// URI naming a regular file of this user is read
// (the name itself no symbolic link, no device, no other user's file), and
// only that file is removed. Only PNG and JPEG are decoded, the formats
// portals write, told by the file's first bytes. Returns a null image when
// the file cannot be taken.
QImage TakePortalImageFile(const QString& uri);

// Removes the file a portal's answer names by `uri` without reading it,
// under the same conditions. False when nothing was removed.
bool RemovePortalImageFile(const QString& uri);

// The part of a picture of the whole desktop (`desktop`, in screen
// pixels) that shows `screen`, as a pixmap whose device pixel ratio tells
// how many image pixels make one screen pixel. A picture in the proportions
// of the screen alone is taken as the screen's. Null when `picture` is, or
// when it has the proportions of neither.
QPixmap ScreenFromDesktopPicture(const QImage& picture, const QRect& screen, const QRect& desktop);

}  // namespace tilvero
