/*
 * Turns addresses, signal levels and transaction outcomes into text; the functions keep no state
 * and do not depend on each other.
 */
#include "orvik_connect/orvik_helper.h"

#include <cmath>

QString OrvikHelper::toStringAddress(int n) {
  const QString digits = QString::number(n);
  return digits.size() == 1 ? u'0' + digits : digits;
}

QString OrvikHelper::getString_uV_from_dBuV(double dBuV) {
  // 20 dB are a factor of ten in voltage: 40 dBuV gives 10^2 = 100 uV.
  const double uV = std::pow(10.0, dBuV / 20.0);
  if (uV < 100) return QString::number(uV, 'f', 1) + QStringLiteral(" uV");

  const QString plain = QString::number(uV, 'f', 0) + QStringLiteral(" uV");
  // The unit takes three characters, so up to four digits stay plain: "9999 uV" has 7, while
  // "10000 uV" has 8 and becomes "1.00e+4 uV".
  if (plain.size() < 8) return plain;
  // Qt writes "2.00e+04"; the exponent goes without its leading zeros.
  QString text = QString::number(uV, 'e', 2);
  const qsizetype e = text.indexOf(QLatin1String("e+"));
  if (e >= 0) {
    qsizetype digit = e + 2;
    while (digit < text.size() - 1 && text.at(digit) == u'0') text.remove(digit, 1);
  }
  return text + QStringLiteral(" uV");
}

QString OrvikHelper::getString_dBm_From_dBuV(double dBuV) {
  // Formatted, not cast: an integer cast of a huge or non-finite level would be undefined.
  QString text = QString::number(std::trunc(dBuV - 107.0), 'f', 0);
  // A level such as 106.5 gives -0.5, which is cut to a negative zero.
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text + QStringLiteral(" dBm");
}

QString OrvikHelper::statusText(OrvikCmdStatus status) {
  switch (status) {
    case OrvikCmdStatus::unknown: return QStringLiteral("unknown");
    case OrvikCmdStatus::success: return QStringLiteral("success");
    case OrvikCmdStatus::timeout: return QStringLiteral("timeout");
  }
  return QStringLiteral("unknown");
}
