/*
 * Both classes follow the changed signal of AlertCenter: AlertBlink starts or stops its timer by
 * the number of unacknowledged alerts, and each AlertMarkFrame looks up the mark of its channel.
 * The toggled signal only makes flashing frames repaint; paintEvent() then draws the frame or
 * leaves it out, as isLit() says.
 */
#include "views/alerts/alert_marks.h"

#include "utils/app_session.h"

#include <QEvent>
#include <QPainter>

QColor alertKindColor(AlertKind kind) {
  switch (kind) {
    case AlertKind::lineLost:
    case AlertKind::receiverNotAnswering: return QColor(0xFFE040FB);  // magenta: the console lost the channel
    case AlertKind::rfLost: return QColor(0xFFFF370C);                 // red: the audience lost it
    case AlertKind::lowBattery: return QColor(0xFFFF9800);             // orange: soon
    case AlertKind::audioClipping: return QColor(0xFFFCE300);          // yellow
  }
  return QColor(0xFFFF370C);
}

AlertBlink& AlertBlink::instance() {
  return AppSession::current().single<AlertBlink>([] { return new AlertBlink(); });
}

AlertBlink::AlertBlink() {
  _timer.setInterval(kHalfPeriodMs);
  connect(&_timer, &QTimer::timeout, this, [this] {
    _lit = !_lit;
    Q_EMIT toggled();
  });
  connect(&AlertCenter::instance(), &AlertCenter::changed, this, &AlertBlink::_follow);
  // Alerts may already be waiting when the blink is created, and no signal would report them.
  _follow();
}

void AlertBlink::_follow() {
  const bool wanted = AlertCenter::instance().unacknowledgedCount() > 0;
  // Without this test, each further alert would restart the running timer and upset the rhythm.
  if (wanted == _timer.isActive()) return;
  if (wanted) {
    _timer.start();
  } else {
    _timer.stop();
    // Stopping in the dark half must not leave the state dark: it goes back to lit, and the marks
    // are told to repaint.
    if (!_lit) {
      _lit = true;
      Q_EMIT toggled();
    }
  }
}

AlertMarkFrame::AlertMarkFrame(QWidget* host, std::function<ChannelId()> address, qreal radius)
    : QWidget(host), _address(std::move(address)), _radius(radius) {
  setObjectName(QStringLiteral("alertMark"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  // The frame is in no layout, so it takes the host's size here and follows later resizes through
  // the event filter.
  setGeometry(host->rect());
  host->installEventFilter(this);
  connect(&AlertCenter::instance(), &AlertCenter::changed, this, &AlertMarkFrame::refresh);
  connect(&AlertBlink::instance(), &AlertBlink::toggled, this, [this] {
    if (_mark && _mark->flashing) update();
  });
  refresh();
}

void AlertMarkFrame::refresh() {
  const ChannelId id = _address ? _address() : ChannelId();
  const std::optional<AlertMark> next = !id.isNone() && id.line == 0 ? AlertCenter::instance().markFor(id.address) : std::nullopt;
  // Every frame hears every change in the centre; those whose mark is the same stop here without a
  // repaint.
  if (next == _mark) return;
  _mark = next;
  setVisible(_mark.has_value());
  raise();
  update();
}

bool AlertMarkFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent()) {
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // Children the host adds later (a rebuilt slot) would cover the frame.
    if (event->type() == QEvent::ChildAdded && isVisible()) raise();
  }
  return QWidget::eventFilter(watched, event);
}

void AlertMarkFrame::paintEvent(QPaintEvent*) {
  // Also protects the use of _mark below, since isLit() is false without a mark.
  if (!isLit()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(alertKindColor(_mark->kind), 4));
  painter.setBrush(Qt::NoBrush);
  // A 4-pixel pen reaches 2 pixels to either side of its path, so the inset of 2 keeps the stroke
  // inside the widget: on a 100 by 40 host the path runs from (2, 2) to (98, 38).
  painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), _radius - 1, _radius - 1);
}
