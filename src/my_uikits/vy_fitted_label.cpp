/*
 * Draws a label's text on one line, shrinking the font pixel by pixel until the text fits the
 * contents width.
 */
#include "my_uikits/vy_fitted_label.h"

#include <QFontMetricsF>
#include <QPainter>

VyFittedLabel::VyFittedLabel(QWidget* parent, int minimumPixelSize)
    : QLabel(parent), _minimumPixelSize(minimumPixelSize) {
  setTextFormat(Qt::PlainText);
}

QFont VyFittedLabel::fittedFont() const {
  QFont f = font();
  const qreal room = contentsRect().width();
  const QString shown = text();
  if (shown.isEmpty() || room <= 0) return f;
  // pixelSize() is -1 for a font set in points; the search then starts from its line height.
  int pixels = f.pixelSize() > 0 ? f.pixelSize() : qRound(QFontMetricsF(f).height());
  while (pixels > _minimumPixelSize) {
    f.setPixelSize(pixels);
    if (QFontMetricsF(f).horizontalAdvance(shown) <= room) return f;
    --pixels;
  }
  // The minimum is a floor: it is returned without measuring the text.
  f.setPixelSize(_minimumPixelSize);
  return f;
}

QSize VyFittedLabel::minimumSizeHint() const {
  // Any width will do: the text shrinks into it.
  return {0, QLabel::minimumSizeHint().height()};
}

void VyFittedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(fittedFont());
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, text());
}
