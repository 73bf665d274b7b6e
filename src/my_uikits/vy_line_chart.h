#pragma once

#include "my_uikits/vy_line_chart_data.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

// Line chart for level-over-frequency and level-over-time plots. The owner hands it a whole VyLineChartData on
// every change; the chart repaints on Qt's next paint (changes in between coalesce).
//
// Speed: the plot background, grid and labels are drawn once into a pixmap (at the screen's pixel ratio) and
// reused until the ranges, size or title settings change; the series are drawn into a second pixmap on top of it
// when the data changes, and a dense series is reduced to what lands on each pixel column first. Pointer moves only
// repaint the highlights and the tooltip over those pixmaps.
//
// Touch: the nearest point of each series within `touch.threshold` pixels along x is touched; the owner gets each
// pointer event with the touched points and answers the tooltip per point.
class VyLineChart : public QWidget {
  Q_OBJECT
 public:
  explicit VyLineChart(QWidget* parent = nullptr);

  void setData(VyLineChartData data);
  const VyLineChartData& data() const { return _data; }

  QList<VyTouchedSpot> touchedSpots() const { return _touched; }
  QRectF plotRect() const;

  QSize sizeHint() const override { return {640, 360}; }
  QSize minimumSizeHint() const override { return {120, 80}; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void _ensureLayers();
  QList<VyTouchedSpot> _touchAt(const QPointF& pos) const;
  void _handlePointer(VyTouchEvent event, const QPointF& pos);

  VyLineChartData _data;
  QList<bool> _sortedByX;
  QPixmap _frame;  // background, grid, labels
  QPixmap _layer;  // the frame with the series over it
  bool _frameValid = false;
  bool _layerValid = false;

  std::optional<QPointF> _pointer;
  QPointF _pressPos;
  bool _pressed = false;
  bool _dragging = false;
  QList<VyTouchedSpot> _touched;
};
