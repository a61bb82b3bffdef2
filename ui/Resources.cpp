/*
 * Registers the built-in resources once per process, from a global function because
 * Q_INIT_RESOURCE cannot be used inside a namespace.
 */
#include "Resources.h"

#include <QtCore/qglobal.h>

#include <mutex>

static void RegisterTilveroResources() { Q_INIT_RESOURCE(tilvero); }

namespace tilvero {

void RegisterResources() {
  static std::once_flag once;
  std::call_once(once, RegisterTilveroResources);
}

}  // namespace tilvero
