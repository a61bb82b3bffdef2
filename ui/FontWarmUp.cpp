/*
 * Runs one font lookup on a worker thread and drops the answer; only the loading it causes counts.
 */
#include "FontWarmUp.h"

#include <QFontDatabase>
#include <QString>

namespace tilvero {

FontWarmUp::FontWarmUp(const char* family)
    : done_(std::async(std::launch::async, [name = QString::fromUtf8(family)] { QFontDatabase::hasFamily(name); })) {}

FontWarmUp::~FontWarmUp() {
  if (done_.valid()) done_.wait();
}

}  // namespace tilvero
