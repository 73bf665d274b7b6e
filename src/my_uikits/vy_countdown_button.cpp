/*
 * Draws a button that runs its action on a click and then ignores clicks while a one-second timer
 * counts down. _handlePress locks and starts the timer, _tick moves _remaining and finally
 * unlocks, and label() and paintEvent derive what they show from _counting and _remaining.
 */
#include "my_uikits/vy_countdown_button.h"

#include "my_uikits/vy_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

VyCountdownButton::VyCountdownButton(std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), _onPressed(std::move(onPressed)) {
  setFixedSize(72, 30);
  setCursor(Qt::PointingHandCursor);
  setEnabled(bool(_onPressed));
  _timer.setInterval(kTickMs);
  connect(&_timer, &QTimer::timeout, this, &VyCountdownButton::_tick);
  connect(this, &QAbstractButton::clicked, this, &VyCountdownButton::_handlePress);
}

void VyCountdownButton::setOnPressed(std::function<void()> onPressed) {
  _onPressed = std::move(onPressed);
  setEnabled(bool(_onPressed));
  update();
}

QString VyCountdownButton::label() const {
  if (_counting && _remaining > 0) return QString::number(_remaining) + QStringLiteral("s");
  return _title;
}

// The lock is _counting, not the enabled state, so the button keeps its enabled look while it
// counts.
void VyCountdownButton::_handlePress() {
  if (_counting || !_onPressed) return;
  _counting = true;
  _timer.start();
  update();
  // Called last, so the action already sees isCounting() as true.
  _onPressed();
}

// Five ticks take _remaining from 5 to 0; the sixth finds 0, unlocks and restores 5 for the next
// press.
void VyCountdownButton::_tick() {
  if (_remaining < 1) {
    _counting = false;
    _remaining = kCountdownSeconds;
    _timer.stop();
  } else {
    --_remaining;
  }
  update();
}

void VyCountdownButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, 4, 4);
  painter.fillPath(path, isEnabled() ? VyTheme::primaryContainer() : VyTheme::disabledBackground());
  if (isDown()) painter.fillPath(path, QColor(255, 255, 255, 40));
  QFont f = font();
  f.setPixelSize(14);
  painter.setFont(f);
  const bool showsCount = _counting && _remaining > 0;
  QColor text = showsCount ? QColor(Qt::white) : VyTheme::onPrimaryContainer();
  if (!isEnabled()) text = palette().color(QPalette::Disabled, QPalette::ButtonText);
  painter.setPen(text);
  // Inner spacing 14 horizontal, 6 vertical.
  painter.drawText(box.adjusted(14, 6, -14, -6), Qt::AlignCenter, label());
}
