#pragma once

#include "orvik_connect/orvik_wireless_system.h"

#include <QString>

// What the scanner's bottom bar shows for one progress report.
struct ScanProgressView {
  bool scanning = false;
  int percent = 0;   // within the port being searched
  QString portName;  // empty while the first step has not named a port
  bool operator==(const ScanProgressView&) const = default;
};

// The wireless system reports k + n/64 while it searches the port at position k, and 1 with no port name at the
// end; a bare 1 clamped to 100 % would sit there for the whole search of a second port.
ScanProgressView scanProgressView(const OrvikScanStatus& status);

// "Searching…", with the port on a second line when there is one.
QString scanSearchingText(const ScanProgressView& view);
// "12 channels found." in the locale's digits, or "Device not found.".
QString scanResultText(qsizetype channelCount);
