#pragma once
// What the tests of the portal's screenshot file share: a picture whose
// every pixel differs from its neighbours, written as the PNG a portal
// would write; whether a name is still on disk (a link itself, not what it
// names); and the process's memory as the kernel counts it.

#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

namespace tilvero::testing {

inline QImage Pattern(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 5 & 255, y * 7 & 255, (x + y) & 255));
  }
  return image;
}

// `image` written as a PNG called `name` in `dir`: its path, or an empty
// string when it cannot be written.
inline QString WritePicture(const QTemporaryDir& dir, const QString& name, const QImage& image) {
  const QString path = dir.filePath(name);
  if (!image.save(path, "PNG")) return {};
  return path;
}

// Whether anything, a link included, is called `path`.
inline bool Exists(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// A line of /proc/self/status, in KiB; -1 when it cannot be read.
inline qint64 StatusKiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
}

}  // namespace tilvero::testing
