#include "PortalFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>

#include "FileDescriptor.h"
#include "PngHeader.h"
#include "ScreenshotBounds.h"
#include "ScreenshotPng.h"
#include "StartupTrace.h"

namespace tilvero {

namespace {

// A screenshot file larger than this is not a picture of any screen.
constexpr qint64 kLargestFile = qint64{256} * 1024 * 1024;

// The file a portal's answer names, as the directory it lies in (opened)
// and its name there. The directory is opened once, by the path the portal
// gave (links on that path are followed: it is where the portal wrote);
// every check and the removal then go through that open directory, and
// the file's own name is never followed when it is a link.
struct PortalFile {
  FileDescriptor directory;
  QByteArray name;
};

// False when `uri` is not a local file URI or its directory cannot be
// opened.
bool LocatePortalFile(const QString& uri, PortalFile& file) {
  const QUrl url(uri);
  if (!url.isValid() || url.scheme() != QLatin1String("file") || url.hasQuery() || url.hasFragment()) return false;
  if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) return false;
  const QString path = url.path(QUrl::FullyDecoded);
  if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) return false;
  const QByteArray encoded = QFile::encodeName(path);
  const qsizetype slash = encoded.lastIndexOf('/');
  file.name = encoded.mid(slash + 1);
  if (file.name.isEmpty() || file.name == "." || file.name == "..") return false;
  const QByteArray directory = slash == 0 ? QByteArray("/") : encoded.left(slash);
  file.directory.reset(::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return file.directory.get() >= 0;
}

bool IsOurRegularFile(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_uid == ::geteuid(); }

// Removes the file's name when it still names `expected`: the very file we
// looked at, not whatever may have taken its name since.
void RemoveIfStill(const PortalFile& file, const struct stat& expected) {
  struct stat named {};
  if (::fstatat(file.directory.get(), file.name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(named.st_mode) && named.st_dev == expected.st_dev && named.st_ino == expected.st_ino) {
    ::unlinkat(file.directory.get(), file.name.constData(), 0);
  }
}

// Reads the file a portal named and removes it. `bytes` gets its contents;
// false when the name is not a local file URI, the file is not a regular
// file of this user, or it cannot be read in full. A regular file of this
// user that was opened is removed even when reading it failed.
bool ReadAndRemove(const QString& uri, QByteArray& bytes) {
  PortalFile file;
  if (!LocatePortalFile(uri, file)) return false;

  // Never follow a link, never wait on a pipe or device.
  const FileDescriptor fd(
      ::openat(file.directory.get(), file.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !IsOurRegularFile(opened)) return false;

  bool complete = false;
  bytes.clear();
  // In one piece from the start: growing it as it fills costs a copy and,
  // in fresh memory, a page fault per 4 KiB.
  bytes.reserve(static_cast<qsizetype>(std::clamp<qint64>(opened.st_size, 0, kLargestFile)) + 1);
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got == 0) {
      complete = true;
      break;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (bytes.size() + got > kLargestFile) break;
    bytes.append(chunk, static_cast<qsizetype>(got));
  }

  RemoveIfStill(file, opened);
  if (!complete) bytes.clear();
  return complete;
}

// The formats portals write, told by their first bytes: whatever the
// file's name says, no other image decoder ever sees the file.
const char* PortalImageFormat(const QByteArray& bytes) {
  static constexpr char kJpeg[] = "\xff\xd8\xff";
  if (HasPngSignature(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()))) {
    return "png";
  }
  if (bytes.startsWith(QByteArrayView(kJpeg, sizeof kJpeg - 1))) return "jpeg";
  return nullptr;
}

// The picture's size as the file's header gives it; empty when it cannot
// be told. Nothing but the header is read.
QSize PortalImageSize(const QByteArray& bytes, const char* format) {
  if (qstrcmp(format, "png") == 0) {
    const std::optional<PngHeader> header =
        ReadPngHeader(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    if (!header || header->width > uint32_t{INT_MAX} || header->height > uint32_t{INT_MAX}) return {};
    return {static_cast<int>(header->width), static_cast<int>(header->height)};
  }
  QByteArray copy = QByteArray::fromRawData(bytes.constData(), bytes.size());
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  return reader.size();
}

}  // namespace

QImage TakePortalImageFile(const QString& uri) {
  QByteArray bytes;
  if (!ReadAndRemove(uri, bytes)) return {};
  const char* format = PortalImageFormat(bytes);
  if (format == nullptr) return {};
  // A header may claim any size: no decoder commits memory for more than
  // this desktop can show.
  if (!PictureFitsDesktop(PortalImageSize(bytes, format))) return {};
  QImage picture;
  if (IsPlainScreenshotPng(bytes)) {
    picture = DecodeScreenshotPng(std::move(bytes));
  } else {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    picture = reader.read();
  }
  MarkStartup(StartupMark::ScreenDecoded);
  return picture;
}

bool RemovePortalImageFile(const QString& uri) {
  PortalFile file;
  if (!LocatePortalFile(uri, file)) return false;
  struct stat named {};
  if (::fstatat(file.directory.get(), file.name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !IsOurRegularFile(named)) {
    return false;
  }
  return ::unlinkat(file.directory.get(), file.name.constData(), 0) == 0;
}

}  // namespace tilvero
