#include "SessionBus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tilvero {

bool SessionBusFound(const char* address, const char* runtimeDir) {
  if (address != nullptr && *address != '\0') return true;
  if (runtimeDir == nullptr || *runtimeDir == '\0') return false;
  // The same test libdbus makes: a socket, not followed through a link,
  // owned by us.
  const std::string socket = std::string(runtimeDir) + "/bus";
  struct stat info {};
  return ::lstat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid();
}

bool SessionBusFound() {
  return SessionBusFound(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"));
}

}  // namespace tilvero
