#pragma once
// The app id the desktop portal knows us by. A program outside a sandbox
// has the id of the systemd unit it runs in, where that unit is one a
// desktop made for an application ("app-gnome-org.tilvero.Tilvero-1234.scope"
// when started from GNOME's app grid), and "" elsewhere (a terminal). The
// portal keeps its stored answers, the screenshot permission among them,
// under that id.

#include <QByteArray>
#include <QString>

namespace tilvero {

// The id a unit's name gives, following the names desktops give the units
// they start applications in: app[-<launcher>]-<id>-<random>.scope or
// app[-<launcher>]-<id>[@<random>].service, the id unescaped as systemd
// escapes unit names. "" for any other unit or an id that is not valid.
QString AppIdFromUnitName(const QString& unit);

// The id from the contents of /proc/PID/cgroup: the unit the process runs
// in, on the unified hierarchy, within the user's service manager where
// there is one.
QString AppIdFromCgroup(const QByteArray& procCgroup);

// This process's id.
QString PortalAppIdOfThisProcess();

}  // namespace tilvero
