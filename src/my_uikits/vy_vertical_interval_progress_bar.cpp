/*
 * Shows a level as a column of blocks and walks the shown level to the target on a timer.
 * setParameters stores the new target, puts the shown level at the old one and starts the timer if
 * the two differ; each _step then moves one block and asks for a repaint, through the pacer if
 * there is one. paintEvent reads only the shown level, not the target.
 */
#include "my_uikits/vy_vertical_interval_progress_bar.h"

#include "my_uikits/vy_rounded_swatch.h"

#include <QPainter>

#include <cmath>

namespace {
const QColor kLitColor = QColor::fromRgba(0xFF38DCF9u);
const QColor kDarkColor = QColor::fromRgba(0xFF848485u);
}  // namespace

VyVerticalIntervalProgressBar::VyVerticalIntervalProgressBar(int level, int blockCount, qreal blockWidth,
                                                             QWidget* parent)
    : QWidget(parent), _level(level), _blockCount(qMax(0, blockCount)), _blockWidth(blockWidth) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _stepTimer.setInterval(kStepMs);
  connect(&_stepTimer, &QTimer::timeout, this, &VyVerticalIntervalProgressBar::_step);
  if (_level > 0) _stepTimer.start();
}

void VyVerticalIntervalProgressBar::setParameters(int level, int blockCount, qreal blockWidth) {
  // The same again leaves a running step alone: a tile re-set on every reading would never finish one.
  if (level == _level && qMax(0, blockCount) == _blockCount && blockWidth == _blockWidth) return;
  _stepTimer.stop();
  const int previousTarget = _level;
  const bool resized = blockCount != _blockCount || blockWidth != _blockWidth;
  _level = level;
  _blockCount = qMax(0, blockCount);
  _blockWidth = blockWidth;
  if (resized) updateGeometry();
  // An unfinished walk is cut short: with 5 shown on the way from 2 to 8, a new level 4 jumps to
  // 8, then steps 7, 6, 5, 4.
  _setShownLevel(previousTarget);
  if (level != previousTarget) {
    _direction = level < previousTarget ? -1 : 1;
    _stepTimer.start();
  }
  VyRepaintPacer::update(_pacer, this);
}

void VyVerticalIntervalProgressBar::_step() {
  const bool moving = (_direction > 0 && _shownLevel < _level) || (_direction < 0 && _level < _shownLevel);
  // The tick after the last step ends here, so isStepping() stays true for one interval after the
  // target is shown.
  if (!moving) {
    _stepTimer.stop();
    return;
  }
  _setShownLevel(_shownLevel + _direction);
  VyRepaintPacer::update(_pacer, this);
}

void VyVerticalIntervalProgressBar::_setShownLevel(int shown) {
  if (shown == _shownLevel) return;
  _shownLevel = shown;
  Q_EMIT shownLevelChanged(shown);
}

QSize VyVerticalIntervalProgressBar::sizeHint() const {
  return {int(std::ceil(_blockWidth)), int(std::ceil(_blockCount * (blockHeight() + blockPadding())))};
}

void VyVerticalIntervalProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (_backdrop.isValid()) painter.fillRect(rect(), _backdrop);
  const qreal h = blockHeight();
  const qreal p = blockPadding();
  const qreal x = (width() - _blockWidth) / 2;
  const qreal ratio = devicePixelRatioF();
  const QPixmap lit = vyRoundedSwatch(QSizeF(_blockWidth, h), p, kLitColor, ratio);
  const QPixmap dark = vyRoundedSwatch(QSizeF(_blockWidth, h), p, kDarkColor, ratio);
  qreal y = 0;
  for (int block = _blockCount - 1; block >= 0; --block) {
    y += p;
    // A shown level of 3 lights blocks 0 to 2, the bottom three, as the loop draws from the top
    // down.
    painter.drawPixmap(QPointF(x, y), block < _shownLevel ? lit : dark);
    y += h;
  }
}
