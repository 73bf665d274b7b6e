#pragma once

// A saved scan laid over the live sweep: our own "MHz,level" export or the two-column CSV that handheld analysers
// write (with or without header lines, comma, semicolon or TAB between the columns, frequencies in Hz, kHz or MHz,
// levels in dBm or dBuV). Reading is all or nothing: a file that is not a scan is refused with the line and the
// reason, and nothing of it is kept.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace SpectrumOverlay {
inline constexpr int kMaxOverlays = 3;

struct Scan {
  QList<QPointF> points;  // MHz, dBuV, by frequency
  bool levelsWereDbm = false;
};

struct ReadError {
  int line = 0;  // 1-based; 0 for the file as a whole
  QString reason;
  QString text() const;  // "line 7: ..." or the reason alone
};

// Reads the text of a scan file.
std::optional<Scan> read(const QString& text, ReadError* error);

// The colour of the n-th overlay (0-based), apart from the live trace's green and the max-hold's amber.
QColor colour(int index);
}  // namespace SpectrumOverlay
