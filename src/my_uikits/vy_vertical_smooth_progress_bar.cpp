#include "my_uikits/vy_vertical_smooth_progress_bar.h"

#include "my_uikits/vy_rounded_swatch.h"

#include <QPainter>

#include <cmath>

namespace {
const QColor kFillColor = QColor::fromRgba(0xFF38DCF9u);
const QColor kTroughColor = QColor::fromRgba(0xFF9E9E9Eu);
const QColor kMarkColor = QColor::fromRgba(0xFFF44336u);

QEasingCurve easeInOut() {
  // The common ease-in-out cubic (0.42, 0, 0.58, 1).
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return curve;
}
}  // namespace

VyVerticalSmoothProgressBar::VyVerticalSmoothProgressBar(qreal width, qreal height, qreal value, qreal markValue,
                                                         QWidget* parent)
    : QWidget(parent), _width(width), _height(height), _value(value), _markValue(markValue) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _animation.setDuration(kGlideMs);
  _animation.setEasingCurve(easeInOut());
  // Prepared but not started: the fill stays at 0 until the owner's first update.
  _animation.setStartValue(0.0);
  _animation.setEndValue(value);
  _animation.setCurrentTime(0);
  connect(&_animation, &QVariantAnimation::valueChanged, this, [this] { VyRepaintPacer::update(_pacer, this); });
}

void VyVerticalSmoothProgressBar::setParameters(qreal width, qreal height, qreal value, qreal markValue) {
  // The first update always shows the value: until then the fill is held at 0.
  const bool glide = value != _value || !_updated;
  if (!glide && width == _width && height == _height && markValue == _markValue) return;
  _updated = true;
  if (width != _width || height != _height) {
    _width = width;
    _height = height;
    updateGeometry();
  }
  _markValue = markValue;
  // A glide under way runs on when only the size or the mark changed.
  if (glide) {
    _animation.stop();
    _animation.setStartValue(_value);
    _animation.setEndValue(value);
    _value = value;
    _animation.start();
  }
  VyRepaintPacer::update(_pacer, this);
}

void VyVerticalSmoothProgressBar::setMarkValue(qreal markValue) {
  if (markValue == _markValue) return;
  _markValue = markValue;
  VyRepaintPacer::update(_pacer, this);
}

QSize VyVerticalSmoothProgressBar::sizeHint() const { return {int(std::ceil(_width)), int(std::ceil(_height))}; }

void VyVerticalSmoothProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (_backdrop.isValid()) painter.fillRect(rect(), _backdrop);
  const QRectF box((width() - _width) / 2, (height() - _height) / 2, _width, _height);
  const qreal radius = _width / 8;
  const qreal ratio = devicePixelRatioF();
  painter.drawPixmap(box.topLeft(), vyRoundedSwatch(box.size(), radius, kTroughColor, ratio));

  // The fill and the mark are bands of the same rounded shape in their colours, so they keep its corners.
  const auto band = [&](qreal top, qreal bottom, const QColor& color) {
    if (bottom <= top) return;
    const QRectF source(0, (top - box.top()) * ratio, _width * ratio, (bottom - top) * ratio);
    painter.drawPixmap(QRectF(box.left(), top, _width, bottom - top),
                       vyRoundedSwatch(box.size(), radius, color, ratio), source);
  };
  const qreal fill = qBound<qreal>(0, shownValue(), 1) * _height;
  band(box.bottom() - fill, box.bottom(), kFillColor);
  // The mark's lower edge sits at the threshold.
  const qreal markY = box.bottom() - qBound<qreal>(0, _markValue, 1) * _height;
  band(qMax(box.top(), markY - 2), qMin(box.bottom(), markY), kMarkColor);
}
