/*
 * Builds JSON text by hand: each typed add call turns its value into a JSON literal and passes it
 * to addRaw, which escapes the key and appends one finished member, and toString joins the members
 * in call order. Keys are not checked for duplicates, so a key added twice is written twice.
 */
#include "cli_json.h"

#include <cmath>

QString cliJsonString(const QString& text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'"': out += QStringLiteral("\\\""); break;
      case u'\\': out += QStringLiteral("\\\\"); break;
      case u'\n': out += QStringLiteral("\\n"); break;
      case u'\r': out += QStringLiteral("\\r"); break;
      case u'\t': out += QStringLiteral("\\t"); break;
      default:
        if (c.unicode() < 0x20)
          out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
          out += c;
    }
  }
  return out + u'"';
}

QString cliJsonArray(const QStringList& values) { return u'[' + values.join(QStringLiteral(", ")) + u']'; }

QString cliRealText(double value, int decimals) {
  QString text = QString::number(value, 'f', decimals);
  // Zeros are cut only behind a decimal point: 470.500 becomes 470.5 and 471.000 becomes 471.0,
  // while 470 printed with no decimals keeps its own zero and gains ".0".
  if (text.contains(u'.')) {
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text += u'0';
  } else {
    text += QStringLiteral(".0");
  }
  return text;
}

CliJsonObject& CliJsonObject::addRaw(const QString& key, const QString& json) {
  _members << cliJsonString(key) + QStringLiteral(": ") + json;
  return *this;
}

CliJsonObject& CliJsonObject::addString(const QString& key, const QString& value) {
  return addRaw(key, cliJsonString(value));
}

CliJsonObject& CliJsonObject::addInt(const QString& key, int value) { return addRaw(key, QString::number(value)); }

CliJsonObject& CliJsonObject::addBool(const QString& key, bool value) {
  return addRaw(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

CliJsonObject& CliJsonObject::addReal(const QString& key, double value, int decimals) {
  return std::isfinite(value) ? addRaw(key, cliRealText(value, decimals)) : addNull(key);
}

CliJsonObject& CliJsonObject::addNull(const QString& key) { return addRaw(key, QStringLiteral("null")); }

QString CliJsonObject::toString() const { return u'{' + _members.join(QStringLiteral(", ")) + u'}'; }
