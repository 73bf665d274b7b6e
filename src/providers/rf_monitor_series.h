#pragma once

// The RF level lines of the RF monitor: one or two (one per antenna), pruned in whole chunks so they hold between
// 30 and 60 seconds of history without trimming on every reading.
//
//   RfMonitorSeries series;
//   series.start(now);
//   if (series.add(now, dBuVA, dBuVB, twoAntennas)) log("pruned");

#include <QList>
#include <QPointF>

class RfMonitorSeries {
 public:
  static constexpr double kKeepSeconds = 30.0;

  QList<QPointF> spotsA;  // (time in s, dBuV); the single line when there is one
  QList<QPointF> spotsB;  // only with two antennas

  // Starts the pruning clock; the lines are kept (a new run appends).
  void start(double now) { _pruneBase = now; }
  // Appends one reading taken at `t` (levels below 0 are stored as 0). Yields true when old points were pruned.
  bool add(double t, double dBuVA, double dBuVB, bool twoAntennas);
  void clear();

 private:
  double _pruneBase = 0;
};
