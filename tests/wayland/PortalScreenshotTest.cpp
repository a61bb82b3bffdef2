// Taking the screen's picture through the desktop portal and KWin, against
// a portal, a permission store and a KWin of our own on a private session
// bus (run under dbus-run-session): the request, the answer on the
// request's path, the file read and removed, and every way it can fail;
// how long the portal is waited for (a question to the user, a backend
// still starting), the second picture after the user allowed it; KWin's
// pixels from the pipe, and the portal where KWin gives none. Also how a
// picture of the whole desktop becomes the screen's. A request we stopped
// waiting for is never closed; its answer's file is removed unread, also
// at the end. What of the portal's file we agree to read, decode and
// remove is tested without a bus, in tests/capture/PortalFileTest.cpp.

#include <sys/inotify.h>
#include <unistd.h>

#include <fcntl.h>
#include <csignal>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSize>
#include <QThread>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "KWinScreenshot.h"
#include "PortalScreenshot.h"
#include "ScreenshotBounds.h"
#include "ScreenCapture.h"
#include "PictureFiles.h"

using namespace std::chrono_literals;
using tilvero::AwaitLateScreenshotAnswers;
using tilvero::CaptureWay;
using tilvero::LateScreenshotAnswersDue;
using tilvero::PortalPatience;
using tilvero::ScreenFromDesktopPicture;
using tilvero::ScreenPictureInAdvance;
using tilvero::SetDesktopSizeForScreenshots;
using tilvero::TakeKWinScreenshot;
using tilvero::TakePortalScreenshot;
using tilvero::TakeWaylandDesktopPicture;
using tilvero::testing::Exists;
using tilvero::testing::Pattern;
using tilvero::testing::StatusKiB;
using tilvero::testing::WritePicture;
using Entries = QMap<QString, QStringList>;

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kStoreService = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
const QString kStorePath = QStringLiteral("/org/freedesktop/impl/portal/PermissionStore");
// The desktop the tests run in, and its portal backend.
const char kDesktop[] = "Test";
const QString kBackendService = QStringLiteral("org.freedesktop.impl.portal.desktop.test");
// The wlroots desktops' backend, which asks nobody.
const QString kWlrBackendService = QStringLiteral("org.freedesktop.impl.portal.desktop.wlr");
const QString kKWinService = QStringLiteral("org.kde.KWin");
const QString kKWinPath = QStringLiteral("/org/kde/KWin/ScreenShot2");

// A limit nothing in these tests comes near, and one every late answer
// misses: the portal's late answers come a whole second late, after the
// short limit's timer (in the same thread) has fired.
constexpr std::chrono::milliseconds kLong = 60s;
constexpr std::chrono::milliseconds kShort = 150ms;
constexpr int kLate = 1000;  // ms

PortalPatience Within(std::chrono::milliseconds limit) { return PortalPatience::Uniform(limit); }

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

// The desktop's permission store, with the screenshot table the test sets.
class FakePermissionStore : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.PermissionStore")

 public:
  bool tableExists = true;
  Entries entries;  // the screenshot table's "screenshot" entries

  // What unsandboxed programs were told, as the portal stores it.
  void SetOurs(const QString& answer) {
    tableExists = true;
    entries[QString()] = QStringList{answer};
  }
  QString Ours() const { return entries.value(QString()).value(0); }

 public slots:
  Entries Lookup(const QString& table, const QString& id, QDBusVariant& data) {
    data = QDBusVariant(QVariant(0u));
    if (!tableExists || table != QLatin1String("screenshot") || id != QLatin1String("screenshot")) {
      sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("No entry"));
      return {};
    }
    return entries;
  }
};

