#pragma once
// The screen's picture through the desktop portal. On Wayland a client may
// not read the screen itself; it asks the session's screenshot portal
// (org.freedesktop.portal.Screenshot) for a picture of the whole desktop,
// without a dialog to choose what it shows, and the portal answers with
// the name of a file it has written. We read that file and remove it at
// once: the screen's picture never stays on disk because of us.

#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>

namespace tilvero {

// How long the portal's picture is waited for. The portal may first have
// to start, or to ask the user.
struct PortalPatience {
  // A portal that is up and takes the picture without asking anyone, until
  // it has taken the request.
  std::chrono::milliseconds answer{5000};
  // A portal, or its desktop's part of it (the backend), not running yet:
  // the first request starts it, which on a busy machine takes seconds.
  std::chrono::milliseconds starting{30000};
  // A portal that may be asking the user whether programs may take
  // screenshots (GNOME asks "Allow Applications to Take Screenshots?" until
  // the answer is stored): time enough for a person to read and answer.
  std::chrono::milliseconds user{90000};
  // A portal that has taken the request (its call returned the request's
  // handle): it is at work on the picture, which on a busy machine or a
  // large desktop takes seconds. The picture is what the program is for,
  // so a working desktop that is slow is waited for.
  std::chrono::milliseconds taken{30000};

  // The same limit for everything.
  static PortalPatience Uniform(std::chrono::milliseconds limit) { return {limit, limit, limit, limit}; }
};

// What the desktop's permission store holds about screenshots taken
// without a dialog by programs outside a sandbox.
enum class ScreenshotPermission {
  Unknown,    // no store answered
  NotStored,  // never asked: the portal asks the user first
  Granted,
  Denied,  // the portal refuses at once
};

// The store's entries (app id -> its permissions) for screenshots, as its
// Lookup gives them, read for the app id the portal knows us by.
ScreenshotPermission PermissionFromEntries(const QMap<QString, QStringList>& entries, const QString& appId);

// Whether the portal's backend for this desktop runs: the one named after
// a desktop of `currentDesktops` ($XDG_CURRENT_DESKTOP, names separated by
// ':') that is installed (`activatable`) or running (`owned`), or, where
// no desktop has one of its own, any backend at all.
bool PortalBackendUp(const QStringList& owned, const QStringList& activatable, const QString& currentDesktops);

// Whether the backend that serves this desktop asks nobody before it takes
// a picture (the wlroots one, which runs a screenshot tool): no desktop of
// `currentDesktops` has a backend of its own, and the wlroots one is there.
bool PortalBackendAsksNobody(const QStringList& owned, const QStringList& activatable, const QString& currentDesktops);

// How long a request may take, given whether the portal and its backend
// already run and what the permission store says.
std::chrono::milliseconds PortalLimit(const PortalPatience& patience, bool portalUp, bool backendUp,
                                      ScreenshotPermission permission);

// Asks the portal for the desktop's picture and waits for it as long as
// `patience` allows; no input is handled meanwhile. Where the user was
// asked first (the permission was not stored and is now granted), the
// picture taken while the question closed is removed unread and a second
// one, silent, taken. A request cancelled where nobody was asked (the
// permission stored as granted, or a backend that asks nobody) is made once
// more. Returns a null image when there is no portal, it refuses or fails,
// it does not answer in time, or its file is not a readable image. With
// `needsUser` given, nothing is requested where the portal may ask the
// user first: it learns true then.
//
// A request not answered in time is never closed: a portal that drops a
// closed request never names the file its backend may have written. It is
// listened to on the main thread instead, and its answer's file removed
// unread (see AwaitLateScreenshotAnswers).
QImage TakePortalScreenshot(const PortalPatience& patience = {}, bool* needsUser = nullptr);

// How many requests we stopped waiting for may still be answered. Called
// from any thread.
int LateScreenshotAnswersDue();

// Runs the calling (main) thread's events, no input, until every request we
// stopped waiting for is answered and its file removed, or `limit` passes.
// False when answers are still due at the limit.
bool AwaitLateScreenshotAnswers(std::chrono::milliseconds limit);

// The part of a picture of the whole desktop (`desktop`, in screen
// pixels) that shows `screen`, as a pixmap whose device pixel ratio tells
// how many image pixels make one screen pixel. A picture in the proportions
// of the screen alone is taken as the screen's. Null when `picture` is, or
// when it has the proportions of neither.
QPixmap ScreenFromDesktopPicture(const QImage& picture, const QRect& screen, const QRect& desktop);

}  // namespace tilvero
