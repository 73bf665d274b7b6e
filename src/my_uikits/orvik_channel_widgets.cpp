/*
 * Paints the small controls and labels that show a channel's state. Each widget keeps the values
 * it was given, its setters request a repaint only when a value really changes, and painting
 * derives everything from those values. A tap only runs the owner's callback; the owner must then
 * call setSelected, setAntenna or setMuted for the new state to show.
 */
#include "my_uikits/orvik_channel_widgets.h"

#include "my_uikits/vy_loading_text.h"
#include "my_uikits/vy_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {
const QColor kUnselectedBackground = QColor::fromRgba(0xFFE0E0E0u);
const QColor kUnselectedText = QColor::fromRgba(0xFF00695Cu);
const QColor kMutedBackground = QColor::fromRgba(0xFFFFC107u);

// Rounds up so that a fractional size is not cut off: 27.2 by 20 becomes 28 by 20.
QSize ceilSize(const QSizeF& s) { return {int(std::ceil(s.width())), int(std::ceil(s.height()))}; }

// fillPath uses neither the painter's pen nor its brush, so callers need not set or restore them.
void fillRounded(QPainter& painter, const QRectF& box, qreal radius, const QColor& color) {
  QPainterPath path;
  path.addRoundedRect(box, radius, radius);
  painter.fillPath(path, color);
}
}  // namespace

// --- OrvikColorBlockButton

OrvikColorBlockButton::OrvikColorBlockButton(const QColor& color, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), _color(color), _onTap(std::move(onTap)) {
  setFixedSize(18, 18);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // An empty callback makes the tap a no-op, since calling an empty std::function would throw.
    if (_onTap) _onTap();
  });
}

void OrvikColorBlockButton::setColor(const QColor& color) {
  if (color == _color) return;
  _color = color;
  update();
}

void OrvikColorBlockButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  fillRounded(painter, QRectF(rect()), 4.5, _color);
}

// --- OrvikColorBgLabel

OrvikColorBgLabel::OrvikColorBgLabel(std::optional<QString> text, const QColor& color, qreal width, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _color(color), _width(width) {
  // Makes layouts take sizeHint exactly. The hint does not depend on the text, so setText needs
  // only a repaint and no new layout.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _loading = new VyLoadingText(this);
  QFont mono(QStringLiteral("NotoMono"));
  mono.setPixelSize(16);
  _loading->setTextStyle(mono, Qt::black);
  // No value means the text is still awaited. An empty string counts as a value: it hides the
  // loading text and leaves a blank label.
  _loading->setVisible(!_text);
}

void OrvikColorBgLabel::setText(std::optional<QString> text) {
  if (text == _text) return;
  _text = std::move(text);
  _loading->setVisible(!_text);
  update();
}

void OrvikColorBgLabel::setColor(const QColor& color) {
  if (color == _color) return;
  _color = color;
  update();
}

// Shared by sizeHint and paintEvent, so the height measured is that of the font drawn.
QFont OrvikColorBgLabel::_textFont() const {
  QFont f = font();
  f.setPixelSize(16);
  return f;
}

QSize OrvikColorBgLabel::sizeHint() const {
  // Inner margins 6 horizontal and 2 vertical around one line of text.
  const qreal line = QFontMetricsF(_textFont()).height();
  // A width of 60 and a line height of 19 give 60 by 23.
  return ceilSize({_width, line + 4});
}

void OrvikColorBgLabel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The child is in no layout, so it must be placed on each resize. The margins match those in
  // paintEvent, which puts the loading text where the value will appear.
  _loading->setGeometry(rect().adjusted(6, 2, -6, -2));
}

void OrvikColorBgLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  fillRounded(painter, QRectF(rect()), 4, _color);
  // The background is enough here, because the loading child paints itself on top afterwards.
  if (!_text) return;
  painter.setFont(_textFont());
  painter.setPen(Qt::black);
  painter.drawText(QRectF(rect()).adjusted(6, 2, -6, -2), Qt::AlignCenter | Qt::TextSingleLine, *_text);
}

// --- OrvikAddressLabel

