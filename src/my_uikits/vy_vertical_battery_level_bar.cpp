/*
 * Paints a battery symbol from a level and two block sizes. blockPadding(), a fraction of the
 * block width, is the unit p for the border, gaps, corners and contact height, so these scale with
 * that width. _symbolSize adds the parts up for both sizeHint and paintEvent, so a part changed in
 * the drawing must be changed there too. The setters repaint only on a real change.
 */
#include "my_uikits/vy_vertical_battery_level_bar.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
const QColor kBodyColor = QColor::fromRgba(0xFFB7B7B7u);
const QColor kBorderColor = QColor::fromRgba(0xFF848485u);
}  // namespace

VyVerticalBatteryLevelBar::VyVerticalBatteryLevelBar(int level, qreal blockHeight, qreal blockWidth, QWidget* parent)
    : QWidget(parent), _level(level), _blockHeight(blockHeight), _blockWidth(blockWidth) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VyVerticalBatteryLevelBar::setLevel(int level) {
  if (level == _level) return;
  _level = level;
  update();
}

void VyVerticalBatteryLevelBar::setBlockSize(qreal blockHeight, qreal blockWidth) {
  if (blockHeight == _blockHeight && blockWidth == _blockWidth) return;
  _blockHeight = blockHeight;
  _blockWidth = blockWidth;
  // The size policy is Fixed, so the layout must fetch the new sizeHint(); setLevel leaves the
  // size alone and needs only a repaint.
  updateGeometry();
  update();
}

QColor VyVerticalBatteryLevelBar::blockFillColor(int level, int block) {
  // Level 2 fills blocks 0 and 1, both in the colour of case 2. A level of 0 or less, or above
  // kBlockCount, leaves every block empty.
  if (block < 0 || block >= level || level > kBlockCount) return Qt::transparent;
  switch (level) {
    case 1: return QColor::fromRgba(0xFFFF370Cu);
    case 2: return QColor::fromRgba(0xFFFCE300u);
    default: return QColor::fromRgba(0xFF26B00Eu);
  }
}

QSizeF VyVerticalBatteryLevelBar::_symbolSize() const {
  const qreal p = blockPadding();
  // Body: border p, inner spacing p, five blocks each with a top margin p; the contact p high on top.
  const qreal width = _blockWidth + 4 * p;
  const qreal height = p + 2 * p + 2 * p + kBlockCount * (_blockHeight + p);
  return {width, height};
}

QSize VyVerticalBatteryLevelBar::sizeHint() const {
  const QSizeF s = _symbolSize();
  // With the default sizes p is 2.006, so 17 + 4p = 25.02 by 40 + 10p = 60.06 is rounded up to 26
  // by 61.
  return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void VyVerticalBatteryLevelBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QSizeF s = _symbolSize();
  const qreal p = blockPadding();
  const qreal x0 = (width() - s.width()) / 2;
  const qreal y0 = (height() - s.height()) / 2;

  // Contact, centred over the blocks.
  const qreal blocksLeft = x0 + 2 * p;
  painter.fillRect(QRectF(blocksLeft + marginContact(), y0, contactWidth(), p), kBorderColor);

  // Body with its border drawn as an outer and an inner rounded shape.
  const QRectF body(x0, y0 + p, s.width(), s.height() - p);
  const qreal bodyRadius = 2 * p;
  QPainterPath outer;
  outer.addRoundedRect(body, bodyRadius, bodyRadius);
  painter.fillPath(outer, kBorderColor);
  QPainterPath inner;
  inner.addRoundedRect(body.adjusted(p, p, -p, -p), qMax<qreal>(0, bodyRadius - p), qMax<qreal>(0, bodyRadius - p));
  painter.fillPath(inner, kBodyColor);

  // Blocks 4 .. 0 from the top, each below a gap of p.
  qreal y = body.top() + 2 * p;
  for (int block = kBlockCount - 1; block >= 0; --block) {
    y += p;
    const QColor fill = blockFillColor(_level, block);
    // An empty block paints nothing and leaves the body colour showing, but y still moves on past
    // it.
    if (fill.alpha() > 0) {
      QPainterPath path;
      path.addRoundedRect(QRectF(blocksLeft, y, _blockWidth, _blockHeight), p, p);
      painter.fillPath(path, fill);
    }
    y += _blockHeight;
  }
}
