#include "WindowSystemWarmUp.h"

#include <QGuiApplication>
#include <QOpenGLContext>

namespace tilvero {

void WarmUpWindowSystem() {
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
  // The toolkit answers this from its buffer integration, which it sets
  // up on the first question.
  static_cast<void>(QOpenGLContext::supportsThreadedOpenGL());
}

}  // namespace tilvero
