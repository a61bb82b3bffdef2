/*
 * Keeps one reporter for the whole program, a message box until another is set, and hands it each
 * error text.
 */
#include "FatalError.h"

#include <QApplication>
#include <QMessageBox>

namespace tilvero {

namespace {

void ShowMessageBox(const QString& text) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok);
  box.exec();
}

FatalErrorReporter& Reporter() {
  static FatalErrorReporter reporter = ShowMessageBox;
  return reporter;
}

}  // namespace

void ReportFatalError(const QString& text) { Reporter()(text); }

FatalErrorReporter SetFatalErrorReporter(FatalErrorReporter reporter) {
  // Moved out before the new one overwrites it, so the caller can put it back later.
  FatalErrorReporter previous = std::move(Reporter());
  Reporter() = std::move(reporter);
  return previous;
}

}  // namespace tilvero
