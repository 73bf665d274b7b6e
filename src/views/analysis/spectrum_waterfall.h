#pragma once

#include "providers/spectrum_grid.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <vector>

// The waterfall under the spectrum trace: one line per finished pass of a continuous sweep, the newest at the top,
// frequency across over the same visible range as the trace, colour by level.
//
// A line is kept at the sweep grid's resolution, one byte per 25 kHz spot (0.5 dB steps), in a ring of kMaxRows
// passes: a 470-698 MHz band (9121 spots) holds at most about 1.8 MB. What is shown is drawn into one cached
// image, rebuilt when a pass arrives, the view, the size or the level scale change; a paint only copies it, so a
// sweep point costs the waterfall nothing.
class SpectrumWaterfall : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxRows = 200;
  static constexpr int kRowHeight = 3;  // px per pass, so a pass stays visible
  static constexpr quint8 kNoLevel = 0;  // as stored; a level is 1 + its half-dB steps from 0 dBuV
  static inline const QColor kNoLevelColour = QColor(0x37, 0x47, 0x4F);  // a gap is never read as quiet

  // The colour of a level (dBuV) on a scale from `bottom` to `top`: dark at the bottom, brighter all the way up
  // (the perceived brightness never falls as the level rises, but for rounding each channel), clamped at both ends; a level at or below
  // SpectrumGrid::kUnmeasured, or NaN, is kNoLevelColour.
  static QRgb levelColour(double dBuV, double bottom, double top);
  // One spot's level as kept in a line, and back.
  static quint8 quantize(double dBuV);
  static double levelOf(quint8 stored);

  explicit SpectrumWaterfall(QWidget* parent = nullptr);

  // A finished pass; a grid of another band or spacing starts the waterfall over.
  void addPass(const QList<SpectrumSpot>& spots, const QDateTime& at = QDateTime::currentDateTimeUtc());
  void clear();
  int rowCount() const { return int(_rows.size()); }
  // Rows that fit the widget as it is now.
  int shownRows() const;

  // The visible frequency range, as the trace above shows it (MHz).
  void setView(double from, double to);
  // The level scale of the colours (dBuV): the trace's axis, so a colour and a height mean the same level.
  void setLevelRange(double bottom, double top);
  double levelTop() const { return _top; }

  // Where the lines are drawn; its left and right edges line up with the trace's plot above.
  QRect imageRect() const;
  double xOf(double mhz) const;
  // The line (0: the newest) at a height of the widget, or -1.
  int rowAt(int y) const;

  QSize sizeHint() const override { return {640, 160}; }
  QSize minimumSizeHint() const override { return {160, 60}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Row {
    std::vector<quint8> levels;
    QDateTime at;
  };
  void _render();
  void _paintAges(QPainter& p, const QRect& area);

  std::deque<Row> _rows;  // newest first
  double _gridStart = 0;  // MHz of the first spot
  int _spots = 0;
  double _from = 0, _to = 0;
  double _bottom = 0, _top = 70;
  QImage _image;  // the lines in device pixels, the size of imageRect()
  bool _valid = false;
};
