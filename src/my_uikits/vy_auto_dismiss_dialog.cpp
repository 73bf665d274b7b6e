/*
 * Shows an icon and a line of text on a coloured card that accepts itself after a set time. The
 * constructor picks the colours and prepares a single-shot timer but does not start it. showEvent
 * does that, so the countdown runs from the moment the card appears, not from its creation.
 */
#include "my_uikits/vy_auto_dismiss_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
QPixmap infoIcon(int side, const QColor& color, qreal dpr) {
  // The pixmap holds side × dpr real pixels, while the drawing below stays in logical units, so
  // the icon is sharp on dense screens.
  QPixmap pm(QSize(side, side) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, side, side);
  const qreal ring = side / 12.0;
  p.setPen(QPen(color, ring));
  // The pen straddles the line. For side 40 the ring is 3.33 wide and inset by 5, which leaves
  // 3.33 free outside it and cuts nothing off.
  p.drawEllipse(box.adjusted(ring * 1.5, ring * 1.5, -ring * 1.5, -ring * 1.5));
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  const qreal stem = side / 10.0;
  p.drawRect(QRectF(box.center().x() - stem / 2, side * 0.44, stem, side * 0.30));
  p.drawEllipse(QPointF(box.center().x(), side * 0.31), stem * 0.65, stem * 0.65);
  return pm;
}
}  // namespace

VyAutoDismissDialog::VyAutoDismissDialog(const QString& text, int seconds, VyDialogStyle style, QWidget* parent)
    : VyModalCard(parent, 16), _text(text), _style(style) {
  setCardBackground(backgroundFor(style));
  // White ink goes with the red error card; the white and amber cards take black. Icon and text
  // share it.
  const QColor ink = style == VyDialogStyle::error ? QColor(Qt::white) : QColor(Qt::black);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(24, 24, 24, 24);
  row->setSpacing(10);
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("infoIcon"));
  icon->setPixmap(infoIcon(40, ink, devicePixelRatioF()));
  icon->setFixedSize(40, 40);
  row->addWidget(icon);
  auto* label = new QLabel(text, this);
  label->setObjectName(QStringLiteral("dialogText"));
  QFont f = label->font();
  f.setPixelSize(30);
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, ink);
  label->setPalette(p);
  row->addWidget(label);

  _closeTimer.setSingleShot(true);
  _closeTimer.setInterval(seconds * 1000);
  connect(&_closeTimer, &QTimer::timeout, this, &QDialog::accept);
}

VyAutoDismissDialog* VyAutoDismissDialog::showWarning(QWidget* parent, const QString& text) {
  auto* dialog = new VyAutoDismissDialog(text, 3, VyDialogStyle::warning, parent);
  // The returned pointer is dead once the dialog has closed, so a caller that keeps it needs a
  // QPointer.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

QColor VyAutoDismissDialog::backgroundFor(VyDialogStyle style) {
  switch (style) {
    case VyDialogStyle::info: return Qt::white;
    case VyDialogStyle::warning: return QColor::fromRgba(0xFFFF6F00u);
    default: return Qt::red;
  }
}

void VyAutoDismissDialog::showEvent(QShowEvent* event) {
  VyModalCard::showEvent(event);
  // A further show event during the countdown, such as a restore from minimised, keeps the first
  // deadline.
  if (!_closeTimer.isActive()) _closeTimer.start();
}
