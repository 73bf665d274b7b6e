#include "models/rack_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

QByteArray RackJson::quoted(const QString& text) {
  // Qt's writer does the escaping; strip the array brackets around the one string.
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

std::optional<int> RackJson::integer(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
  if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) return std::nullopt;
  return int(d);
}
