#pragma once
// How a run-time error reaches the user: a message with its text. The
// program then ends with a non-zero status. Tests put their own reporter in
// place of the message box.

#include <QString>
#include <functional>

namespace tilvero {

using FatalErrorReporter = std::function<void(const QString& text)>;

void ReportFatalError(const QString& text);

// Returns the reporter that was in place.
FatalErrorReporter SetFatalErrorReporter(FatalErrorReporter reporter);

}  // namespace tilvero
