#pragma once
// The screen the puzzle covers. On X11 the toolkit knows the screen the
// user made primary. A Wayland compositor tells its clients no such thing,
// and the toolkit takes whichever output was announced first; so there the
// desktop is asked: sway's focused output (sway's own socket), KDE
// Plasma's first output (KWin's order, on its Wayland socket), GNOME's
// primary monitor (Mutter's display settings on the session bus). Where
// the desktop tells nothing, the toolkit's primary screen it is.

#include <QList>
#include <chrono>
#include <optional>

#include "DesktopOutput.h"

class QByteArray;
class QDBusConnection;
class QDeadlineTimer;
class QScreen;

namespace tilvero {

// Of `screens` (their names and corners), the one that is `wanted`: by
// name, else by corner; -1 when none is.
int MatchScreen(const QList<DesktopOutput>& screens, const DesktopOutput& wanted);

// GNOME's primary monitor, from Mutter's display settings; none where
// Mutter does not answer by `deadline`.
std::optional<DesktopOutput> GnomePrimaryMonitor(const QDBusConnection& bus, const QDeadlineTimer& deadline);

// The output sway's GET_OUTPUTS reply (JSON) marks focused; none where
// there is none.
std::optional<DesktopOutput> SwayFocusedOutput(const QByteArray& outputsJson);

// The same, asked of the sway whose socket is `socketPath`; none where
// sway does not answer within `limit`.
std::optional<DesktopOutput> AskSwayForFocusedOutput(const QByteArray& socketPath, std::chrono::milliseconds limit);

// The screen for the puzzle's window and for the part of the desktop's
// picture it shows; asked once, at start-up. Needs the toolkit's
// application.
QScreen* ScreenForThePuzzle();

}  // namespace tilvero
