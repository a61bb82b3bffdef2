#pragma once
// The file a desktop portal's screenshot answer names: where it lies, the
// checks before it is read (a local file, a regular file of this user, no
// link followed), its reading and removal, and its picture's size, told by
// its header and checked against the desktop before any decoder commits
// memory for it.

#include <QImage>
#include <QString>

namespace tilvero {

// Reads the image that a portal's answer names by `uri` and removes the
// file. Only a local file:// URI naming a regular file of this user is read
// (the name itself no symbolic link, no device, no other user's file), and
// only that file is removed. Only PNG and JPEG are decoded, the formats
// portals write, told by the file's first bytes, and only pictures no
// larger than the desktop allows (PictureFitsDesktop), refused by its
// header before any memory is committed for it, by every decoder.
// Returns a null image when the file cannot be taken.
QImage TakePortalImageFile(const QString& uri);

// Removes the file a portal's answer names by `uri` without reading it,
// under the same conditions. False when nothing was removed.
bool RemovePortalImageFile(const QString& uri);

}  // namespace tilvero
