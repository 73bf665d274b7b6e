/*
 * Slides a panel in from the right edge of its parent over a darkened backdrop. open() and close()
 * set _open at once and start _slide from wherever the panel stands; its values drive _place(),
 * and the widget hides only when a closing slide has ended.
 */
#include "views/monitor/monitor_drawer.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

MonitorDrawer::MonitorDrawer(QWidget* content, int panelWidth, QWidget* parent)
    : QWidget(parent), _panelWidth(panelWidth) {
  setObjectName(QStringLiteral("monitorDrawer"));
  setFocusPolicy(Qt::StrongFocus);
  _panel = new QWidget(this);
  _panel->setObjectName(QStringLiteral("drawerPanel"));
  _panel->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(_panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(content);
  _slide.setDuration(kSlideMs);
  _slide.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _place(v.toReal()); });
  // An opening slide ends here too, so _open decides whether to hide.
  connect(&_slide, &QVariantAnimation::finished, this, [this] {
    if (!_open) hide();
  });
  hide();
}

void MonitorDrawer::open() {
  if (_open) return;
  _open = true;
  if (parentWidget()) setGeometry(parentWidget()->rect());
  // Reopening during a closing slide goes on from the current position instead of jumping to the
  // edge.
  const qreal from = isVisible() ? _slide.currentValue().toReal() : 0.0;
  show();
  raise();
  setFocus(Qt::OtherFocusReason);
  _slide.stop();
  _slide.setStartValue(from);
  _slide.setEndValue(1.0);
  _place(from);
  _slide.start();
  Q_EMIT openChanged(true);
}

void MonitorDrawer::close() {
  if (!_open) return;
  _open = false;
  const qreal from = _slide.state() == QAbstractAnimation::Running ? _slide.currentValue().toReal() : 1.0;
  _slide.stop();
  _slide.setStartValue(from);
  _slide.setEndValue(0.0);
  _slide.start();
  Q_EMIT openChanged(false);
}

void MonitorDrawer::_place(qreal shown) {
  // In a drawer 1000 wide with a 300-wide panel, shown = 0.5 puts the left edge at 850.
  _panel->setGeometry(int(width() - shown * _panelWidth), 0, _panelWidth, height());
  update();
}

void MonitorDrawer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _place(_slide.state() == QAbstractAnimation::Running ? _slide.currentValue().toReal() : (_open ? 1.0 : 0.0));
}

void MonitorDrawer::paintEvent(QPaintEvent*) {
  const qreal shown =
      _slide.state() == QAbstractAnimation::Running ? _slide.currentValue().toReal() : (_open ? 1.0 : 0.0);
  QPainter painter(this);
  // The dimming follows the slide: alpha is 69 halfway and 138 when open.
  painter.fillRect(rect(), QColor(0, 0, 0, int(138 * shown)));
}

void MonitorDrawer::mousePressEvent(QMouseEvent* event) {
  if (!_panel->geometry().contains(event->position().toPoint())) close();
  // Accepted in every case, so a press doesn't go on to the parent underneath.
  event->accept();
}

void MonitorDrawer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}
