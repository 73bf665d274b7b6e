#include "views/scanner/scan_progress_view.h"

#include <QLocale>

#include <cmath>

ScanProgressView scanProgressView(const OrvikScanStatus& status) {
  const double p = status.progress;
  if (!std::isfinite(p) || p <= 0) return {};
  // The final report (and the registry's closing one) carries no port name.
  if (p >= 1 && status.portName.isEmpty()) return {};
  const double port = std::ceil(p) - 1;  // (k, k + 1] belongs to the port at position k
  const int percent = int(std::lround((p - port) * 100));
  return {true, qBound(0, percent, 100), status.portName};
}

QString scanSearchingText(const ScanProgressView& view) {
  QString text = QStringLiteral("Searching\u2026");
  if (!view.portName.isEmpty()) text += QLatin1Char('\n') + view.portName;
  return text;
}

QString scanResultText(qsizetype channelCount) {
  if (channelCount < 1) return QStringLiteral("Device not found.");
  return QLocale().toString(qlonglong(channelCount)) + QStringLiteral(" channels found.");
}
