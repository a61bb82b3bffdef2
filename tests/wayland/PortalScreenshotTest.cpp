// Taking the screen's picture through the desktop portal, against a portal
// of our own on a private session bus (run under dbus-run-session): the
// request, the answer on the request's path, the file read and removed, and
// every way it can fail. Also what of the portal's file we agree to read
// and decode, and how a picture of the whole desktop becomes the screen's.

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <map>

#include "PortalScreenshot.h"

using namespace std::chrono_literals;
using tilvero::RemovePortalImageFile;
using tilvero::ScreenFromDesktopPicture;
using tilvero::TakePortalImageFile;
using tilvero::TakePortalScreenshot;

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

QImage Pattern(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 5 & 255, y * 7 & 255, (x + y) & 255));
  }
  return image;
}

bool Exists(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// What is done to the files of one directory, as the kernel tells it:
// opened, read, deleted.
class DirectoryWatch {
 public:
  explicit DirectoryWatch(const QString& directory) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, QFile::encodeName(directory).constData(),
                                                IN_OPEN | IN_ACCESS | IN_DELETE) >= 0;
  }
  ~DirectoryWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  bool Watching() const { return watching_; }

  // Everything reported so far for the file called `name`.
  uint32_t EventsFor(const QString& name) {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) seen_[QFile::decodeName(event->name)] |= event->mask;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return seen_[name];
  }

 private:
  int fd_;
  bool watching_ = false;
  std::map<QString, uint32_t> seen_;
};

}  // namespace

// The portal's Request object, where a caller may close the request.
class FakeRequest : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

 public:
  using QObject::QObject;
  int closed = 0;

 public slots:
  void Close() { ++closed; }
};

// The screenshot portal as the desktop offers it, with the answer the test
// chooses. It listens on a bus connection of its own.
class FakePortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

 public:
  enum class Answer { Success, Cancelled, CallFails, Silent, AnswerFirst, OwnHandle };

  explicit FakePortal(QDBusConnection bus) : bus_(bus) {}

  Answer answer = Answer::Success;
  QString uri;  // what a successful answer names
  // What the last call asked for, and where its answer went.
  QVariantMap options;
  QString parentWindow;
  QString requestPath;
  FakeRequest request;

  // Answers the last request now: success with `uri`.
  void AnswerLate() { Respond(0, QVariantMap{{QStringLiteral("uri"), uri}}); }

 public slots:
  QDBusObjectPath Screenshot(const QString& parent, const QVariantMap& opts) {
    parentWindow = parent;
    options = opts;
    QString sender = message().service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    requestPath = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                  opts.value(QStringLiteral("handle_token")).toString();
    if (answer == Answer::OwnHandle) requestPath = kPortalPath + QStringLiteral("/request/elsewhere/r1");
    bus_.unregisterObject(registered_);
    registered_ = requestPath;
    bus_.registerObject(requestPath, &request, QDBusConnection::ExportAllSlots);

    switch (answer) {
      case Answer::CallFails:
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not today"));
        return {};
      case Answer::AnswerFirst:
        // The answer overtakes the call's reply: only a caller that listened
        // before calling hears it.
        setDelayedReply(true);
        Respond(0, QVariantMap{{QStringLiteral("uri"), uri}});
        bus_.send(message().createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
        return {};
      case Answer::Silent:
        return QDBusObjectPath(requestPath);
      case Answer::Cancelled:
        QTimer::singleShot(0, this, [this] { Respond(1, {}); });
        return QDBusObjectPath(requestPath);
      case Answer::Success:
        QTimer::singleShot(0, this, [this] { AnswerLate(); });
        return QDBusObjectPath(requestPath);
      case Answer::OwnHandle:
        // The caller can listen on this path only once it has the reply;
        // till then the answer is lost, so it is said again and again.
        connect(&repeat_, &QTimer::timeout, this, &FakePortal::AnswerLate);
        repeat_.start(20);
        return QDBusObjectPath(requestPath);
    }
    return {};
  }

 private:
  void Respond(uint code, const QVariantMap& results) {
    QDBusMessage signal = QDBusMessage::createSignal(requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                                                     QStringLiteral("Response"));
    signal << code << results;
    bus_.send(signal);
  }

  QDBusConnection bus_;
  QString registered_;
  QTimer repeat_;
};

class PortalScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) QSKIP("no session bus: run under dbus-run-session");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
  }

  void noPortalOnTheBusGivesNoPicture() { QVERIFY(TakePortalScreenshot(10s).isNull()); }

  void theAnsweredFileIsReadAndRemoved() {
    StartPortal();
    const QString file = WritePicture(QStringLiteral("shot one.png"), Pattern(48, 32));
    DirectoryWatch watch(dir_.path());
    QVERIFY(watch.Watching());
    portal_->uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    const QImage image = TakePortalScreenshot(30s);
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), Pattern(48, 32));
    QVERIFY2(!Exists(file), "the screenshot file must be gone");
    // The watch sees our reads (so that a late answer's file, below, is
    // seen not to be read).
    QVERIFY(watch.EventsFor(QStringLiteral("shot one.png")) & IN_ACCESS);

    // Asked without a dialog, from no window, with a token fit for a path.
    QCOMPARE(portal_->options.value(QStringLiteral("interactive")), QVariant(false));
    QCOMPARE(portal_->parentWindow, QString());
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_]+$"))
                .match(portal_->options.value(QStringLiteral("handle_token")).toString())
                .hasMatch());
  }

  void eachRequestHasItsOwnToken() {
    StartPortal();
    portal_->uri = QUrl::fromLocalFile(WritePicture(QStringLiteral("a.png"), Pattern(4, 4))).toString();
    QVERIFY(!TakePortalScreenshot(30s).isNull());
    const QString first = portal_->options.value(QStringLiteral("handle_token")).toString();
    portal_->uri = QUrl::fromLocalFile(WritePicture(QStringLiteral("b.png"), Pattern(4, 4))).toString();
    QVERIFY(!TakePortalScreenshot(30s).isNull());
    QVERIFY(portal_->options.value(QStringLiteral("handle_token")).toString() != first);
  }

  void anAnswerBeforeTheReplyIsHeard() {
    StartPortal();
    portal_->answer = FakePortal::Answer::AnswerFirst;
    const QString file = WritePicture(QStringLiteral("early.png"), Pattern(20, 10));
    portal_->uri = QUrl::fromLocalFile(file).toString();
    QCOMPARE(TakePortalScreenshot(30s).convertToFormat(QImage::Format_RGB32), Pattern(20, 10));
    QVERIFY(!Exists(file));
  }

  void anAnswerOnThePortalsOwnPathIsHeard() {
    StartPortal();
    portal_->answer = FakePortal::Answer::OwnHandle;
    const QString file = WritePicture(QStringLiteral("own.png"), Pattern(12, 9));
    portal_->uri = QUrl::fromLocalFile(file).toString();
    QCOMPARE(TakePortalScreenshot(30s).convertToFormat(QImage::Format_RGB32), Pattern(12, 9));
    QVERIFY(!Exists(file));
  }

  void aCancelledRequestGivesNoPicture() {
    StartPortal();
    portal_->answer = FakePortal::Answer::Cancelled;
    QVERIFY(TakePortalScreenshot(30s).isNull());
  }

  void aFailedCallGivesNoPicture() {
    StartPortal();
    portal_->answer = FakePortal::Answer::CallFails;
    QVERIFY(TakePortalScreenshot(30s).isNull());
  }

  // A portal that does not answer in time: no picture, the request is
  // closed, and should the answer come after all (mid-game), its file is
  // removed without being read, let alone decoded.
  void aLateAnswersFileIsRemovedUnread() {
    StartPortal();
    portal_->answer = FakePortal::Answer::Silent;
    const QString file = WritePicture(QStringLiteral("late.png"), Pattern(8, 8));
    DirectoryWatch watch(dir_.path());
    QVERIFY(watch.Watching());
    portal_->uri = QUrl::fromLocalFile(file).toString();
    QVERIFY(TakePortalScreenshot(300ms).isNull());
    QTRY_VERIFY_WITH_TIMEOUT(portal_->request.closed > 0, 30000);
    QVERIFY(Exists(file));
    portal_->AnswerLate();
    QTRY_VERIFY_WITH_TIMEOUT(!Exists(file), 30000);
    const uint32_t events = watch.EventsFor(QStringLiteral("late.png"));
    QVERIFY2(events & IN_DELETE, "the removal was not seen");
    QVERIFY2(!(events & IN_ACCESS), "the late answer's file was read");
  }

  // A request that is never answered stays until the program ends, and
  // goes with it.
  void aRequestNeverAnsweredIsLeftToTheEnd() {
    StartPortal();
    portal_->answer = FakePortal::Answer::Silent;
    QVERIFY(TakePortalScreenshot(200ms).isNull());
    QTRY_VERIFY_WITH_TIMEOUT(portal_->request.closed > 0, 30000);
  }

  void onlyOurOwnRegularFileIsTaken() {
    const QString picture = WritePicture(QStringLiteral("target.png"), Pattern(6, 6));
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
    const QString spaced = WritePicture(QStringLiteral("with space.png"), Pattern(3, 2));
    QCOMPARE(TakePortalImageFile(QStringLiteral("file://") + spaced).size(), QSize(3, 2));
    QVERIFY(!Exists(spaced));
    const QString encoded = WritePicture(QStringLiteral("50% done.png"), Pattern(2, 3));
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

  void aDesktopPictureBecomesTheScreens() {
    // One screen, the picture at twice its resolution.
    QPixmap one = ScreenFromDesktopPicture(Pattern(1600, 1200), QRect(0, 0, 800, 600), QRect(0, 0, 800, 600));
    QCOMPARE(one.size(), QSize(1600, 1200));
    QCOMPARE(one.devicePixelRatio(), 2.0);

    // Two screens side by side, the primary one on the right.
    const QImage desktop = Pattern(1800, 600);
    QPixmap right = ScreenFromDesktopPicture(desktop, QRect(1000, 0, 800, 600), QRect(0, 0, 1800, 600));
    QCOMPARE(right.size(), QSize(800, 600));
    QCOMPARE(right.devicePixelRatio(), 1.0);
    QCOMPARE(right.toImage().convertToFormat(QImage::Format_RGB32), desktop.copy(1000, 0, 800, 600));

    // A portal that shows the one screen only.
    QPixmap only = ScreenFromDesktopPicture(Pattern(800, 600), QRect(1000, 0, 800, 600), QRect(0, 0, 1800, 600));
    QCOMPARE(only.size(), QSize(800, 600));

    // A picture of neither.
    QVERIFY(ScreenFromDesktopPicture(Pattern(500, 500), QRect(0, 0, 800, 600), QRect(0, 0, 1800, 600)).isNull());
    QVERIFY(ScreenFromDesktopPicture(QImage(), QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)).isNull());
  }

  void cleanup() {
    if (portal_) {
      portalBus_->unregisterObject(kPortalPath);
      portalBus_->unregisterService(kPortalService);
      portal_.reset();
    }
  }

 private:
  void StartPortal() {
    if (!portalBus_) {
      portalBus_ = std::make_unique<QDBusConnection>(
          QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")));
    }
    QVERIFY(portalBus_->isConnected());
    portal_ = std::make_unique<FakePortal>(*portalBus_);
    QVERIFY(portalBus_->registerObject(kPortalPath, portal_.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(portalBus_->registerService(kPortalService));
  }

  QString WritePicture(const QString& name, const QImage& image) {
    const QString path = dir_.filePath(name);
    if (!image.save(path, "PNG")) return {};
    return path;
  }

  QTemporaryDir dir_;
  std::unique_ptr<QDBusConnection> portalBus_;
  std::unique_ptr<FakePortal> portal_;
};

QTEST_MAIN(PortalScreenshotTest)
#include "PortalScreenshotTest.moc"
