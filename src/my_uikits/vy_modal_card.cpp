#include "my_uikits/vy_modal_card.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

VyModalCard::VyModalCard(QWidget* parent, qreal cornerRadius) : QDialog(parent), _cornerRadius(cornerRadius) {
  // A popup closes on a press outside it; the press is not replayed to the widget under the pointer.
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_NoMouseReplay);
  _background = palette().color(QPalette::Window).lighter(125);
}

void VyModalCard::setCardBackground(const QColor& color) {
  if (color == _background) return;
  _background = color;
  update();
}

void VyModalCard::showEvent(QShowEvent* event) {
  _centreOverParent();
  QDialog::showEvent(event);
}

void VyModalCard::_centreOverParent() {
  adjustSize();
  QRect area;
  if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr)
    area = QRect(host->mapToGlobal(QPoint(0, 0)), host->size());
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  if (area.isEmpty()) return;
  QRect frame(QPoint(0, 0), size());
  frame.moveCenter(area.center());
  // Over the window, but never off the screen (a window partly off it, or lower than the card).
  if (QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() + 1 - frame.width())));
    frame.moveTop(std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height())));
  }
  move(frame.topLeft());
}

void VyModalCard::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Without a compositor a translucent window shows black corners, so the corners are cut with a mask.
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), _cornerRadius, _cornerRadius);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void VyModalCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), _cornerRadius, _cornerRadius);
  painter.fillPath(path, _background);
  // A faint edge, so a card reads apart from a backdrop of nearly its own colour.
  painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _cornerRadius, _cornerRadius);
}
