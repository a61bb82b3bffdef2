#pragma once
// Whether the D-Bus library will find the session's bus by itself. Where
// it finds none, it would launch a bus of its own (a daemon, files in the
// home folder) the first time anyone asks for one.

namespace tilvero {

// libdbus takes the session bus's address from DBUS_SESSION_BUS_ADDRESS
// (`address`) or, when that is unset or empty, from a socket named "bus"
// in the user's runtime directory (`runtimeDir`, $XDG_RUNTIME_DIR) that
// belongs to the user. Either may be null.
bool SessionBusFound(const char* address, const char* runtimeDir);

// The same, for this process's environment.
bool SessionBusFound();

}  // namespace tilvero