OrvikAddressLabel::OrvikAddressLabel(const QString& text, qreal width, qreal height, const QColor& color,
                                     QWidget* parent)
    : QWidget(parent), _text(text), _size(width, height), _color(color) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OrvikAddressLabel::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  update();
}

void OrvikAddressLabel::setColor(const QColor& color) {
  if (color == _color) return;
  _color = color;
  update();
}

QSize OrvikAddressLabel::sizeHint() const { return ceilSize(_size); }

qreal OrvikAddressLabel::fittedPixelSize() const {
  // Measure once at a large size, then scale so one line fills the height without overflowing the width.
  QFont f(QStringLiteral("NotoMono"));
  f.setBold(true);
  f.setPixelSize(100);
  const QFontMetricsF fm(f);
  // An empty text is measured as one digit, which keeps the result meaningful before a text is
  // set.
  const qreal textWidth = fm.horizontalAdvance(_text.isEmpty() ? QStringLiteral("0") : _text);
  // If the 100-pixel font is 120 high and the text 120 wide, a 40 by 30 label gives min(30/120,
  // 40/120) = 0.25, so 25 pixels.
  const qreal scale = qMin(_size.height() / fm.height(), _size.width() / qMax<qreal>(1, textWidth));
  return qMax<qreal>(1, 100 * scale);
}

void OrvikAddressLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  fillRounded(painter, QRectF(rect()), 6, _color);
  if (_text.isEmpty()) return;
  QFont f(QStringLiteral("NotoMono"));
  f.setBold(true);
  // Truncated rather than rounded, since 25.9 rounded up to 26 could overflow the box it was
  // fitted to. Zero is not a valid pixel size, hence the minimum.
  f.setPixelSize(qMax(1, int(fittedPixelSize())));
  painter.setFont(f);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, _text);
}

// --- OrvikAntennaButton

OrvikAntennaButton::OrvikAntennaButton(const QString& text, const QSizeF& size, bool selected,
                                       std::function<void()> onTap, bool rotated, QWidget* parent)
    : QAbstractButton(parent), _size(size), _selected(selected), _rotated(rotated), _onTap(std::move(onTap)) {
  setText(text);
  setFixedSize(ceilSize(size));
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_onTap) _onTap();
  });
}

// Selection is kept apart from QAbstractButton's checked state, so a click alone does not change
// it.
void OrvikAntennaButton::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  update();
}

QColor OrvikAntennaButton::backgroundColor() const {
  return _selected ? VyTheme::primaryContainer() : kUnselectedBackground;
}

QColor OrvikAntennaButton::textColor() const { return _selected ? VyTheme::onPrimaryContainer() : kUnselectedText; }

QSize OrvikAntennaButton::sizeHint() const { return ceilSize(_size); }

void OrvikAntennaButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  fillRounded(painter, QRectF(rect()), 6, backgroundColor());
  // A translucent black layer darkens either background while the button is held, so no separate
  // pressed colours are needed.
  if (isDown()) fillRounded(painter, QRectF(rect()), 6, QColor(0, 0, 0, 30));
  QFont f = font();
  f.setPixelSize(16);
  painter.setFont(f);
  painter.setPen(textColor());
  if (_rotated) {
    // The origin has to move to the centre before the turn, or the text would swing round the
    // top-left corner. The rectangle then swaps width and height: a 27 by 120 button draws into
    // (-60, -13.5, 120, 27), giving the text the long side.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(90);
    painter.drawText(QRectF(-height() / 2.0, -width() / 2.0, height(), width()), Qt::AlignCenter, text());
  } else {
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
  }
}

// --- OrvikVerticalAntennaGroup

