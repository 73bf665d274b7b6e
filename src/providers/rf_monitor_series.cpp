/*
 * Appends readings and trims both lines together, at most once per 30 seconds of readings.
 */
#include "providers/rf_monitor_series.h"

#include <algorithm>

namespace {
// Points must be in time order, since everything before the first recent one goes.
void dropOlderThan(QList<QPointF>& line, double oldest) {
  const auto keep = std::find_if(line.begin(), line.end(), [oldest](const QPointF& p) { return p.x() >= oldest; });
  line.erase(line.begin(), keep);
}
}  // namespace

bool RfMonitorSeries::add(double t, double dBuVA, double dBuVB, bool twoAntennas) {
  const double a = std::max(0.0, dBuVA);
  const double b = std::max(0.0, dBuVB);
  if (twoAntennas) {
    spotsA.append({t, a});
    spotsB.append({t, b});
  } else {
    spotsA.append({t, std::max(a, b)});
  }
  // With the clock at 100, a reading at 129.9 is only appended; one at 130 drops points before
  // 100.
  if (int(t - _pruneBase) < int(kKeepSeconds)) return false;
  dropOlderThan(spotsA, t - kKeepSeconds);
  dropOlderThan(spotsB, t - kKeepSeconds);
  _pruneBase = t;
  return true;
}

void RfMonitorSeries::clear() {
  spotsA.clear();
  spotsB.clear();
}
