/*
 * Passes each mark to the sink set last, or drops it.
 */
#include "StartupTrace.h"

namespace tilvero {

namespace {
StartupSink sink = nullptr;
}

void SetStartupSink(StartupSink newSink) { sink = newSink; }

void MarkStartup(StartupMark mark) {
  if (sink != nullptr) sink(mark);
}

}  // namespace tilvero
