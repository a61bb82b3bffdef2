// Images in large pages: shaped like any QImage of their size and format,
// taking little more memory than their pixels, and leaving nothing mapped
// when a memory call fails.

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include "LargePageImage.h"

using namespace tilvero;

namespace {

#ifdef Q_OS_LINUX
// The length of the memory mapping that starts at `address`, from
// /proc/self/maps; -1 when there is none.
qint64 MappingLength(const void* address) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
  const auto wanted = reinterpret_cast<quintptr>(address);
  for (const QByteArray& line : maps.readAll().split('\n')) {  // its size reads as 0: no atEnd()
    const QList<QByteArray> range = line.split(' ').value(0).split('-');
    if (range.size() == 2 && range[0].toULongLong(nullptr, 16) == wanted) {
      return static_cast<qint64>(range[1].toULongLong(nullptr, 16) - wanted);
    }
  }
  return -1;
}

// The process's anonymous memory: the lines of /proc/self/maps that name
// no file (nor the heap or stack).
QList<QByteArray> AnonymousMappings() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QList<QByteArray> anonymous;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() == 5) anonymous.append(fields[0]);  // address range, mode, offset, device, inode
  }
  return anonymous;
}

// Which memory call of NewLargePageImage a test makes fail.
enum class GiveBackFails { Never, Always, PastTheImage };
GiveBackFails giveBackFails = GiveBackFails::Never;
int failedAdvice = -1;
int adviceError = 0;

constexpr quintptr kLargePage = quintptr{2} << 20;

// The lowest and highest address the memory calls were made on: all within
// the one mapping NewLargePageImage made.
quintptr seenLow = ~quintptr{0}, seenHigh = 0;

void See(void* address, size_t bytes) {
  seenLow = std::min(seenLow, reinterpret_cast<quintptr>(address));
  seenHigh = std::max(seenHigh, reinterpret_cast<quintptr>(address) + bytes);
}

int GiveBackUnlessFailing(void* address, size_t bytes) {
  See(address, bytes);
  // With pixels of whole large pages the image ends on a large page's
  // boundary, where the end past it starts; the front starts elsewhere.
  const bool pastTheImage = reinterpret_cast<quintptr>(address) % kLargePage == 0;
  const bool fails =
      giveBackFails == GiveBackFails::Always || (giveBackFails == GiveBackFails::PastTheImage && pastTheImage);
  if (!fails) return munmap(address, bytes);
  errno = ENOMEM;  // as when a split would make too many mappings
  return -1;
}

int AdviseUnlessFailing(void* address, size_t bytes, int advice) {
  See(address, bytes);
  if (advice != failedAdvice) return madvise(address, bytes, advice);
  errno = adviceError;
  return -1;
}
#endif

}  // namespace

class LargePageImageTest : public QObject {
  Q_OBJECT

 private slots:
  void newImageIsShapedLikeAnyOther_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("a screen, 32 bits") << QSize(1920, 1080) << QImage::Format_RGB32;
    QTest::newRow("a 4K screen, 32 bits") << QSize(3840, 2160) << QImage::Format_RGB32;
    QTest::newRow("odd width, 16 bits: lines padded") << QSize(1279, 3) << QImage::Format_RGB16;
    QTest::newRow("odd width, 8 bits: lines padded") << QSize(5, 2) << QImage::Format_Grayscale8;
    QTest::newRow("one pixel") << QSize(1, 1) << QImage::Format_RGB32;
  }
  void newImageIsShapedLikeAnyOther() {
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    QImage image = NewLargePageImage(size, format);
    const QImage usual(size, format);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), size);
    QCOMPARE(image.format(), format);
    QCOMPARE(image.bytesPerLine(), usual.bytesPerLine());
    // Every pixel can be written and read back.
    image.fill(Qt::white);
    QCOMPARE(image.pixelColor(size.width() - 1, size.height() - 1), QColor(Qt::white));
  }

