#pragma once

#include <QString>
#include <QStringList>

// JSON written by hand so the keys keep the order scripts and the documentation show (QJsonObject sorts them)
// and frequencies keep their decimals ("471.0", not "471").
class CliJsonObject {
 public:
  CliJsonObject& addString(const QString& key, const QString& value);
  CliJsonObject& addInt(const QString& key, int value);
  CliJsonObject& addBool(const QString& key, bool value);
  // `decimals` at most; trailing zeros go, one decimal stays. A value that is not finite is written as null.
  CliJsonObject& addReal(const QString& key, double value, int decimals);
  CliJsonObject& addNull(const QString& key);
  // `json` must be a complete JSON value.
  CliJsonObject& addRaw(const QString& key, const QString& json);

  // {"key": value, "key": value}
  QString toString() const;

 private:
  QStringList _members;
};

// A JSON string literal with its quotes.
QString cliJsonString(const QString& text);
// [a, b]
QString cliJsonArray(const QStringList& values);
// 471 -> "471.0", 470.025 -> "470.025".
QString cliRealText(double value, int decimals);
