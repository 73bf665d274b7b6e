/*
 * Shows the state of AlertCenter in one row and keeps no alerts of its own. Signals from the
 * centre and from the wireless system run _redraw(), which reads everything afresh, sets texts,
 * colours and button state, and leaves the stripe colour for paintEvent(). The buttons do not
 * touch the bar's display: one calls the centre, the other emits a signal for whoever owns the
 * bar.
 */
#include "views/alerts/alert_bar.h"

#include "alerts/alert_center.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "views/alerts/alert_marks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {
const QColor kBarColor(0xFF22272A);
const QColor kQuietText(0xFF8A9499);

QPushButton* flatButton(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  // A click leaves the keyboard focus where it was; in return, the buttons cannot be reached with
  // Tab.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}
}  // namespace

AlertBar::AlertBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("alertBar"));
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 8, 0);
  row->setSpacing(12);
  _count = new QLabel(this);
  _count->setObjectName(QStringLiteral("alertCount"));
  QFont bold = _count->font();
  bold.setBold(true);
  _count->setFont(bold);
  row->addWidget(_count);
  _newest = new QLabel(this);
  _newest->setObjectName(QStringLiteral("alertText"));
  // A long name shrinks the text, never the buttons.
  _newest->setMinimumWidth(0);
  // Ignored makes the layout disregard the width the text asks for; the stretch of 1 below then
  // gives the label whatever the other widgets leave.
  _newest->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(_newest, 1);
  _acknowledge = flatButton(QStringLiteral("Acknowledge all"), QStringLiteral("acknowledgeAllButton"), this);
  row->addWidget(_acknowledge);
  _eventLog = flatButton(QStringLiteral("Event Log"), QStringLiteral("eventLogButton"), this);
  row->addWidget(_eventLog);

  connect(_acknowledge, &QPushButton::clicked, this, [] { AlertCenter::instance().acknowledgeAll(); });
  connect(_eventLog, &QPushButton::clicked, this, &AlertBar::eventLogRequested);
  connect(&AlertCenter::instance(), &AlertCenter::changed, this, &AlertBar::_redraw);
  // A line found or gone decides whether the newest alert names its line ("B:05" or "05").
  connect(&OrvikWirelessSystem::instance(), &OrvikWirelessSystem::linesChanged, this, &AlertBar::_redraw);
  // The signals report later changes only, so alerts already active must be drawn once here.
  _redraw();
}

QString AlertBar::countText() const { return _count->text(); }
QString AlertBar::newestText() const { return _newest->text(); }

void AlertBar::_redraw() {
  const AlertCenter& alerts = AlertCenter::instance();
  const int n = int(alerts.active().size());
  const std::optional<ActiveAlert> newest = alerts.newest();
  QPalette palette = _newest->palette();
  if (!newest) {
    _count->setText(QStringLiteral("No active alerts"));
    _newest->clear();
    palette.setColor(QPalette::WindowText, kQuietText);
    // The quiet colour goes on the count, the only label with text in this case. The other branch
    // resets the count to the inherited palette, or it would stay grey once an alert arrives.
    _count->setPalette(palette);
    // An invalid colour tells paintEvent() to draw no stripe.
    _stripe = QColor();
  } else {
    _count->setText(n == 1 ? QStringLiteral("1 alert") : QStringLiteral("%1 alerts").arg(n));
    _newest->setText(alerts.summary(*newest));
    _stripe = alertKindColor(newest->kind);
    palette.setColor(QPalette::WindowText, _stripe);
    _newest->setPalette(palette);
    _count->setPalette(QPalette());
  }
  // The bar may be too narrow for the whole text, so the tooltip repeats it; an empty text removes
  // the tooltip.
  _newest->setToolTip(_newest->text());
  // Alerts that are active but all acknowledged still count on the left, while the button is
  // disabled.
  _acknowledge->setEnabled(alerts.unacknowledgedCount() > 0);
  // The labels repaint themselves; this is for the stripe, which the bar paints.
  update();
}

void AlertBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kBarColor);
  painter.drawRoundedRect(QRectF(rect()), 6, 6);
  if (_stripe.isValid()) {
    painter.setBrush(_stripe);
    // Painted after the background so that it lies on top. It takes the leftmost 6 pixels, and the
    // row's left margin of 16 keeps the labels clear of it.
    painter.drawRoundedRect(QRectF(0, 0, 6, height()), 3, 3);
  }
}
