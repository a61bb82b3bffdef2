// The file a desktop portal's screenshot answer names, taken and removed
// with no portal: only a local regular file of this user is read or
// removed, never what a link names, nor a folder or a pipe; only PNG and
// JPEG are decoded, told by the contents whatever the name says; only a
// picture the desktop's size allows, refused by its header before any
// memory is made for it; and every file taken is removed, picture or not.

#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "PictureFiles.h"
#include "PortalFile.h"
#include "ScreenshotBounds.h"

using namespace tilvero;
using namespace tilvero::testing;

namespace {

// The PNG chunk check (CRC-32).
quint32 Crc32(const QByteArray& bytes) {
  quint32 crc = 0xffffffffU;
  for (const char byte : bytes) {
    crc ^= static_cast<uchar>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

QByteArray BigEndian(quint32 value) {
  const char bytes[] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                        static_cast<char>(value)};
  return QByteArray(bytes, sizeof bytes);
}

QByteArray PngChunk(const char* type, const QByteArray& body) {
  const QByteArray typed = QByteArray(type) + body;
  return BigEndian(static_cast<quint32>(body.size())) + typed + BigEndian(Crc32(typed));
}

// A whole, well-formed PNG of 69 bytes whose header claims 16384 x 16384
// RGBA pixels (a gigabyte decoded); its few compressed bytes are nothing
// like that.
QByteArray TinyPngClaimingAGigabyte() {
  const QByteArray header = BigEndian(16384) + BigEndian(16384) + QByteArray("\x08\x06\x00\x00\x00", 5);
  const QByteArray pixels("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01\x00\x00", 12);
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", pixels) +
         PngChunk("IEND", {});
}

}  // namespace

class PortalFileTest : public QObject {
  Q_OBJECT

 private slots:
  // A desktop larger than any test's picture.
  void init() { SetDesktopSizeForScreenshots(QSize(4096, 4096)); }

  void onlyOurOwnRegularFileIsTaken() {
    const QString picture = WritePicture(dir_, QStringLiteral("target.png"), Pattern(6, 6));
    const QString link = dir_.filePath(QStringLiteral("link.png"));
    QVERIFY(QFile::link(picture, link));
    QVERIFY(TakePortalImageFile(QUrl::fromLocalFile(link).toString()).isNull());
    QVERIFY(!RemovePortalImageFile(QUrl::fromLocalFile(link).toString()));
    QVERIFY2(Exists(link) && Exists(picture), "neither a link nor what it names is removed");

    QVERIFY(TakePortalImageFile(QUrl::fromLocalFile(dir_.path()).toString()).isNull());
    QVERIFY(Exists(dir_.path()));
    const QString fifo = dir_.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(TakePortalImageFile(QUrl::fromLocalFile(fifo).toString()).isNull());
    QVERIFY(!RemovePortalImageFile(QUrl::fromLocalFile(fifo).toString()));
    QVERIFY(Exists(fifo));

    for (const QString& uri : {QStringLiteral("http://example.invalid/shot.png"), QStringLiteral("shot.png"),
                               QStringLiteral("file://elsewhere") + picture, QStringLiteral("file:relative.png"),
                               QUrl::fromLocalFile(picture).toString() + QStringLiteral("?x=1"), QString()}) {
      QVERIFY2(TakePortalImageFile(uri).isNull(), qPrintable(uri));
      QVERIFY2(!RemovePortalImageFile(uri), qPrintable(uri));
    }
    QVERIFY(Exists(picture));
    QCOMPARE(TakePortalImageFile(QStringLiteral("file://localhost") + picture).size(), QSize(6, 6));
    QVERIFY(!Exists(picture));

    // Some portals put the name into the URI as it is, others encode it.
    const QString spaced = WritePicture(dir_, QStringLiteral("with space.png"), Pattern(3, 2));
    QCOMPARE(TakePortalImageFile(QStringLiteral("file://") + spaced).size(), QSize(3, 2));
    QVERIFY(!Exists(spaced));
    const QString encoded = WritePicture(dir_, QStringLiteral("50% done.png"), Pattern(2, 3));
    QCOMPARE(TakePortalImageFile(QUrl::fromLocalFile(encoded).toString(QUrl::FullyEncoded)).size(), QSize(2, 3));
    QVERIFY(!Exists(encoded));
  }

