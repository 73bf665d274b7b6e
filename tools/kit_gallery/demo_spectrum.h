#pragma once

#include "my_uikits/vy_line_chart_data.h"

#include <QList>
#include <QPointF>

// A made-up sweep of a full band (470 to 698 MHz in 25 kHz steps) with the lines an analysis draws over it. The
// gallery shows it and the chart benchmark draws it.
struct DemoSpectrum {
  QList<QPointF> sweep;     // MHz, dBuV
  QList<QPointF> analysis;  // per analysed channel: MHz, measured dBuV
  double squelch = 0;       // dBuV
};

DemoSpectrum makeDemoSpectrum(unsigned seed = 7);

// Chart settings laid out like the spectrum chart (0 to 70 dBuV scale read in microvolts, band ends below).
// `selectedFrequency` gets the cursor dot; with `markPeaks` the points above the scale get the "↑" symbol too.
VyLineChartData demoSpectrumChart(const DemoSpectrum& spectrum, double selectedFrequency, bool markPeaks);
