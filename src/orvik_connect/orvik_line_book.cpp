#include "orvik_connect/orvik_line_book.h"

#include "utils/vy_shared_preferences.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {
QString cleaned(const QString& name) {
  // One line of text: a name sits in tooltips and in messages.
  QString text = name.simplified();
  text.truncate(OrvikLineBook::kMaxNameLength);
  return text.trimmed();
}
}  // namespace

OrvikLineBook& OrvikLineBook::instance() {
  static OrvikLineBook book;
  return book;
}

OrvikLineBook::OrvikLineBook() { _load(); }

void OrvikLineBook::_load() {
  _names.clear();
  // Entries that are not a port with a name (a hand edit, say) are skipped.
  for (const QJsonValue& item : VySharedPreferences::shared().getArrayNow(QLatin1String(kLinesKey))) {
    const QString port = item.toObject().value(QLatin1String("port")).toString().trimmed();
    const QString name = cleaned(item.toObject().value(QLatin1String("name")).toString());
    if (!port.isEmpty() && !name.isEmpty()) _names.insert(port, name);
  }
}

void OrvikLineBook::reloadForTesting() {
  _load();
  Q_EMIT namesChanged();
}

QString OrvikLineBook::nameOf(const QString& port) const { return _names.value(port.trimmed()); }

bool OrvikLineBook::setName(const QString& port, const QString& name) {
  const QString key = port.trimmed();
  const QString text = cleaned(name);
  if (key.isEmpty() || _names.value(key) == text) return true;
  if (text.isEmpty())
    _names.remove(key);
  else
    _names.insert(key, text);

  // Sorted by port, so the file does not change from one save to the next when the names do not.
  QStringList ports = _names.keys();
  std::sort(ports.begin(), ports.end());
  QJsonArray entries;
  for (const QString& each : ports)
    entries.append(QJsonObject{{QStringLiteral("port"), each}, {QStringLiteral("name"), _names.value(each)}});
  VySharedPreferences& prefs = VySharedPreferences::shared();
  prefs.setArray(QLatin1String(kLinesKey), entries);
  const bool saved = prefs.flush();
  Q_EMIT namesChanged();
  return saved;
}