  // Only the formats portals write are decoded, told by the contents
  // whatever the name says; every file taken is removed.
  void onlyPngAndJpegAreDecoded_data() {
    QTest::addColumn<QByteArray>("format");  // what the file holds
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("decoded");
    QTest::newRow("png") << QByteArray("PNG") << QStringLiteral("shot.png") << true;
    QTest::newRow("jpeg") << QByteArray("JPEG") << QStringLiteral("shot.jpg") << true;
    QTest::newRow("png named .jpg") << QByteArray("PNG") << QStringLiteral("shot.jpg") << true;
    QTest::newRow("jpeg named .png") << QByteArray("JPEG") << QStringLiteral("shot.png") << true;
    QTest::newRow("bmp") << QByteArray("BMP") << QStringLiteral("shot.bmp") << false;
    QTest::newRow("bmp named .png") << QByteArray("BMP") << QStringLiteral("shot.png") << false;
    QTest::newRow("ppm named .png") << QByteArray("PPM") << QStringLiteral("shot.png") << false;
    QTest::newRow("xpm named .png") << QByteArray("XPM") << QStringLiteral("shot.png") << false;
  }

  void onlyPngAndJpegAreDecoded() {
    QFETCH(QByteArray, format);
    QFETCH(QString, name);
    QFETCH(bool, decoded);
    const QString path = dir_.filePath(name);
    QVERIFY2(Pattern(16, 12).save(path, format.constData()), "cannot write the test file");
    const QImage image = TakePortalImageFile(QUrl::fromLocalFile(path).toString());
    QCOMPARE(!image.isNull(), decoded);
    if (decoded) QCOMPARE(image.size(), QSize(16, 12));
    QVERIFY(!Exists(path));
  }

  void aFileThatIsNoPictureIsStillRemoved() {
    const QString path = dir_.filePath(QStringLiteral("garbage.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    QVERIFY(TakePortalImageFile(QUrl::fromLocalFile(path).toString()).isNull());
    QVERIFY(!Exists(path));
  }

  // A portal's picture is decoded only if it may be the desktop's: at most
  // twice its size each way. A larger header is refused before any memory
  // is made for it, by every decoder, and the file is removed all the same.
  void onlyAPictureOfTheDesktopsSizeIsDecoded_data() {
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("taken");
    const QSize desktop(100, 50);
    QTest::newRow("the desktop's size") << desktop << QSize(100, 50) << QByteArray("PNG") << true;
    QTest::newRow("twice the desktop's size") << desktop << QSize(200, 100) << QByteArray("PNG") << true;
    QTest::newRow("wider") << desktop << QSize(201, 100) << QByteArray("PNG") << false;
    QTest::newRow("taller") << desktop << QSize(200, 101) << QByteArray("PNG") << false;
    QTest::newRow("a JPEG of the desktop's size") << desktop << QSize(100, 50) << QByteArray("JPEG") << true;
    QTest::newRow("a larger JPEG") << desktop << QSize(201, 100) << QByteArray("JPEG") << false;
    QTest::newRow("no desktop known") << QSize() << QSize(10, 10) << QByteArray("PNG") << false;
  }

  void onlyAPictureOfTheDesktopsSizeIsDecoded() {
    QFETCH(QSize, desktop);
    QFETCH(QSize, picture);
    QFETCH(QByteArray, format);
    QFETCH(bool, taken);
    SetDesktopSizeForScreenshots(desktop);
    const QString path = dir_.filePath(QStringLiteral("sized"));
    QVERIFY(Pattern(picture.width(), picture.height()).save(path, format.constData()));
    QCOMPARE(TakePortalImageFile(QUrl::fromLocalFile(path).toString()).size(), taken ? picture : QSize(0, 0));
    QVERIFY(!Exists(path));
  }

  // 69 bytes claiming a gigabyte of pixels cost next to no memory.
  void aHugeHeaderCostsNoMemory() {
    SetDesktopSizeForScreenshots(QSize(1920, 1080));
    const QString path = dir_.filePath(QStringLiteral("huge.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray png = TinyPngClaimingAGigabyte();
    QCOMPARE(png.size(), 69);
    QCOMPARE(file.write(png), png.size());
    file.close();
    // The peak resident memory is set back to today's.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    QVERIFY(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
    clear.close();
    const qint64 before = StatusKiB("VmHWM:");
    QVERIFY(before > 0);
    QVERIFY(TakePortalImageFile(QUrl::fromLocalFile(path).toString()).isNull());
    const qint64 added = StatusKiB("VmHWM:") - before;
    QVERIFY2(added < 16 * 1024, qPrintable(QStringLiteral("the refusal cost %1 KiB").arg(added)));
    QVERIFY(!Exists(path));
  }

 private:
  QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(PortalFileTest)
#include "PortalFileTest.moc"
