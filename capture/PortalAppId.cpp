#include "PortalAppId.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace tilvero {

namespace {

// systemd writes a byte a unit name may not hold as \xNN.
QString UnescapeUnitName(const QString& escaped) {
  QByteArray bytes;
  const QByteArray utf8 = escaped.toUtf8();
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    bool isHex = false;
    if (utf8[i] == '\\' && i + 3 < utf8.size() && utf8[i + 1] == 'x') {
      const int value = utf8.mid(i + 2, 2).toInt(&isHex, 16);
      if (isHex) {
        bytes.append(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    bytes.append(utf8[i]);
  }
  return QString::fromUtf8(bytes);
}

// The rules of a D-Bus well-known name, which application ids follow.
bool IsValidAppId(const QString& id) {
  static const QRegularExpression element(QStringLiteral("^[A-Za-z_-][A-Za-z0-9_-]*$"));
  if (id.isEmpty() || id.size() > 255) return false;
  const QStringList elements = id.split(QLatin1Char('.'));
  if (elements.size() < 2) return false;
  for (const QString& part : elements) {
    if (!element.match(part).hasMatch()) return false;
  }
  return true;
}

}  // namespace

QString AppIdFromUnitName(const QString& unit) {
  // The launcher is one word; the id runs to the last dash before the
  // random part (a scope) or to the '@' (a service).
  static const QRegularExpression scope(
      QStringLiteral("^app-(?:[[:alnum:]]+-)?(.+?)(?:-[[:alnum:]]*)(?:\\.scope|\\.service)$"));
  static const QRegularExpression service(
      QStringLiteral("^app-(?:[[:alnum:]]+-)?(.+?)(?:@[[:alnum:]]*)?(?:\\.scope|\\.service)$"));
  QRegularExpressionMatch match = scope.match(unit);
  if (!match.hasMatch()) match = service.match(unit);
  if (!match.hasMatch()) return {};
  const QString id = UnescapeUnitName(match.captured(1));
  return IsValidAppId(id) ? id : QString();
}

QString AppIdFromCgroup(const QByteArray& procCgroup) {
  for (const QByteArray& line : procCgroup.split('\n')) {
    if (!line.startsWith("0::")) continue;
    QStringList parts = QString::fromUtf8(line.mid(3)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Within the user's service manager, its units are what counts.
    for (qsizetype i = 0; i < parts.size(); ++i) {
      if (parts[i].startsWith(QLatin1String("user@")) && parts[i].endsWith(QLatin1String(".service"))) {
        parts = parts.mid(i + 1);
        break;
      }
    }
    // The unit is the first name below the slices.
    for (const QString& part : std::as_const(parts)) {
      if (!part.endsWith(QLatin1String(".slice"))) return AppIdFromUnitName(part);
    }
    return {};
  }
  return {};
}

QString PortalAppIdOfThisProcess() {
  QFile cgroup(QStringLiteral("/proc/self/cgroup"));
  if (!cgroup.open(QIODevice::ReadOnly)) return {};
  return AppIdFromCgroup(cgroup.readAll());
}

}  // namespace tilvero
