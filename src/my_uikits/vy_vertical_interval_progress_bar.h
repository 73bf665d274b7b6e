#pragma once

#include "my_uikits/vy_repaint_pacer.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

// A column of level blocks that walks one block per 50 ms towards its target, so a jump in level reads as a
// movement. The first target fills upward from empty; later ones start from the previous target.
class VyVerticalIntervalProgressBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kStepMs = 50;

  explicit VyVerticalIntervalProgressBar(int level = 0, int blockCount = 10, qreal blockWidth = 28,
                                         QWidget* parent = nullptr);

  // A new set of parameters. The walk restarts from the previous target, even when only a size changed.
  void setParameters(int level, int blockCount, qreal blockWidth);
  void setLevel(int level) { setParameters(level, _blockCount, _blockWidth); }
  // Repaints go through `pacer` (a page of many meters), not straight to the window.
  void setRepaintPacer(VyRepaintPacer* pacer) { _pacer = pacer; }
  // The colour behind the meter, which then paints its whole box itself: a repaint need not reach the widgets under
  // it. Invalid (the default): see-through.
  void setBackdrop(const QColor& color) {
    _backdrop = color;
    setAttribute(Qt::WA_OpaquePaintEvent, color.isValid());
  }

  int level() const { return _level; }
  int blockCount() const { return _blockCount; }
  int shownLevel() const { return _shownLevel; }
  bool isStepping() const { return _stepTimer.isActive(); }

  qreal blockHeight() const { return 0.605 * _blockWidth; }
  qreal blockPadding() const { return 0.09 * _blockWidth; }

  QSize sizeHint() const override;

 Q_SIGNALS:
  void shownLevelChanged(int shownLevel);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _step();
  void _setShownLevel(int shown);

  int _level = 0;
  int _blockCount = 10;
  qreal _blockWidth = 28;
  int _shownLevel = 0;
  int _direction = 1;
  QTimer _stepTimer;
  QPointer<VyRepaintPacer> _pacer;
  QColor _backdrop;
};
