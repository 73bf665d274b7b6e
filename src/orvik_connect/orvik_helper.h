#pragma once

#include "orvik_connect/orvik_command.h"

#include <QString>

// Numbers and units as the console shows them.
class OrvikHelper {
 public:
  // Two digits at least: 7 -> "07", 12 -> "12". Addresses, groups, channels, the equaliser value.
  static QString toStringAddress(int n);
  // 40 -> "100 uV", 6 -> "2.0 uV", 86 -> "2.00e+4 uV".
  static QString getString_uV_from_dBuV(double dBuV);
  // 40 -> "-67 dBm", 6.5 -> "-100 dBm" (cut toward zero).
  static QString getString_dBm_From_dBuV(double dBuV);

  // "success", "timeout", "unknown", as the logs write a transaction's outcome.
  static QString statusText(OrvikCmdStatus status);
  static QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
};
