#pragma once

#include "views/analysis/spectrum_axes.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

// The spectrum's drawing surface: the sweep over frequency with its level axis, zoom and pan, and what lies over it
// (squelch line, analysis and intermodulation lines, the cursor). It knows nothing of receivers: the owner hands it
// what to show and hears taps.
//
// Speed: the frame, axes, grid and trace are drawn into one image, rebuilt whole only when the size, the view, the
// unit or the level scale change. A changed sweep point redraws just the pixel columns its line touches, from the
// trace kept reduced to one level range per column, and asks Qt to repaint that strip; the lines over the trace are
// drawn on each paint within what Qt repaints.
class SpectrumPlot : public QWidget {
  Q_OBJECT
 public:
  // A vertical line from the bottom up to `top` (dBuV; NaN: the full height).
  struct Line {
    double frequency = 0;
    QColor color;
    qreal width = 2;
    double top = std::nan("");
    bool dot = false;  // a small ringed dot at its top
    bool operator==(const Line& o) const {
      return frequency == o.frequency && color == o.color && width == o.width && dot == o.dot &&
             (top == o.top || (std::isnan(top) && std::isnan(o.top)));
    }
  };
  static inline const QColor kFrameColor = QColor(0xE8, 0xEC, 0xEE);
  // The bottom keeps room under the frequency labels for the tab's elapsed time.
  static constexpr int kLeft = 52, kTop = 22, kRight = 18, kBottom = 58;

  explicit SpectrumPlot(QWidget* parent = nullptr);

  // The band: a new one shows whole.
  void setBand(double start, double end);
  // The live sweep and, when not empty, the max-hold trace under it. Only what differs is redrawn.
  void setTrace(const QList<SpectrumSpot>& spots);
  void setHeld(const QList<SpectrumSpot>& spots);
  void setThreshold(double dBuV);
  void setLines(QList<Line> lines);
  void setCursor(double mhz);  // 0 or less: none
  // TV channels as shaded columns (every other one, so neighbours stay apart) numbered over the plot.
  struct TvColumn {
    int channel = 0;
    double from = 0, to = 0;  // MHz
    bool operator==(const TvColumn&) const = default;
  };
  void setTvColumns(QList<TvColumn> columns);
  const QList<TvColumn>& tvColumns() const { return _tv; }
  // Saved scans shown beside the live one, each in its own colour.
  struct OverlayTrace {
    QList<SpectrumSpot> spots;  // by frequency, dBuV
    QColor colour;
  };
  void setOverlays(const QList<OverlayTrace>& overlays);
  int overlayCount() const { return int(_overlays.size()); }
  // Numbered markers on the trace (M1, M2, ...) with a read-out of each and of the last against the first.
  void setMarkers(QList<double> frequencies);
  const QList<double>& markers() const { return _markers; }
  // The read-out's lines as drawn.
  QStringList markerLines() const;
  // Tapping, dragging and the tooltip; zoom stays.
  void setTouchEnabled(bool on);
  // The tooltip's text for the pointer there, or none.
  void setTooltipText(std::function<std::optional<QString>(const QPointF& pos)> text);

  const QList<SpectrumSpot>& trace() const { return _trace.spots; }
  const QList<SpectrumSpot>& held() const { return _held.spots; }
  const QList<Line>& lines() const { return _lines; }
  double threshold() const { return _threshold; }

  SpectrumAxes::SpectrumView view() const { return _view; }
  void setView(double from, double to);
  void zoomBy(double factor, double at);
  void panBy(double deltaMHz);
  void resetView();

  SpectrumAxes::LevelUnit unit() const { return _unit; }
  void setUnit(SpectrumAxes::LevelUnit unit);
  double levelTop() const { return _levelTop; }
  SpectrumAxes::FrequencyTicks frequencyTicks() const;

  QRect plotRect() const;
  double xOf(double mhz) const;
  double frequencyAt(double x) const;
  double yOf(double dBuV) const;
  // The span box's text: "470.000 – 698.000 MHz · 228.000 MHz".
  QString spanText() const;

  // Drops the cached image: the next paint draws everything (what a resize costs).
  void invalidateLayers();
  // The region the last data change asked to repaint (for the benchmark).
  QRect lastUpdateRect() const { return _lastUpdate; }

  QSize sizeHint() const override { return {640, 360}; }
  QSize minimumSizeHint() const override { return {160, 120}; }

 Q_SIGNALS:
  // A click that was not a drag; pos in this widget.
  void tapped(const QPointF& pos, Qt::KeyboardModifiers modifiers);
  void viewChanged();
  void unitChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Trace {
    QList<SpectrumSpot> spots;
    std::vector<SpectrumAxes::TraceColumn> columns;
  };
  // Copies what differs; the changed spot range, or first > last when nothing changed. `whole` when the grid changed.
  static std::pair<int, int> _take(Trace& trace, const QList<SpectrumSpot>& spots, bool& whole);
  void _traceChanged(Trace& trace, std::pair<int, int> changed, bool whole);
  void _afterViewChange();
  void _updateLevelTop();
  void _ensureLayer();
  void _reduceAll();
  void _paintFrame(QPainter& p);
  void _paintColumns(int first, int last);
  void _paintOverlays(QPainter& p);
  void _setPointer(std::optional<QPointF> pos);
  // The cursor's dot on the trace, and the rect it covers; none while it has no level in view.
  std::optional<QPointF> _cursorPoint() const;
  QRect _cursorRect() const;

  SpectrumAxes::SpectrumView _view;
  SpectrumAxes::LevelUnit _unit = SpectrumAxes::LevelUnit::dBuV;
  double _levelTop = SpectrumAxes::kMinLevelTop;
  Trace _trace, _held;
  QList<Line> _lines;
  double _threshold = 0;
  double _cursor = 0;
  QList<double> _markers;
  QList<TvColumn> _tv;
  QList<std::pair<Trace, QColor>> _overlays;
  bool _touch = true;
  std::function<std::optional<QString>(const QPointF&)> _tooltipText;

  QImage _layer;  // frame, axes, grid and trace, in device pixels
  std::vector<int> _fillTop;  // scratch for drawing the trace's fill
  std::vector<QRgb> _backColor, _fillColor;  // scratch: per device column, with the TV shading in
  bool _layerValid = false;
  QRect _lastUpdate;
  QRect _cursorDrawn;  // where the last paint put the cursor's dot

  std::optional<QPointF> _pointer;
  std::optional<QString> _tooltip;
  QPointF _pressPos;
  SpectrumAxes::SpectrumView _pressView;
  bool _pressed = false, _dragging = false, _swallowRelease = false;
};
