/*
 * Draws an icon on a rounded square and, on a click, starts a fading highlight and then runs the
 * stored action. The ink animation triggers repaints through valueChanged, and paintEvent reads
 * its current value for the overlay.
 */
#include "my_uikits/vy_floating_action_button.h"

#include "my_uikits/vy_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

VyFloatingActionButton::VyFloatingActionButton(qreal size, std::function<void()> onTap, const QIcon& icon,
                                               QWidget* parent)
    : QAbstractButton(parent), _size(size), _onTap(std::move(onTap)) {
  setIcon(icon);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setEnabled(bool(_onTap));
  _ink.setDuration(kInkMs);
  _ink.setStartValue(1.0);
  _ink.setEndValue(0.0);
  connect(&_ink, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Stopping first makes a second click within the 200 ms start again from full strength.
    _ink.stop();
    _ink.start();
    if (_onTap) _onTap();
  });
}

void VyFloatingActionButton::setOnTap(std::function<void()> onTap) {
  _onTap = std::move(onTap);
  setEnabled(bool(_onTap));
  update();
}

void VyFloatingActionButton::setButtonSize(qreal size) {
  if (size == _size) return;
  _size = size;
  // The size policy is Fixed, so the layout must ask sizeHint() again.
  updateGeometry();
  update();
}

QSize VyFloatingActionButton::sizeHint() const {
  const int s = int(std::ceil(_size));
  return {s, s};
}

void VyFloatingActionButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box((width() - _size) / 2, (height() - _size) / 2, _size, _size);
  QPainterPath path;
  path.addRoundedRect(box, 6, 6);
  painter.fillPath(path, isEnabled() ? VyTheme::primaryContainer() : VyTheme::disabledBackground());
  const qreal ink = _ink.state() == QAbstractAnimation::Running ? _ink.currentValue().toReal() : 0.0;
  // Alpha is 70 while held and fades with the ink after release: ink 0.5 gives 35.
  if (isDown() || ink > 0) painter.fillPath(path, QColor(255, 255, 255, qRound(70 * (isDown() ? 1.0 : ink))));
  // A 40 px button would give 28 and is capped at 24; a 32 px one gets 22.
  const int iconSide = qMin(24, int(_size * 0.7));
  const QRect iconRect(int(box.center().x() - iconSide / 2.0), int(box.center().y() - iconSide / 2.0), iconSide,
                       iconSide);
  icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}
