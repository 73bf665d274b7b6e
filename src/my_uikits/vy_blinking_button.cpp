/*
 * Draws a button that fades back and forth between two colour pairs while blinking and runs its
 * action only when it is not. The owner's wish is in _isBlinking, while the running _blinkTimer is
 * what blocks presses. Each timeout flips _blinkPhase and sends _phaseMix towards 0 or 1, and
 * paintEvent mixes the colours from wherever that animation stands. Size and label both follow
 * from buttonSize().
 */
#include "my_uikits/vy_blinking_button.h"

#include "my_uikits/vy_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace {
// Blends each channel in a straight line, alpha included: t = 0 gives a, t = 1 gives b.
QColor mix(const QColor& a, const QColor& b, qreal t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// Slow at both ends and fast in the middle. The segment starts at (0, 0) and has to end at (1, 1)
// for the fade to reach its end value.
QEasingCurve easeInOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return curve;
}

const QSizeF kDefaultSize(60, 36);
}  // namespace

VyBlinkingButton::VyBlinkingButton(bool isBlinking, std::function<void()> onPressed, std::optional<QSizeF> size,
                                   QWidget* parent)
    : QAbstractButton(parent), _isBlinking(isBlinking), _onPressed(std::move(onPressed)), _size(size) {
  setText(QStringLiteral("SYNQ"));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setEnabled(bool(_onPressed));
  _blinkTimer.setInterval(kBlinkMs);
  connect(&_blinkTimer, &QTimer::timeout, this, &VyBlinkingButton::_toggle);
  _phaseMix.setDuration(kBlinkMs);
  _phaseMix.setEasingCurve(easeInOut());
  // Both ends are 0, so currentValue() is a valid 0.0 for painting before the first fade has run.
  _phaseMix.setStartValue(0.0);
  _phaseMix.setEndValue(0.0);
  _phaseMix.setCurrentTime(0);
  connect(&_phaseMix, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  connect(this, &QAbstractButton::clicked, this, &VyBlinkingButton::_handlePress);
  _applyBlinking();
}

void VyBlinkingButton::setBlinking(bool isBlinking) {
  // Repeating the same value must not disturb the running rhythm.
  if (isBlinking == _isBlinking) return;
  _isBlinking = isBlinking;
  _applyBlinking();
}

void VyBlinkingButton::setOnPressed(std::function<void()> onPressed) {
  _onPressed = std::move(onPressed);
  setEnabled(bool(_onPressed));
  update();
}

void VyBlinkingButton::setButtonSize(std::optional<QSizeF> size) {
  if (size == _size) return;
  _size = size;
  updateGeometry();
  update();
}

QSizeF VyBlinkingButton::buttonSize() const {
  const QSizeF s = _size.value_or(kDefaultSize);
  // A size of 80 by 70 becomes 80 by 50, which makes the label 23 pixels high.
  return {s.width(), qMin(s.height(), kMaxHeight)};
}

QSize VyBlinkingButton::sizeHint() const {
  const QSizeF s = buttonSize();
  // Rounded up so a fractional size is not clipped by the layout.
  return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void VyBlinkingButton::_applyBlinking() {
  if (_isBlinking) {
    // The first colour change comes one full interval after this start, not at once.
    if (!_blinkTimer.isActive()) _blinkTimer.start();
    return;
  }
  _blinkTimer.stop();
  // Blinking that stops in the on phase fades back to the resting colours. In the off phase there
  // is nothing to do: a fade towards 0 still under way finishes by itself.
  if (_blinkPhase) {
    _blinkPhase = false;
    _phaseMix.stop();
    _phaseMix.setStartValue(_phaseMix.currentValue());
    _phaseMix.setEndValue(0.0);
    _phaseMix.start();
  }
}

void VyBlinkingButton::_toggle() {
  _blinkPhase = !_blinkPhase;
  _phaseMix.stop();
  // A fade lasts as long as the timer's interval, so the last one may not be quite done. Starting
  // from the current value avoids a jump in colour.
  _phaseMix.setStartValue(_phaseMix.currentValue());
  _phaseMix.setEndValue(_blinkPhase ? 1.0 : 0.0);
  _phaseMix.start();
}

void VyBlinkingButton::_handlePress() {
  // Tests the timer and not _isBlinking, so a press during blinking falls through without effect.
  if (!_blinkTimer.isActive() && _onPressed) {
    // The owner may delete this button from inside the action.
    const QPointer<VyBlinkingButton> self(this);
    _onPressed();
    // No member may be touched after the action unless the button still exists.
    if (!self) return;
  }
  if (_isBlinking && !_blinkTimer.isActive()) _blinkTimer.start();
}

void VyBlinkingButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QSizeF s = buttonSize();
  // A widget stretched beyond the button's size paints it centred at its own size.
  const QRectF box((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
  const qreal t = _phaseMix.currentValue().toReal();
  const QColor container = VyTheme::primaryContainer();
  const QColor onContainer = VyTheme::onPrimaryContainer();
  const QColor background = isEnabled() ? mix(container, onContainer, t) : VyTheme::disabledBackground();
  const QColor label = mix(Qt::white, Qt::black, t);

  QPainterPath path;
  path.addRoundedRect(box, 4, 4);
  painter.fillPath(path, background);
  if (isDown()) painter.fillPath(path, QColor(255, 255, 255, 40));

  QFont f = font();
  f.setPixelSize(qMax(1, qRound(labelPixelSize())));
  // Scaled down further when the text would not fit the width.
  const QFontMetricsF fm(f);
  const qreal textWidth = fm.horizontalAdvance(text());
  // At the default 60 by 36 the label starts at 17 pixels. A text measured 80 wide gives 17 × 60 /
  // 80 = 12.75, cut to 12; rounding down keeps it from growing past the box.
  if (textWidth > box.width() && textWidth > 0) f.setPixelSize(qMax(1, int(f.pixelSize() * box.width() / textWidth)));
  painter.setFont(f);
  painter.setPen(label);
  painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
}
