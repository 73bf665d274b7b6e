#pragma once

#include "my_uikits/vy_repaint_pacer.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

// A rounded level bar whose fill glides (100 ms, ease-in-out) from the previous value to the new one, with a red
// threshold mark. A new bar shows an empty fill until its first update.
class VyVerticalSmoothProgressBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGlideMs = 100;

  explicit VyVerticalSmoothProgressBar(qreal width = 24, qreal height = 120, qreal value = 0, qreal markValue = 0,
                                       QWidget* parent = nullptr);

  // A new set of parameters; the fill glides from the previous value to this one, starting over.
  void setParameters(qreal width, qreal height, qreal value, qreal markValue);
  void setValue(qreal value) { setParameters(_width, _height, value, _markValue); }
  void setMarkValue(qreal markValue);
  // Repaints go through `pacer` (a page of many meters), not straight to the window.
  void setRepaintPacer(VyRepaintPacer* pacer) { _pacer = pacer; }
  // The colour behind the meter, which then paints its whole box itself: a repaint need not reach the widgets under
  // it. Invalid (the default): see-through.
  void setBackdrop(const QColor& color) {
    _backdrop = color;
    setAttribute(Qt::WA_OpaquePaintEvent, color.isValid());
  }

  qreal value() const { return _value; }
  qreal markValue() const { return _markValue; }
  // The fill fraction on screen right now.
  qreal shownValue() const { return _animation.currentValue().toReal(); }
  bool isGliding() const { return _animation.state() == QAbstractAnimation::Running; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal _width;
  qreal _height;
  qreal _value;
  bool _updated = false;  // the owner has set parameters since construction
  qreal _markValue;
  QVariantAnimation _animation;
  QPointer<VyRepaintPacer> _pacer;
  QColor _backdrop;
};
