/*
 * Tests the display name first and consults the session type only when that name is null or empty.
 */
#include "WaylandSession.h"

#include <cstdlib>
#include <cstring>

namespace tilvero {

bool InWaylandSession(const char* waylandDisplay, const char* sessionType) {
  if (waylandDisplay != nullptr && *waylandDisplay != '\0') return true;
  // The match is exact and case-sensitive: "Wayland" gives false.
  return sessionType != nullptr && std::strcmp(sessionType, "wayland") == 0;
}

bool InWaylandSession() { return InWaylandSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE")); }

}  // namespace tilvero
