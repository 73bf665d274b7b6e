/*
 * Builds a made-up sweep that is the same for the same seed, and turns it into chart data.
 * makeDemoSpectrum lays noise, transmitter plateaus and narrow carriers over each other, then
 * reads the analysed channels back from the finished sweep. demoSpectrumChart appends its series
 * in a fixed order: squelch line at index 0, sweep at 1, one vertical line per analysed channel
 * from 2 on. The gallery's tooltip and tap handlers find series by these indexes, so a change of
 * order has to be made there as well.
 */
#include "demo_spectrum.h"

#include "my_uikits/orvik_symbol_painter.h"

#include <QRandomGenerator>

#include <cmath>

namespace {
constexpr double kBandStart = 470.0;
constexpr double kBandEnd = 698.0;
constexpr double kStep = 0.025;
constexpr double kScaleTop = 70;
const QColor kSweepColor = QColor::fromRgba(0xFF53FF59);
const QColor kFreeColor = QColor::fromRgba(0xC813EF1D);
const QColor kInterferenceColor = QColor::fromRgba(0xC8E71717);

QColor darkened(const QColor& c) {
  return QColor(qRound(c.red() * 0.6), qRound(c.green() * 0.6), qRound(c.blue() * 0.6), c.alpha());
}

// The scale runs in dBuV but reads in microvolts: 20 dBuV is 10^(20/20) = 10 uV. The value is cut
// to a whole number before the lookup, so 20.9 still finds "10"; a value not in the list gets no
// label.
std::optional<VyAxisLabel> levelLabel(double value) {
  static const QList<QPair<int, QString>> labels{{0, "1"}, {20, "10"}, {40, "100"}, {60, "1000"}, {70, "uV"}};
  for (const auto& [at, text] : labels) {
    if (int(value) == at) {
      QFont f;
      f.setPixelSize(14);
      f.setBold(true);
      return VyAxisLabel{text, f, Qt::black, 3};
    }
  }
  return std::nullopt;
}
}  // namespace

DemoSpectrum makeDemoSpectrum(unsigned seed) {
  QRandomGenerator rng(seed);
  DemoSpectrum s;
  // 228 MHz / 0.025 is 9120 steps, plus one so that both band ends have a point. Rounding keeps a
  // quotient just under 9120 from losing the last one.
  const int count = int(std::lround((kBandEnd - kBandStart) / kStep)) + 1;  // 9121
  s.sweep.reserve(count);
  // TV transmitters: 8 MHz plateaus; wireless carriers: narrow peaks, two of them off the top of the scale.
  const QList<QPair<double, double>> tv{{482, 38}, {522, 44}, {546, 31}, {602, 40}, {650, 47}, {682, 35}};
  const QList<QPair<double, double>> carriers{{495.3, 58}, {511.8, 74}, {566.2, 52}, {590.05, 63},
                                              {626.5, 78}, {640.1, 49}, {671.35, 66}};
  for (int i = 0; i < count; ++i) {
    // Worked out from the index, not summed step by step, so rounding errors don't pile up over
    // the band.
    const double f = kBandStart + i * kStep;
    // The noise floor lies from 9 to just under 12; stronger sources replace it through qMax and
    // are not added to it.
    double level = 9 + 3 * rng.generateDouble();
    for (const auto& [start, height] : tv) {
      if (f >= start && f < start + 8) level = qMax(level, height + 2.5 * rng.generateDouble() - 1.25);
    }
    for (const auto& [at, height] : carriers) {
      // One step beside a carrier d is about 0.42 and the level falls to 84 %: 78 becomes about
      // 65.6, so a tall carrier has a single point above the scale.
      const double d = (f - at) / 0.06;
      level = qMax(level, height * std::exp(-d * d));
    }
    s.sweep.append({f, level});
  }
  // 26.4 dBuV: above the noise, below the lowest plateau (31 - 1.25 = 29.75).
  s.squelch = 3 * 6.8 + 6;
  // One group of 64 channels across the band, measured where the sweep found them.
  for (int ch = 0; ch < 64; ++ch) {
    const double f = std::round((472.0 + ch * 3.55) / kStep) * kStep;
    // Index of that frequency in the sweep: 475.55 MHz gives 5.55 / 0.025 = 222. The bound keeps a
    // changed channel spacing from reading past the ends.
    const int at = qBound(0, int(std::lround((f - kBandStart) / kStep)), count - 1);
    s.analysis.append({f, s.sweep[at].y()});
  }
  return s;
}

VyLineChartData demoSpectrumChart(const DemoSpectrum& spectrum, double selectedFrequency, bool markPeaks) {
  VyLineChartData d;
  d.minX = kBandStart;
  d.maxX = kBandEnd;
  d.minY = 0;
  d.maxY = kScaleTop;
  d.background = Qt::black;
  d.clip = VyClipData::all();
  d.titles.left = {true, 40, 0, levelLabel};
  d.titles.bottom = {true, 40, 0, [](double v) -> std::optional<VyAxisLabel> {
                       if (v != kBandStart && v != kBandEnd) return std::nullopt;
                       QFont f;
                       f.setPixelSize(16);
                       f.setWeight(QFont::DemiBold);
                       const QString text = QString::number(v, 'f', 3) + (v == kBandEnd ? " MHz" : "");
                       return VyAxisLabel{text, f, QColor(0x45, 0x5A, 0x64), 7};
                     }};

  VyLineSeries squelch;
  squelch.spots = {{kBandStart, spectrum.squelch}, {kBandEnd, spectrum.squelch}};
  squelch.color = Qt::red;
  squelch.width = 2;
  squelch.cap = Qt::RoundCap;
  d.series.append(squelch);

  VyLineSeries sweep;
  sweep.spots = spectrum.sweep;
  sweep.color = kSweepColor;
  sweep.width = 1;
  sweep.filled = true;
  sweep.fillColor = QColor(kSweepColor.red(), kSweepColor.green(), kSweepColor.blue(), qRound(0.3 * 255));
  // The cursor test is an exact comparison, so selectedFrequency must be copied from a sweep
  // point; a nearby value shows no dot.
  sweep.showDot = [selectedFrequency, markPeaks](const QPointF& spot, int) {
    return spot.x() == selectedFrequency || (markPeaks && spot.y() > kScaleTop);
  };
  sweep.dotPainter = [](const QPointF& spot, const VyLineSeries& series, int) -> std::shared_ptr<const VyDotPainter> {
    // Tested first, so a cursor resting on a peak above the scale gets the symbol and not the
    // circle.
    if (spot.y() > kScaleTop) return std::make_shared<OrvikSymbolPainter>(darkened(series.color));
    return std::make_shared<VyCircleDotPainter>(2, series.color, 3, Qt::white);
  };
  d.series.append(sweep);

  for (const QPointF& channel : spectrum.analysis) {
    VyLineSeries line;
    line.spots = {{channel.x(), 0}, {channel.x(), kScaleTop}};
    // A level equal to the squelch counts as interference.
    line.color = channel.y() < spectrum.squelch ? kFreeColor : kInterferenceColor;
    line.width = 2;
    line.cap = Qt::SquareCap;
    d.series.append(line);
  }
  return d;
}
