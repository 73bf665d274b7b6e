/*
 * Paints small dialog controls with QPainter, scaling shapes and text from the size each one is
 * given. Setters store the state and the paint handlers draw from it. Presses and clicks are only
 * reported to the owner, which has to set the new value or state itself.
 */
#include "views/control_dialog/control_dialog_parts.h"

#include "my_uikits/vy_theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
const QColor kAntennaOn = QColor(0x2E, 0xCC, 0x71);
const QColor kAntennaOff = QColor(0x75, 0x75, 0x75);
const QColor kFrameBorder = QColor(255, 255, 255, 90);

// Both triangles share a 48 px canvas and mirror each other about y = 24: the tip at 12 becomes 36
// and the base at 34 becomes 14. The theme colour is baked in when the icon is made.
QIcon arrowIcon(bool up) {
  QPixmap pixmap(48, 48);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(VyTheme::onPrimaryContainer());
  const QPolygonF triangle = up ? QPolygonF({QPointF(24, 12), QPointF(40, 34), QPointF(8, 34)})
                                : QPolygonF({QPointF(8, 14), QPointF(40, 14), QPointF(24, 36)});
  painter.drawPolygon(triangle);
  return QIcon(pixmap);
}

QPixmap settingsPixmap(int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF c(side / 2.0, side / 2.0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  // Eight teeth round a ring.
  for (int i = 0; i < 8; ++i) {
    painter.save();
    painter.translate(c);
    // Each tooth is drawn above the centre and turned into place, 8 × 45 = 360 degrees. Without
    // save() and restore() the shifts and turns would add up from tooth to tooth.
    painter.rotate(i * 45);
    // A tooth reaches from 0.48 down to 0.28 of the side, and the disc's radius is 0.33, so they
    // overlap and leave no gap.
    painter.drawRoundedRect(QRectF(-side * 0.09, -side * 0.48, side * 0.18, side * 0.2), 1, 1);
    painter.restore();
  }
  painter.drawEllipse(c, side * 0.33, side * 0.33);
  // Clear erases to transparent, so the hole shows whatever lies behind the icon. It has to come
  // after the disc.
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  painter.drawEllipse(c, side * 0.14, side * 0.14);
  return pixmap;
}
}  // namespace

QIcon upArrowIcon() { return arrowIcon(true); }
QIcon downArrowIcon() { return arrowIcon(false); }

// ---- AntennaSquare

AntennaSquare::AntennaSquare(const QString& letter, qreal side, QWidget* parent)
    : QWidget(parent), _letter(letter), _side(side) {
  setFixedSize(sizeHint());
}

void AntennaSquare::setLit(bool lit) {
  if (lit == _lit) return;
  _lit = lit;
  update();
}

QSize AntennaSquare::sizeHint() const {
  // Rounded up so that a fractional side is not cut off: 30.5 gives a 31 px widget with a 30.5 px
  // box in it.
  const int s = int(std::ceil(_side));
  return {s, s};
}

void AntennaSquare::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, _side, _side);
  painter.setPen(Qt::NoPen);
  painter.setBrush(_lit ? kAntennaOn : kAntennaOff);
  painter.drawRoundedRect(box, _side / 8, _side / 8);
  QFont f = font();
  f.setPixelSize(int(_side * 0.6));
  f.setBold(true);
  painter.setFont(f);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, _letter);
}

// ---- FittedValueBox

FittedValueBox::FittedValueBox(const QSizeF& size, QWidget* parent) : QWidget(parent), _size(size) {
  // Its size, or a little less where a row is short of room: the value is scaled into whatever box it gets.
  setFixedSize(sizeHint());
  // Has to follow setFixedSize(), which sets the minimum and maximum alike. Lowering the minimum
  // afterwards lets a layout shrink the box by a fifth, 100 × 40 to 80 × 32, but never grow it.
  setMinimumSize((QSizeF(sizeHint()) * 0.8).toSize());
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize FittedValueBox::sizeHint() const { return {int(std::ceil(_size.width())), int(std::ceil(_size.height()))}; }

void FittedValueBox::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  update();
}