// KWin's screenshot interface: it answers with the picture's layout and
// writes the raw pixels into the caller's pipe from a thread of its own,
// as KWin does, or fails the way the test chooses.
class FakeKWin : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.KWin.ScreenShot2")

 public:
  // ClaimsHuge: describes a picture of 16384 x 16384 and streams bytes.
  enum class Way { Writes, Refuses, Silent, StallsHalfWay, ClosesHalfWay, ColourTable, ClaimsHuge };

  Way way = Way::Writes;
  QImage picture;  // RGB32; each row is sent with padding after it
  static constexpr int kPadding = 8;
  static constexpr int kHugeSide = 16384;
  QVariantMap options;  // what the last call asked for
  int calls = 0;

  ~FakeKWin() override {
    for (std::thread& writer : writers_) writer.join();
    for (const int fd : held_) ::close(fd);
  }

 public slots:
  QVariantMap CaptureWorkspace(const QVariantMap& opts, const QDBusUnixFileDescriptor& pipe) {
    ++calls;
    options = opts;
    if (way == Way::Refuses) {
      sendErrorReply(QStringLiteral("org.kde.KWin.ScreenShot2.Error.NoAuthorized"),
                     QStringLiteral("The process is not authorized to take a screenshot"));
      return {};
    }
    if (way == Way::Silent) {
      setDelayedReply(true);  // and never answers
      return {};
    }
    if (way == Way::ClaimsHuge) {
      // Then streams 64 MiB for as long as the reader takes them, from one
      // small buffer: a reader that took them would hold them.
      const int fd = ::fcntl(pipe.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
      writers_.emplace_back([fd] {
        ::fcntl(fd, F_SETFL, 0);
        static const char kZeros[64 * 1024] = {};
        for (int i = 0; i < 1024; ++i) {
          if (::write(fd, kZeros, sizeof kZeros) <= 0) break;  // the reader gave up
        }
        ::close(fd);
      });
      return {{QStringLiteral("type"), QStringLiteral("raw")},
              {QStringLiteral("width"), uint(kHugeSide)},
              {QStringLiteral("height"), uint(kHugeSide)},
              {QStringLiteral("stride"), uint(kHugeSide * 4)},
              {QStringLiteral("format"), uint(QImage::Format_RGB32)},
              {QStringLiteral("scale"), 1.0}};
    }
    const qsizetype stride = picture.bytesPerLine() + kPadding;
    QByteArray bytes(stride * picture.height(), '\0');
    for (int y = 0; y < picture.height(); ++y) {
      std::memcpy(bytes.data() + y * stride, picture.constScanLine(y), static_cast<size_t>(picture.bytesPerLine()));
    }
    if (way == Way::StallsHalfWay || way == Way::ClosesHalfWay) bytes.truncate(bytes.size() / 2);
    const int fd = ::fcntl(pipe.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    // Stalled: the pipe stays open, and nothing more comes.
    if (way == Way::StallsHalfWay) held_.push_back(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    writers_.emplace_back([fd, bytes] {
      ::fcntl(fd, F_SETFL, 0);
      for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
        if (wrote <= 0) break;  // the reader gave up
        sent += wrote;
      }
      ::close(fd);
    });
    const uint format = way == Way::ColourTable ? QImage::Format_Indexed8 : QImage::Format_RGB32;
    return {{QStringLiteral("type"), QStringLiteral("raw")},
            {QStringLiteral("width"), uint(picture.width())},
            {QStringLiteral("height"), uint(picture.height())},
            {QStringLiteral("stride"), uint(stride)},
            {QStringLiteral("format"), format},
            {QStringLiteral("scale"), 1.0}};
  }

 private:
  std::vector<std::thread> writers_;
  std::vector<int> held_;
};

// The screenshot portal as the desktop offers it, with the answer the test
// chooses. It listens on a bus connection of its own.
class FakePortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

 public:
  // Late: success a second after the request. AsksUser: as GNOME does
  // without a stored permission, asks the user (who takes a moment), stores
  // the answer, and on "allow" answers with a picture taken as the
  // question closes (`dialogUri`); with one stored, answers at once.
  // NeverReplies: the call itself is never answered. CancelsFirst: the
  // first request is cancelled though nobody was asked, as KDE's portal
  // does now and then; the next succeeds.
  enum class Answer {
    Success,
    Cancelled,
    CallFails,
    Silent,
    AnswerFirst,
    OwnHandle,
    Late,
    AsksUser,
    NeverReplies,
    CancelsFirst
  };

  explicit FakePortal(QDBusConnection bus) : bus_(bus) {}

  Answer answer = Answer::Success;
  QString uri;  // what a successful answer names
  QString dialogUri;
  FakePermissionStore* store = nullptr;
  bool userAllows = true;
  int requests = 0;
  // What the last call asked for, and where its answer went.
  QVariantMap options;
  QString parentWindow;
  QString requestPath;
  FakeRequest request;

  // Answers the last request now: success with `uri`.
  void AnswerLate() { Respond(0, QVariantMap{{QStringLiteral("uri"), uri}}); }

 public slots:
  QDBusObjectPath Screenshot(const QString& parent, const QVariantMap& opts) {
    ++requests;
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
      case Answer::NeverReplies:
        setDelayedReply(true);
        return {};
      case Answer::CancelsFirst:
        QTimer::singleShot(0, this, [this] {
          if (requests == 1) {
            Respond(1, {});
          } else {
            AnswerLate();
          }
        });
        return QDBusObjectPath(requestPath);
      case Answer::Cancelled:
        QTimer::singleShot(0, this, [this] { Respond(1, {}); });
        return QDBusObjectPath(requestPath);
      case Answer::Success:
        QTimer::singleShot(0, this, [this] { AnswerLate(); });
        return QDBusObjectPath(requestPath);
      case Answer::Late:
        QTimer::singleShot(kLate, this, [this] { AnswerLate(); });
        return QDBusObjectPath(requestPath);
      case Answer::AsksUser:
        if (store->Ours() == QLatin1String("yes")) {
          QTimer::singleShot(0, this, [this] { AnswerLate(); });
        } else if (store->Ours() == QLatin1String("no")) {
          QTimer::singleShot(0, this, [this] { Respond(2, {}); });
        } else {
          QTimer::singleShot(300, this, [this] {
            store->SetOurs(userAllows ? QStringLiteral("yes") : QStringLiteral("no"));
            if (userAllows) {
              Respond(0, QVariantMap{{QStringLiteral("uri"), dialogUri}});
            } else {
              Respond(2, {});
            }
          });
        }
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
    qDBusRegisterMetaType<Entries>();
    qRegisterMetaType<QDBusVariant>();
    // The desktop whose portal backend the tests own or not.
    qputenv("XDG_CURRENT_DESKTOP", kDesktop);
    // A fake KWin's writer finds the pipe closed when the reader gave up.
    std::signal(SIGPIPE, SIG_IGN);
  }

  // A desktop larger than any test's picture.
  void init() { SetDesktopSizeForScreenshots(QSize(4096, 4096)); }

  void noPortalOnTheBusGivesNoPicture() { QVERIFY(TakePortalScreenshot(Within(10s)).isNull()); }

  void theAnsweredFileIsReadAndRemoved() {
    StartPortal();
    const QString file = WritePicture(dir_, QStringLiteral("shot one.png"), Pattern(48, 32));
    DirectoryWatch watch(dir_.path());
    QVERIFY(watch.Watching());
    portal_->uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    const QImage image = TakePortalScreenshot(Within(30s));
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
    portal_->uri = QUrl::fromLocalFile(WritePicture(dir_, QStringLiteral("a.png"), Pattern(4, 4))).toString();
    QVERIFY(!TakePortalScreenshot(Within(30s)).isNull());
    const QString first = portal_->options.value(QStringLiteral("handle_token")).toString();
    portal_->uri = QUrl::fromLocalFile(WritePicture(dir_, QStringLiteral("b.png"), Pattern(4, 4))).toString();
    QVERIFY(!TakePortalScreenshot(Within(30s)).isNull());
    QVERIFY(portal_->options.value(QStringLiteral("handle_token")).toString() != first);
  }

  void anAnswerBeforeTheReplyIsHeard() {
    StartPortal();
    portal_->answer = FakePortal::Answer::AnswerFirst;
    const QString file = WritePicture(dir_, QStringLiteral("early.png"), Pattern(20, 10));
    portal_->uri = QUrl::fromLocalFile(file).toString();
    QCOMPARE(TakePortalScreenshot(Within(30s)).convertToFormat(QImage::Format_RGB32), Pattern(20, 10));
    QVERIFY(!Exists(file));
  }

  void anAnswerOnThePortalsOwnPathIsHeard() {
    StartPortal();
    portal_->answer = FakePortal::Answer::OwnHandle;
    const QString file = WritePicture(dir_, QStringLiteral("own.png"), Pattern(12, 9));
    portal_->uri = QUrl::fromLocalFile(file).toString();
    QCOMPARE(TakePortalScreenshot(Within(30s)).convertToFormat(QImage::Format_RGB32), Pattern(12, 9));
    QVERIFY(!Exists(file));
  }

  void aCancelledRequestGivesNoPicture() {
    StartPortal();
    portal_->answer = FakePortal::Answer::Cancelled;
    QVERIFY(TakePortalScreenshot(Within(30s)).isNull());
  }

  void aFailedCallGivesNoPicture() {
    StartPortal();
    portal_->answer = FakePortal::Answer::CallFails;
    QVERIFY(TakePortalScreenshot(Within(30s)).isNull());
  }

  // A portal that does not answer in time: no picture, and the request is
  // not closed (a closed request is dropped, and the file its backend wrote
  // never named). Should the answer come after all (mid-game), its file is
  // removed without being read, let alone decoded.
  void aLateAnswersFileIsRemovedUnread() {
    StartPortal();
    portal_->answer = FakePortal::Answer::Silent;
    const QString file = WritePicture(dir_, QStringLiteral("late.png"), Pattern(8, 8));
    DirectoryWatch watch(dir_.path());
    QVERIFY(watch.Watching());
    portal_->uri = QUrl::fromLocalFile(file).toString();
    QVERIFY(TakePortalScreenshot(Within(300ms)).isNull());
    QCOMPARE(LateScreenshotAnswersDue(), 1);
    QTest::qWait(200);
    QCOMPARE(portal_->request.closed, 0);
    QVERIFY(Exists(file));
    portal_->AnswerLate();
    QVERIFY2(QTest::qWaitFor([&] { return !Exists(file); }, 30000), "the late answer's file is still there 30 s later");
    QCOMPARE(LateScreenshotAnswersDue(), 0);
    const uint32_t events = watch.EventsFor(QStringLiteral("late.png"));
    QVERIFY2(events & IN_DELETE, "the removal was not seen");
    QVERIFY2(!(events & IN_ACCESS), "the late answer's file was read");
  }

  // The player leaves while an answer is still due: the program waits for
  // it, up to its limit, and removes its file; at the limit it says that
  // the answer is still due.
  void anAnswerDueAtTheEndIsWaitedFor() {
    StartPortal();
    portal_->answer = FakePortal::Answer::Silent;
    const QString file = WritePicture(dir_, QStringLiteral("due at the end.png"), Pattern(8, 8));
    portal_->uri = QUrl::fromLocalFile(file).toString();
    QVERIFY(TakePortalScreenshot(Within(200ms)).isNull());
    QVERIFY(!AwaitLateScreenshotAnswers(300ms));
    QVERIFY(Exists(file));
    QTimer::singleShot(kLate, portal_.get(), [this] { portal_->AnswerLate(); });
    QVERIFY(AwaitLateScreenshotAnswers(kLong));
    QVERIFY2(!Exists(file), "the answer's file is left on disk");
    QCOMPARE(portal_->request.closed, 0);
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

  // How long the portal is waited for: a portal that answers a second late
  // gets its picture through only where the state calls for the longer
  // limit (the other limits set so short that the late answer misses
  // them).
  void thePortalIsWaitedForAsItsStateNeeds_data() {
    QTest::addColumn<QString>("stored");  // "none": no store; "no table"; "": no entry; "yes"
    QTest::addColumn<bool>("backendUp");
    QTest::addColumn<qint64>("answer");  // the limits, ms
    QTest::addColumn<qint64>("starting");
    QTest::addColumn<qint64>("user");
    QTest::addColumn<qint64>("taken");
    QTest::addColumn<bool>("replies");  // the call returns the request's handle
    QTest::addColumn<bool>("picture");
    const qint64 lo = kShort.count(), hi = kLong.count();
    QTest::newRow("allowed before, running, taken: waited for")
        << "yes" << true << lo << lo << lo << hi << true << true;
    QTest::newRow("allowed before, running: the usual limit") << "yes" << true << lo << hi << hi << lo << true << false;
    QTest::newRow("the call never returns: the usual limit") << "yes" << true << lo << lo << lo << hi << false << false;
    QTest::newRow("allowed before, backend starting") << "yes" << false << lo << hi << lo << lo << true << true;
    QTest::newRow("not yet asked: time for the user") << "" << true << lo << lo << hi << lo << true << true;
    QTest::newRow("not yet asked, no table yet: time for the user")
        << "no table" << true << lo << lo << hi << lo << true << true;
    QTest::newRow("no permission store: time for the user") << "none" << true << lo << lo << hi << lo << true << true;
    QTest::newRow("not yet asked: the user's time, not the start's")
        << "" << true << lo << hi << lo << lo << true << false;
  }

  void thePortalIsWaitedForAsItsStateNeeds() {
    QFETCH(QString, stored);
    QFETCH(bool, backendUp);
    QFETCH(qint64, answer);
    QFETCH(qint64, starting);
    QFETCH(qint64, user);
    QFETCH(qint64, taken);
    QFETCH(bool, replies);
    QFETCH(bool, picture);
    StartPortal();
    if (stored != QLatin1String("none")) StartStore();
    if (store_ && stored == QLatin1String("no table")) store_->tableExists = false;
    if (store_ && stored == QLatin1String("yes")) store_->SetOurs(stored);
    if (backendUp) OwnBackend();
    portal_->answer = replies ? FakePortal::Answer::Late : FakePortal::Answer::NeverReplies;
    const QString file = WritePicture(dir_, QStringLiteral("late.png"), Pattern(10, 6));
    portal_->uri = QUrl::fromLocalFile(file).toString();
    const QImage image =
        TakePortalScreenshot(PortalPatience{std::chrono::milliseconds(answer), std::chrono::milliseconds(starting),
                                            std::chrono::milliseconds(user), std::chrono::milliseconds(taken)});
    QCOMPARE(!image.isNull(), picture);
    if (picture) QVERIFY(!Exists(file));
  }

  // GNOME asks the user first when no answer is stored. Allowed, the
  // picture taken as the question closed is removed unread and a second,
  // silent one opens the puzzle; denied, no picture and no second request.
  void aQuestionToTheUser_data() {
    QTest::addColumn<QString>("stored");  // "": never asked
    QTest::addColumn<bool>("allows");     // the user's answer, when asked
    QTest::addColumn<bool>("picture");
    QTest::addColumn<int>("requests");
    QTest::newRow("first start, allowed") << "" << true << true << 2;
    QTest::newRow("first start, denied") << "" << false << false << 1;
    QTest::newRow("allowed before") << "yes" << false << true << 1;
    QTest::newRow("denied before") << "no" << true << false << 1;
  }

  void aQuestionToTheUser() {
    QFETCH(QString, stored);
    QFETCH(bool, allows);
    QFETCH(bool, picture);
    QFETCH(int, requests);
    StartPortal();
    StartStore();
    OwnBackend();
    if (!stored.isEmpty()) store_->SetOurs(stored);
    portal_->answer = FakePortal::Answer::AsksUser;
    portal_->store = store_.get();
    portal_->userAllows = allows;
    const QString dialog = WritePicture(dir_, QStringLiteral("with the question.png"), Pattern(7, 5));
    const QString clean = WritePicture(dir_, QStringLiteral("clean.png"), Pattern(16, 12));
    portal_->dialogUri = QUrl::fromLocalFile(dialog).toString();
    portal_->uri = QUrl::fromLocalFile(clean).toString();
    DirectoryWatch watch(dir_.path());
    QVERIFY(watch.Watching());

    const QImage image = TakePortalScreenshot(PortalPatience{kLong / 2, kLong / 2, kLong});
    QCOMPARE(portal_->requests, requests);
    if (picture) {
      QCOMPARE(image.convertToFormat(QImage::Format_RGB32), Pattern(16, 12));
      QVERIFY(!Exists(clean));
    } else {
      QVERIFY(image.isNull());
    }
    if (requests == 2) {
      QVERIFY2(!Exists(dialog), "the picture taken as the question closed is left on disk");
      QVERIFY2(!(watch.EventsFor(QStringLiteral("with the question.png")) & IN_ACCESS),
               "the picture taken as the question closed was read");
    }
    if (stored.isEmpty()) QCOMPARE(store_->Ours(), allows ? QStringLiteral("yes") : QStringLiteral("no"));
  }

  // A request cancelled though nobody was asked is made once more; a cancel
  // where the user may have been asked stands.
  void aCancelNobodyAskedForIsAskedOnceMore_data() {
    QTest::addColumn<QString>("stored");  // "": never asked
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("picture");
    QTest::newRow("allowed before") << "yes" << kBackendService << 2 << true;
    QTest::newRow("a backend that asks nobody") << "" << kWlrBackendService << 2 << true;
    QTest::newRow("never asked: the cancel may be the user's") << "" << kBackendService << 1 << false;
  }

  void aCancelNobodyAskedForIsAskedOnceMore() {
    QFETCH(QString, stored);
    QFETCH(QString, backend);
    QFETCH(int, requests);
    QFETCH(bool, picture);
    StartPortal();
    StartStore();
    if (!stored.isEmpty()) store_->SetOurs(stored);
    QVERIFY(portalBus_->registerService(backend));
    portal_->answer = FakePortal::Answer::CancelsFirst;
    const QString file = WritePicture(dir_, QStringLiteral("second.png"), Pattern(9, 7));
    portal_->uri = QUrl::fromLocalFile(file).toString();
    const QImage image = TakePortalScreenshot(PortalPatience{kLong / 2, kLong / 2, kLong});
    QCOMPARE(portal_->requests, requests);
    QCOMPARE(!image.isNull(), picture);
    if (picture) {
      QCOMPARE(image.convertToFormat(QImage::Format_RGB32), Pattern(9, 7));
      QVERIFY(!Exists(file));
    }
  }

  // KWin's answer claiming a picture of 16384 x 16384 (a gigabyte) on a
  // desktop of 1920 x 1080 is refused before any memory is committed for
  // it or any byte read: no picture, at once, and next to no memory.
  void aHugeKWinAnswerCostsNoMemory() {
    SetDesktopSizeForScreenshots(QSize(1920, 1080));
    StartKWin();
    kwin_->way = FakeKWin::Way::ClaimsHuge;
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    QVERIFY(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
    clear.close();
    const qint64 before = StatusKiB("VmHWM:");
    QVERIFY(before > 0);
    QElapsedTimer taken;
    taken.start();
    QVERIFY(TakeKWinScreenshot(kLong).isNull());
    const qint64 added = StatusKiB("VmHWM:") - before;
    QVERIFY2(added < 16 * 1024, qPrintable(QStringLiteral("the refusal cost %1 KiB").arg(added)));
    // Refused on the answer itself, not after waiting out the limit.
    QVERIFY2(taken.elapsed() < std::chrono::milliseconds(kLong).count(),
             qPrintable(QStringLiteral("%1 ms").arg(taken.elapsed())));
    QCOMPARE(kwin_->calls, 1);
  }

  // Asked for in advance, on a thread of its own, the picture comes only
  // where nobody is asked: where the user may be asked, nothing is
  // requested and the program asks later, with its window in front.
  void askedInAdvanceOnlyWhereNobodyIsAsked_data() {
    QTest::addColumn<QString>("stored");  // "none": no store; "": never asked
    QTest::addColumn<bool>("needsUser");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<int>("requests");
    QTest::newRow("allowed before") << "yes" << false << true << 1;
    QTest::newRow("denied before") << "no" << false << false << 1;
    QTest::newRow("never asked") << "" << true << false << 0;
    QTest::newRow("no permission store") << "none" << true << false << 0;
  }

  void askedInAdvanceOnlyWhereNobodyIsAsked() {
    QFETCH(QString, stored);
    QFETCH(bool, needsUser);
    QFETCH(bool, picture);
    QFETCH(int, requests);
    StartPortal();
    if (stored != QLatin1String("none")) StartStore();
    if (store_ && !stored.isEmpty()) store_->SetOurs(stored);
    OwnBackend();
    portal_->answer = FakePortal::Answer::AsksUser;
    portal_->store = store_.get();
    portal_->uri =
        QUrl::fromLocalFile(WritePicture(dir_, QStringLiteral("in advance.png"), Pattern(16, 12))).toString();

    QImage image;
    bool userNeeded = !needsUser;
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> thread(QThread::create([&] {
      image = TakePortalScreenshot(PortalPatience{kLong / 2, kLong / 2, kLong}, &userNeeded);
      done = true;
    }));
    thread->start();
    QVERIFY2(QTest::qWaitFor([&] { return done.load(); }, 60000), "the capture did not end within 60 s");
    thread->wait();
    QCOMPARE(userNeeded, needsUser);
    QCOMPARE(portal_->requests, requests);
    QCOMPARE(!image.isNull(), picture);
    if (picture) QCOMPARE(image.convertToFormat(QImage::Format_RGB32), Pattern(16, 12));
  }

  // The program's own start in a Wayland session: asked for as soon as the
  // toolkit runs, taken when start-up wants it, the screen's part of it.
  // Where the user must be asked first, the same start asks then.
  void thePictureAskedInAdvanceIsTheScreens_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("requests");
    QTest::newRow("allowed before: asked in advance") << "yes" << 1;
    QTest::newRow("never asked: asked when wanted, then again silently") << "" << 2;
  }

  void thePictureAskedInAdvanceIsTheScreens() {
    QFETCH(QString, stored);
    QFETCH(int, requests);
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen != nullptr);
    const QImage desktop = Pattern(screen->geometry().width(), screen->geometry().height());
    StartPortal();
    StartStore();
    if (!stored.isEmpty()) store_->SetOurs(stored);
    OwnBackend();
    portal_->answer = FakePortal::Answer::AsksUser;
    portal_->store = store_.get();
    portal_->uri = QUrl::fromLocalFile(WritePicture(dir_, QStringLiteral("desktop.png"), desktop)).toString();
    portal_->dialogUri =
        QUrl::fromLocalFile(WritePicture(dir_, QStringLiteral("with the question.png"), Pattern(7, 5))).toString();

    // The offscreen platform is no Wayland session but for this.
    qputenv("XDG_SESSION_TYPE", "wayland");
    QPixmap taken;
    {
      ScreenPictureInAdvance advance(screen);
      taken = advance.Take(screen);
    }
    qunsetenv("XDG_SESSION_TYPE");
    QCOMPARE(portal_->requests, requests);
    QCOMPARE(taken.toImage().convertToFormat(QImage::Format_RGB32), desktop);
  }

  // A request given up on by a thread that then ends still removes the
  // file of an answer that comes after all.
  void aLateAnswerToAnEndedThreadIsRemoved() {
    StartPortal();
    portal_->answer = FakePortal::Answer::Silent;
    const QString file = WritePicture(dir_, QStringLiteral("late for the thread.png"), Pattern(8, 8));
    portal_->uri = QUrl::fromLocalFile(file).toString();
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> thread(QThread::create([&done] {
      (void)TakePortalScreenshot(Within(300ms));
      done = true;
    }));
    thread->start();
    QVERIFY2(QTest::qWaitFor([&] { return done.load(); }, 60000), "the capture did not end within 60 s");
    thread->wait();
    QCOMPARE(LateScreenshotAnswersDue(), 1);
    portal_->AnswerLate();
    QVERIFY2(QTest::qWaitFor([&] { return !Exists(file); }, 30000), "the late answer's file is still there 30 s later");
    QCOMPARE(portal_->request.closed, 0);
  }

  // KWin first: its pixels, read from the pipe, without the pointer, at
  // the screen's own resolution; the portal wherever KWin gives no picture,
  // and never a wait on KWin past the usual limit.
  void kwinFirstThenThePortal_data() {
    QTest::addColumn<QString>("kwin");  // how KWin answers; "absent": no KWin
    QTest::addColumn<bool>("fromKWin");
    QTest::newRow("KWin writes the picture") << "writes" << true;
    QTest::newRow("no KWin") << "absent" << false;
    QTest::newRow("KWin refuses") << "refuses" << false;
    QTest::newRow("KWin never answers") << "silent" << false;
    QTest::newRow("KWin stalls half way") << "stalls" << false;
    QTest::newRow("KWin closes the pipe half way") << "closes" << false;
    QTest::newRow("KWin sends a picture with a colour table") << "colour table" << false;
  }

  void kwinFirstThenThePortal() {
    QFETCH(QString, kwin);
    QFETCH(bool, fromKWin);
    StartPortal();
    const QString file = WritePicture(dir_, QStringLiteral("portal.png"), Pattern(16, 9));
    portal_->uri = QUrl::fromLocalFile(file).toString();
    const QImage desktop = Pattern(200, 150);  // more than a pipe holds at once
    if (kwin != QLatin1String("absent")) {
      StartKWin();
      kwin_->picture = desktop;
      const std::map<QString, FakeKWin::Way> ways{{QStringLiteral("writes"), FakeKWin::Way::Writes},
                                                  {QStringLiteral("refuses"), FakeKWin::Way::Refuses},
                                                  {QStringLiteral("silent"), FakeKWin::Way::Silent},
                                                  {QStringLiteral("stalls"), FakeKWin::Way::StallsHalfWay},
                                                  {QStringLiteral("closes"), FakeKWin::Way::ClosesHalfWay},
                                                  {QStringLiteral("colour table"), FakeKWin::Way::ColourTable}};
      kwin_->way = ways.at(kwin);
    }

    CaptureWay source = CaptureWay::None;
    // KWin gets the usual limit, short here: what it does not deliver by
    // then, the portal replaces.
    const QImage image = TakeWaylandDesktopPicture(PortalPatience{500ms, kLong, kLong}, &source);
    if (fromKWin) {
      QCOMPARE(source, CaptureWay::KWin);
      QCOMPARE(image.convertToFormat(QImage::Format_RGB32), desktop);
      QCOMPARE(kwin_->options.value(QStringLiteral("include-cursor")), QVariant(false));
      QCOMPARE(kwin_->options.value(QStringLiteral("native-resolution")), QVariant(true));
      QCOMPARE(portal_->requests, 0);
      QVERIFY(Exists(file));
    } else {
      QCOMPARE(source, CaptureWay::Portal);
      QCOMPARE(image.convertToFormat(QImage::Format_RGB32), Pattern(16, 9));
      if (kwin_) QCOMPARE(kwin_->calls, 1);
    }
  }

  void cleanup() {
    // A request a test stopped waiting for is answered before the next
    // test, which counts its own.
    if (portal_ && LateScreenshotAnswersDue() > 0) {
      portal_->AnswerLate();
      QVERIFY(AwaitLateScreenshotAnswers(kLong));
    }
    if (kwin_) {
      portalBus_->unregisterObject(kKWinPath);
      portalBus_->unregisterService(kKWinService);
      kwin_.reset();
    }
    if (store_) {
      portalBus_->unregisterObject(kStorePath);
      portalBus_->unregisterService(kStoreService);
      store_.reset();
    }
    if (portalBus_) {
      portalBus_->unregisterService(kBackendService);
      portalBus_->unregisterService(kWlrBackendService);
    }
    if (portal_) {
      portalBus_->unregisterObject(kPortalPath);
      portalBus_->unregisterService(kPortalService);
      portal_.reset();
    }
  }

 private:
  // The fake desktop's own connection, which the fake portal and KWin share.
  void ConnectPortalBus() {
    if (!portalBus_) {
      portalBus_ = std::make_unique<QDBusConnection>(
          QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")));
    }
    QVERIFY(portalBus_->isConnected());
  }

  void StartPortal() {
    ConnectPortalBus();
    portal_ = std::make_unique<FakePortal>(*portalBus_);
    QVERIFY(portalBus_->registerObject(kPortalPath, portal_.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(portalBus_->registerService(kPortalService));
  }

  void StartStore() {
    store_ = std::make_unique<FakePermissionStore>();
    QVERIFY(portalBus_->registerObject(kStorePath, store_.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(portalBus_->registerService(kStoreService));
  }

  void StartKWin() {
    ConnectPortalBus();
    kwin_ = std::make_unique<FakeKWin>();
    QVERIFY(portalBus_->registerObject(kKWinPath, kwin_.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(portalBus_->registerService(kKWinService));
  }

  // The portal's backend for this desktop runs.
  void OwnBackend() { QVERIFY(portalBus_->registerService(kBackendService)); }

  QTemporaryDir dir_;
  std::unique_ptr<QDBusConnection> portalBus_;
  std::unique_ptr<FakePortal> portal_;
  std::unique_ptr<FakePermissionStore> store_;
  std::unique_ptr<FakeKWin> kwin_;
};

QTEST_MAIN(PortalScreenshotTest)
#include "PortalScreenshotTest.moc"