#ifdef Q_OS_LINUX
  // Past the last whole large page, small pages, unless the last large page
  // is nearly all used: an image never holds much more than it needs.
  void takesAtMost256KiBMoreThanItsPixels_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("mapped");
    QTest::newRow("1920 x 1080: the last large page is 95 % used") << QSize(1920, 1080) << qint64{4} * 2097152;
    QTest::newRow("3840 x 2160: 82 %, small pages") << QSize(3840, 2160) << qint64{33177600};
    QTest::newRow("2560 x 1440: 3 %, small pages") << QSize(2560, 1440) << qint64{14745600};
    QTest::newRow("1024 x 512: whole large pages") << QSize(1024, 512) << qint64{2097152};
  }
  void takesAtMost256KiBMoreThanItsPixels() {
    QFETCH(QSize, size);
    QFETCH(qint64, mapped);
    const QImage image = NewLargePageImage(size, QImage::Format_RGB32);
    QVERIFY(!image.isNull());
    QCOMPARE(MappingLength(image.constBits()), mapped);
  }

  // Where a memory call fails the memory is given back, all of it, and the
  // image is null unless the call was only advice the kernel may not know.
  void failedMemoryCallsLeaveNothingMapped_data() {
    QTest::addColumn<GiveBackFails>("giveBack");
    QTest::addColumn<int>("advice");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("image");
    QTest::newRow("giving back the unused ends fails") << GiveBackFails::Always << -1 << 0 << false;
    QTest::newRow("giving back the end past the image fails") << GiveBackFails::PastTheImage << -1 << 0 << false;
    QTest::newRow("no transparent huge pages") << GiveBackFails::Never << int{MADV_HUGEPAGE} << EINVAL << true;
#ifdef MADV_POPULATE_WRITE
    QTest::newRow("no memory to fault the pages in")
        << GiveBackFails::Never << int{MADV_POPULATE_WRITE} << ENOMEM << false;
    QTest::newRow("faulting in unknown (Linux before 5.14)")
        << GiveBackFails::Never << int{MADV_POPULATE_WRITE} << EINVAL << true;
#endif
  }
  void failedMemoryCallsLeaveNothingMapped() {
    QFETCH(GiveBackFails, giveBack);
    QFETCH(int, advice);
    QFETCH(int, error);
    QFETCH(bool, image);
    // Pixels of exactly one large page.
    const QSize size(1024, 512);
    NewLargePageImage(size, QImage::Format_RGB32);  // whatever is made once, made
    const QList<QByteArray> before = AnonymousMappings();
    giveBackFails = giveBack;
    seenLow = ~quintptr{0};
    seenHigh = 0;
    failedAdvice = advice;
    adviceError = error;
    SetLargePageHooks({GiveBackUnlessFailing, AdviseUnlessFailing});
    {
      QImage made = NewLargePageImage(size, QImage::Format_RGB32);
      SetLargePageHooks({});
      QCOMPARE(made.isNull(), !image);
      if (!made.isNull()) {
        made.fill(Qt::white);
        QCOMPARE(made.pixelColor(1023, 511), QColor(Qt::white));
      }
    }
    // The image's mapping: its pixels and one large page more, somewhere
    // round the addresses the calls were made on. (Only there: the rest
    // of the process, a sanitizer's allocator say, maps memory meanwhile.)
    QVERIFY(seenLow < seenHigh);
    const quintptr mapped = 2 * kLargePage;
    const quintptr low = seenHigh - mapped, high = seenLow + mapped;
    QList<QByteArray> left;
    for (const QByteArray& range : AnonymousMappings()) {
      const QList<QByteArray> ends = range.split('-');
      const quintptr start = ends.value(0).toULongLong(nullptr, 16), end = ends.value(1).toULongLong(nullptr, 16);
      if (!before.contains(range) && start < high && end > low) left.append(range);
    }
    QVERIFY2(left.isEmpty(), ("memory left mapped: " + left.join(", ")).constData());
  }
#endif

  void emptySizeGivesANullImage() { QVERIFY(NewLargePageImage(QSize(0, 10), QImage::Format_RGB32).isNull()); }

  // The window's picture comes out at 32 bits with the pixels the reader
  // gives, whether the reader writes into our memory (a colour JPEG) or
  // into its own (a grey one).
  void decodedPictureIsTheReadersAt32Bits_data() {
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("colour") << QImage::Format_RGB32;
    QTest::newRow("grey") << QImage::Format_Grayscale8;
  }
  void decodedPictureIsTheReadersAt32Bits() {
    QFETCH(QImage::Format, format);
    QImage drawn(QSize(161, 37), QImage::Format_RGB32);
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) drawn.setPixel(x, y, qRgb(x * 3 % 256, y * 7 % 256, (x + y) % 256));
    QByteArray jpeg;
    QBuffer out(&jpeg);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(drawn.convertToFormat(format).save(&out, "JPEG"));

    QBuffer plainIn(&jpeg), largeIn(&jpeg);
    QImageReader plain(&plainIn, "JPEG"), large(&largeIn, "JPEG");
    const QImage expected = plain.read().convertToFormat(QImage::Format_RGB32);
    const QImage decoded = DecodeIntoLargePages(large);
    QCOMPARE(decoded.format(), QImage::Format_RGB32);
    QCOMPARE(decoded, expected);
  }
};

QTEST_GUILESS_MAIN(LargePageImageTest)
#include "LargePageImageTest.moc"
