/*
 * Asks KWin over the session bus for a picture of the whole workspace and reads its pixels from a
 * pipe into a QImage. One deadline, started on entry, covers the bus check, the call and the
 * reading, so a slow step leaves less time for the next. KWin's description of the picture is
 * checked before memory is allocated for it, and its stride and height then decide how many bytes
 * are read. A failure at any step gives a null image.
 */
#include "KWinScreenshot.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <cerrno>
#include <cstdlib>

#include "BusCall.h"
#include "FileDescriptor.h"
#include "ScreenshotBounds.h"

namespace tilvero {

namespace {

const QString kKWinService = QStringLiteral("org.kde.KWin");
const QString kScreenShotPath = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString kScreenShotInterface = QStringLiteral("org.kde.KWin.ScreenShot2");

// No screen we could cover is larger, and no picture of one takes more.
constexpr int kLargestSide = 16384;
constexpr qsizetype kLargestPicture = qsizetype{1} << 30;

// Reads the picture's bytes from the pipe until all have come, the pipe
// is closed early, or the deadline passes: it never waits longer.
QImage ReadPicture(int fd, const KWinRawPicture& raw, const QDeadlineTimer& deadline) {
  // KWinPictureFromResults caps the stride at kLargestPicture / height, so this is at most 1 GiB
  // and the product cannot overflow.
  const auto bytes = static_cast<size_t>(raw.Bytes());
  auto* data = static_cast<uchar*>(std::malloc(bytes));
  if (data == nullptr) return {};
  size_t got = 0;
  while (got < bytes && !deadline.hasExpired()) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, RemainingMilliseconds(deadline));
    // A signal cut the wait short; the next pass works out the time left afresh.
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    const ssize_t count = ::read(fd, data + got, bytes - got);
    if (count > 0) {
      got += static_cast<size_t>(count);
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      break;
    }
  }
  if (got < bytes) {
    std::free(data);
    return {};
  }
  // The image uses this buffer without copying it and frees it with its last copy, hence malloc.
  return QImage(data, raw.width, raw.height, raw.stride, raw.format, &std::free, data);
}

}  // namespace

KWinRawPicture KWinPictureFromResults(const QVariantMap& results) {
  if (results.value(QStringLiteral("type")).toString() != QLatin1String("raw")) return {};
  bool widthRead = false, heightRead = false, strideRead = false, formatRead = false;
  const qlonglong width = results.value(QStringLiteral("width")).toLongLong(&widthRead);
  const qlonglong height = results.value(QStringLiteral("height")).toLongLong(&heightRead);
  const qlonglong stride = results.value(QStringLiteral("stride")).toLongLong(&strideRead);
  const qlonglong format = results.value(QStringLiteral("format")).toLongLong(&formatRead);
  // A missing key or a value that is no number leaves its flag false.
  if (!widthRead || !heightRead || !strideRead || !formatRead) return {};
  if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) return {};
  // Nothing is committed for a picture larger than the desktop could give.
  if (!PictureFitsDesktop(QSize(static_cast<int>(width), static_cast<int>(height)))) return {};
  if (format <= QImage::Format_Invalid || format >= QImage::NImageFormats) return {};
  const auto pixels = static_cast<QImage::Format>(format);
  // A colour table never comes through the pipe.
  if (pixels == QImage::Format_Mono || pixels == QImage::Format_MonoLSB || pixels == QImage::Format_Indexed8) return {};
  const qlonglong bits = QImage::toPixelFormat(pixels).bitsPerPixel();
  // Rows may be padded but not short: 1920 pixels of 32 bits need at least 7680 bytes. Dividing
  // the limit by the height avoids multiplying by an unchecked stride; at height 1080 the largest
  // stride accepted is 994205.
  if (bits <= 0 || stride < (width * bits + 7) / 8 || stride > kLargestPicture / height) return {};

  KWinRawPicture raw;
  raw.width = static_cast<int>(width);
  raw.height = static_cast<int>(height);
  raw.stride = static_cast<qsizetype>(stride);
  raw.format = pixels;
  return raw;
}

QImage TakeKWinScreenshot(std::chrono::milliseconds limit) {
  const QDeadlineTimer deadline(limit);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing) ||
      !NameHasOwner(bus, kKWinService, deadline)) {
    return {};
  }

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  const FileDescriptor reading(ends[0]);
  // Only the read end is non-blocking: should poll report data that is not there, read returns
  // EAGAIN instead of waiting past the deadline.
  if (::fcntl(reading.get(), F_SETFL, O_NONBLOCK) != 0) {
    ::close(ends[1]);
    return {};
  }

  QDBusMessage answer;
  {
    // The call takes the write end with it: once the call is done, only
    // KWin holds it, and its closing ends the pipe.
    QDBusUnixFileDescriptor writing;
    // Gives the descriptor away without duplicating it, so ends[1] must not be closed here
    // afterwards. A copy left open would keep ReadPicture from seeing the pipe end when KWin stops
    // early.
    writing.giveFileDescriptor(ends[1]);
    QDBusMessage call = QDBusMessage::createMethodCall(kKWinService, kScreenShotPath, kScreenShotInterface,
                                                       QStringLiteral("CaptureWorkspace"));
    // If KWin has left the bus since the check above, the call must fail rather than start it.
    call.setAutoStartService(false);
    call << QVariantMap{{QStringLiteral("include-cursor"), false}, {QStringLiteral("native-resolution"), true}}
         << QVariant::fromValue(writing);
    answer = CallWithin(bus, call, deadline);
  }
  if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty() ||
      !answer.arguments().constFirst().canConvert<QDBusArgument>()) {
    return {};
  }
  const auto results = answer.arguments().constFirst().value<QDBusArgument>();
  // The signature is checked first, as qdbus_cast expects a map of this type.
  if (results.currentSignature() != QLatin1String("a{sv}")) return {};
  const KWinRawPicture raw = KWinPictureFromResults(qdbus_cast<QVariantMap>(results));
  if (raw.format == QImage::Format_Invalid) return {};
  return ReadPicture(reading.get(), raw, deadline);
}

}  // namespace tilvero