OrvikVerticalAntennaGroup::OrvikVerticalAntennaGroup(OrvikAntenna antenna,
                                                     std::function<void(OrvikAntenna)> onSelect, QWidget* parent)
    : QWidget(parent), _antenna(antenna), _onSelect(std::move(onSelect)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Makes one callback per button with its mode bound in. The captured `this` stays valid because
  // the buttons are children of the group and are deleted with it.
  const auto tap = [this](OrvikAntenna mode) { return [this, mode] { _select(mode); }; };
  _a = new OrvikAntennaButton(QStringLiteral("A"), {27, 27}, false, tap(OrvikAntenna::a), false, this);
  _diversity =
      new OrvikAntennaButton(QStringLiteral("Diversity"), {27, 120}, false, tap(OrvikAntenna::phase), true, this);
  _b = new OrvikAntennaButton(QStringLiteral("B"), {27, 27}, false, tap(OrvikAntenna::b), false, this);
  column->addWidget(_a);
  column->addSpacing(4);
  column->addWidget(_diversity);
  column->addSpacing(4);
  column->addWidget(_b);
  // The trailing gap belongs to the group, whose height comes to 27 + 4 + 120 + 4 + 27 + 20 = 202.
  column->addSpacing(20);
  // The buttons were all built unselected, so the initial choice must be marked here.
  _showAntenna();
}

void OrvikVerticalAntennaGroup::setAntenna(OrvikAntenna antenna) {
  if (antenna == _antenna) return;
  _antenna = antenna;
  _showAntenna();
}

// Updates all three buttons together, so no two are selected at once; a mode that is none of these
// three selects nothing.
void OrvikVerticalAntennaGroup::_showAntenna() {
  _a->setSelected(_antenna == OrvikAntenna::a);
  _diversity->setSelected(_antenna == OrvikAntenna::phase);
  _b->setSelected(_antenna == OrvikAntenna::b);
}

OrvikAntennaButton* OrvikVerticalAntennaGroup::button(OrvikAntenna mode) const {
  switch (mode) {
    case OrvikAntenna::a: return _a;
    case OrvikAntenna::b: return _b;
    // Catches phase and any mode besides a and b, so the caller gets a button in every case.
    default: return _diversity;
  }
}

// Leaves _antenna alone, so the highlight stays put until setAntenna is called. Tapping the button
// already selected reports its mode again.
void OrvikVerticalAntennaGroup::_select(OrvikAntenna mode) {
  if (_onSelect) _onSelect(mode);
}

// --- OrvikMuteButton

OrvikMuteButton::OrvikMuteButton(bool muted, bool disabled, std::function<void()> onTap, qreal size, QWidget* parent)
    : QAbstractButton(parent), _muted(muted), _onTap(std::move(onTap)), _size(size) {
  setFixedSize(ceilSize({size, size}));
  // A disabled button emits no click for the mouse, so the callback needs no check of its own.
  setEnabled(!disabled);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_onTap) _onTap();
  });
}

void OrvikMuteButton::setMuted(bool muted) {
  if (muted == _muted) return;
  _muted = muted;
  update();
}

QColor OrvikMuteButton::backgroundColor() const {
  // Tested first, so a disabled button has the same background whether muted or not.
  if (!isEnabled()) return VyTheme::disabledBackground();
  return _muted ? kMutedBackground : VyTheme::primaryContainer();
}

QSize OrvikMuteButton::sizeHint() const { return ceilSize({_size, _size}); }

void OrvikMuteButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Uses the requested size, not the rounded-up widget: at 30.5 the widget is 31 pixels wide but
  // the square stays 30.5.
  const QRectF box(0, 0, _size, _size);
  fillRounded(painter, box, _size / 6, backgroundColor());
  if (isDown()) fillRounded(painter, box, _size / 6, QColor(0, 0, 0, 30));
  // The same picture serves both states; only the background colour tells muted from unmuted.
  const QPixmap picture(QStringLiteral(":/assets/images/mute_on.png"));
  // Without the picture the button still shows its state by colour and still takes taps.
  if (picture.isNull()) return;
  // Fits the picture into 70% of the square with its proportions kept: at size 40 the limit is 28,
  // so a 56 by 28 picture becomes 28 by 14.
  const QSizeF fit = QSizeF(picture.size()).scaled(box.size() * 0.7, Qt::KeepAspectRatio);
  painter.drawPixmap(QRectF(box.center() - QPointF(fit.width() / 2, fit.height() / 2), fit), picture,
                     QRectF(picture.rect()));
}
