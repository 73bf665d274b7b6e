/*
 * Runs a stored callback on a click and paints a cross, with a disc behind it while the pointer is
 * inside. The enter and leave events keep the hover flag that paintEvent reads. The cross is a
 * free function, so other widgets can draw it with their own painter and box.
 */
#include "my_uikits/circular_button.h"

#include "my_uikits/vy_theme.h"

#include <QPainter>

CircularButton::CircularButton(std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), _onTap(std::move(onTap)) {
  setFixedSize(kSize, kSize);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Close"));
  setAttribute(Qt::WA_Hover);
  // clicked comes on the release over the button, which is when the tap counts.
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Read at click time, so a callback replaced through setOnTap works without reconnecting, and
    // an empty one is ignored.
    if (_onTap) _onTap();
  });
}

void CircularButton::setIconColor(const QColor& color) {
  if (color == _iconColor) return;
  _iconColor = color;
  update();
}

void CircularButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CircularButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void CircularButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (_hovered) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(VyTheme::primaryContainer());
    painter.drawEllipse(QRectF(rect()));
  }
  const QRectF icon((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
  vyPaintCloseIcon(painter, icon, _iconColor);
}

void vyPaintCloseIcon(QPainter& painter, const QRectF& box, const QColor& color) {
  // The cross spans 14/24 of its box, like the usual close glyph.
  const qreal half = box.width() * 7.0 / 24.0;
  const QPointF c = box.center();
  // Keeps the pen and hint set here from leaking into the caller's later drawing.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // A 30-wide box gets a 2.5 pen and arms reaching 8.75 from the centre; below a width of 18 the
  // 1.5 minimum applies.
  QPen pen(color, qMax<qreal>(1.5, box.width() / 12.0));
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  painter.drawLine(QPointF(c.x() - half, c.y() - half), QPointF(c.x() + half, c.y() + half));
  painter.drawLine(QPointF(c.x() - half, c.y() + half), QPointF(c.x() + half, c.y() - half));
  painter.restore();
}