void FittedValueBox::paintEvent(QPaintEvent*) {
  // Besides having nothing to draw, an empty text has no width to divide by below.
  if (_text.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont f(QStringLiteral("NotoMono"));
  f.setBold(true);
  // The text is measured at 100 px and scaled by the tighter side. Text of 240 × 125 in a box of
  // 120 × 50 gives min(0.5, 0.4) = 0.4, so 40 px.
  f.setPixelSize(100);
  const QFontMetricsF metrics(f);
  const qreal scale = std::min(width() / metrics.horizontalAdvance(_text), height() / metrics.height());
  // Cutting off the fraction keeps the text inside the box, and the floor of 1 is there because a
  // pixel size must be above zero.
  f.setPixelSize(std::max(1, int(100 * scale)));
  painter.setFont(f);
  painter.setPen(Qt::white);
  painter.drawText(rect(), Qt::AlignCenter, _text);
}

// ---- FixedFrame

FixedFrame::FixedFrame(const QString& label, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 4, 10, 4);
  row->setSpacing(6);
  auto* title = new QLabel(label, this);
  title->setObjectName(QStringLiteral("frameLabel"));
  QFont tf = title->font();
  tf.setPixelSize(16);
  title->setFont(tf);
  QPalette tp = title->palette();
  tp.setColor(QPalette::WindowText, QColor(0x9E, 0x9E, 0x9E));
  title->setPalette(tp);
  row->addWidget(title, 0, Qt::AlignVCenter);
  row->addStretch(1);
  _value = new QLabel(this);
  _value->setObjectName(QStringLiteral("frameValue"));
  QFont vf(QStringLiteral("NotoMono"));
  vf.setPixelSize(24);
  _value->setFont(vf);
  _value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(_value);
  _icon = new QLabel(this);
  _icon->setObjectName(QStringLiteral("frameSettingsIcon"));
  _icon->setPixmap(settingsPixmap(22));
  row->addWidget(_icon);
  setMinimumHeight(44);
  // Starts in the empty state, with the gear in place of the value.
  setText(QString());
}

void FixedFrame::setText(const QString& text) {
  _value->setText(text);
  // The value and the gear exclude each other: exactly one of them is set visible, depending on
  // whether there is text.
  _value->setVisible(!text.isEmpty());
  _icon->setVisible(text.isEmpty());
}

void FixedFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kFrameBorder, 1));
  // The half-pixel inset puts the 1 px pen on whole pixels; on the bare rectangle, half the stroke
  // would fall outside the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void FixedFrame::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    Q_EMIT pressed(event->globalPosition().toPoint());
    event->accept();
    return;
  }
  // Other buttons go to the base class, which ignores the press so that it can reach the parent.
  QWidget::mousePressEvent(event);
}

// ---- ToggleSwitch

ToggleSwitch::ToggleSwitch(std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), _onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
  // A click leaves the switch as it is; it moves only when setOn() is called.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_onTap) _onTap();
  });
}

void ToggleSwitch::setOn(bool on) {
  if (on == _on) return;
  _on = on;
  update();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The track's middle is at y = 15 and the thumb is centred on the height, so the two line up
  // when the widget is 30 px high.
  const QRectF track(2, 7, width() - 4, 16);
  painter.setPen(Qt::NoPen);
  painter.setBrush(_on ? VyTheme::primaryContainer().darker(140) : QColor(0x61, 0x61, 0x61));
  painter.drawRoundedRect(track, 8, 8);
  const qreal d = 24;
  // The thumb stops 1 px from either end: at a width of 50 it starts at x = 25 when on and at 1
  // when off.
  const QRectF thumb(_on ? width() - d - 1 : 1, (height() - d) / 2, d, d);
  painter.setBrush(_on ? VyTheme::primaryContainer() : QColor(0xE0, 0xE0, 0xE0));
  painter.drawEllipse(thumb);
  if (isDown()) {
    painter.setBrush(QColor(255, 255, 255, 50));
    // The pressed halo is 32 px across and is clipped where it passes the widget's edge.
    painter.drawEllipse(thumb.adjusted(-4, -4, 4, 4));
  }
}

// ---- IndeterminateLine

IndeterminateLine::IndeterminateLine(const QSize& size, QWidget* parent) : QWidget(parent), _size(size) {
  setFixedSize(size);
  _sweep.setStartValue(0.0);
  _sweep.setEndValue(1.0);
  _sweep.setDuration(1500);
  // -1 repeats the sweep until it is stopped.
  _sweep.setLoopCount(-1);
  connect(&_sweep, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void IndeterminateLine::setRunning(bool running) {
  if (running == isRunning()) return;
  if (running)
    _sweep.start();
  else
    _sweep.stop();
  // A stopped sweep sends no more valueChanged(), so without this repaint the last segment would
  // stay on screen.
  update();
}

void IndeterminateLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal r = height() / 2.0;
  QPainterPath track;
  track.addRoundedRect(QRectF(rect()), r, r);
  painter.fillPath(track, QColor(255, 255, 255, 50));
  if (!isRunning()) return;
  const qreal t = _sweep.currentValue().toReal();
  const qreal segment = width() * 0.4;
  // The segment starts just outside the left edge and ends just outside the right one, so the loop
  // restarts unseen. With a width of 200 the segment is 80, and x runs from -80 through 60 at half
  // time to 200.
  const qreal x = -segment + t * (width() + segment);
  // Clipping keeps the segment inside the track's rounded ends as it enters and leaves.
  painter.setClipPath(track);
  QPainterPath bar;
  bar.addRoundedRect(QRectF(x, 0, segment, height()), r, r);
  painter.fillPath(bar, VyTheme::primaryContainer());
}
