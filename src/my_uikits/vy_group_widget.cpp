/*
 * Frames one child with a rounded border whose upper edge passes behind a title label with its own
 * background. The title is placed by hand outside the layout, and the layout's margins keep the
 * child clear of border and title.
 */
#include "my_uikits/vy_group_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kMarginH = 1;
constexpr int kMarginV = 8;
constexpr int kTitleGap = 2;
}  // namespace

VyGroupWidget::VyGroupWidget(const QString& title, QWidget* child, const QColor& borderColor,
                             const QColor& titleBackground, qreal spacing, QWidget* parent)
    : QWidget(parent), _child(child), _borderColor(borderColor) {
  _title = new QLabel(title, this);
  _title->setObjectName(QStringLiteral("groupTitle"));
  QFont f = _title->font();
  f.setPixelSize(14);
  f.setWeight(QFont::Medium);
  _title->setFont(f);
  _title->setContentsMargins(6, 2, 6, 0);
  _title->setAutoFillBackground(true);
  QPalette p = _title->palette();
  p.setColor(QPalette::Window, titleBackground);
  p.setColor(QPalette::WindowText, borderColor);
  _title->setPalette(p);
  // The layout does not manage the title, so its size must be settled here before geometry() is
  // read for the top margin.
  _title->adjustSize();
  _title->move(12, kMarginV - 4);

  auto* layout = new QHBoxLayout(this);
  // Outer margin, the 1 px border, then the inner spacing; the content starts below the title at the least, or the
  // title would cover the top of what the group holds.
  const int top = std::max(kMarginV + 1 + qRound(1.1 * spacing), _title->geometry().bottom() + 1 + kTitleGap);
  // With spacing 10, the top is 8 + 1 + 11 = 20, but a title 20 px high ends at y 24 and raises it
  // to 26.
  layout->setContentsMargins(kMarginH + 1 + 13, top, kMarginH + 1 + qRound(spacing),
                             kMarginV + 1 + qRound(0.9 * spacing));
  if (_child) layout->addWidget(_child);
  _title->raise();
}

QString VyGroupWidget::title() const { return _title->text(); }

QRectF VyGroupWidget::_frameRect() const {
  // The half pixel puts the 1 px pen on pixel centres, so the line stays sharp.
  return QRectF(rect()).adjusted(kMarginH + 0.5, kMarginV + 0.5, -kMarginH - 0.5, -kMarginV - 0.5);
}

void VyGroupWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _title->raise();
}

void VyGroupWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(_borderColor, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(_frameRect(), 6, 6);
}
