#pragma once

#include "my_uikits/vy_dot_painter.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What a VyLineChart draws. The owner builds one of these on every change and hands it over whole.

// A label the chart was asked for at one axis value.
struct VyAxisLabel {
  QString text;
  QFont font;
  QColor color = Qt::black;
  qreal space = 0;  // distance from the plot's edge
};

struct VyAxisTitles {
  bool show = false;
  qreal reservedSize = 0;  // width (left, right) or height (top, bottom) kept free beside the plot
  qreal interval = 0;      // between asked values; 0 chooses one from the plot's size
  // Asked at both range ends and at every multiple of the interval between them; none means no label there.
  std::function<std::optional<VyAxisLabel>(double value)> label;
};

struct VyChartTitles {
  VyAxisTitles left, top, right, bottom;
};

struct VyGridData {
  bool show = false;
  bool horizontal = true;
  bool vertical = true;
  qreal horizontalInterval = 0;  // 0: the left axis' interval
  qreal verticalInterval = 0;    // 0: the bottom axis' interval
  QColor color = QColor(0x60, 0x7D, 0x8B, 0x99);
  qreal width = 0.6;
  QList<qreal> dashPattern{8, 4};  // in line widths; empty for a solid line
};

struct VyClipData {
  bool left = false, top = false, right = false, bottom = false;
  static VyClipData all() { return {true, true, true, true}; }
  static VyClipData none() { return {}; }
  bool any() const { return left || top || right || bottom; }
  bool operator==(const VyClipData&) const = default;
};

struct VyLineSeries {
  // Drawn in order; a series sorted by x is also searched and thinned faster. A point whose y is not finite (NaN)
  // breaks the line and its fill there: a stretch without data shows as a gap.
  QList<QPointF> spots;
  QColor color = Qt::cyan;
  qreal width = 2;
  Qt::PenCapStyle cap = Qt::FlatCap;
  // The area between the line and the bottom of the plot.
  bool filled = false;
  QColor fillColor;
  // Which points get a dot; none means no dots at all.
  std::function<bool(const QPointF& spot, int index)> showDot;
  // How a dot is drawn; none means a small disc in the line's colour.
  std::function<std::shared_ptr<const VyDotPainter>(const QPointF& spot, const VyLineSeries& series, int index)>
      dotPainter;
};

// A point under the pointer: at most one per series, the nearest along x.
struct VyTouchedSpot {
  int seriesIndex = -1;
  int spotIndex = -1;
  QPointF spot;
  bool operator==(const VyTouchedSpot&) const = default;
};

enum class VyTouchEvent { hover, press, drag, tapUp, dragEnd, exit };

struct VyTooltipItem {
  QString text;
  QFont font;
  QColor color = Qt::white;
  Qt::Alignment alignment = Qt::AlignHCenter;
};

struct VyTooltipStyle {
  QColor background = QColor(0x60, 0x7D, 0x8B);
  qreal cornerRadius = 4;
  QMarginsF padding{16, 8, 16, 8};
  qreal margin = 16;  // from the point to the box
  qreal maxContentWidth = 120;
  bool fitInsideVertically = false;    // keep the box within the plot vertically
  bool fitInsideHorizontally = false;  // and horizontally; it never leaves the widget either way
};

// The highlight of one touched point: a line from it down to the plot's bottom and a dot on it.
struct VyTouchedIndicator {
  QColor lineColor = Qt::transparent;
  qreal lineWidth = 0;
  std::shared_ptr<const VyDotPainter> dot;
};

struct VyTouchData {
  bool enabled = true;
  qreal threshold = 10;  // pixels, measured along x only
  // One entry per touched spot, in the same order; none draws nothing for that spot. No callback: no tooltip.
  std::function<QList<std::optional<VyTooltipItem>>(const QList<VyTouchedSpot>&)> tooltipItems;
  std::function<void(VyTouchEvent, const QList<VyTouchedSpot>&)> onTouch;
  // None: a light line and a ringed dot in the series' colour.
  std::function<VyTouchedIndicator(const VyLineSeries&, int spotIndex)> touchedIndicator;
  VyTooltipStyle tooltip;
};

struct VyLineChartData {
  QList<VyLineSeries> series;
  double minX = 0, maxX = 1, minY = 0, maxY = 1;
  VyChartTitles titles;
  QColor background = Qt::transparent;  // of the plot area
  VyGridData grid;
  VyClipData clip;
  VyTouchData touch;
  // Labels are asked again when the ranges, the size or the title settings change. Owners whose label callbacks
  // answer differently for the same range bump this.
  quint64 titlesRevision = 0;
};
