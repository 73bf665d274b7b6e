/*
 * Draws scroll bars and tab frames on top of a Fusion base style and passes other requests on to
 * it. Scroll bar geometry is worked out in one place, subControlRect(), and drawComplexControl()
 * asks it for the thumb before painting, so what is drawn and what is measured agree. The only
 * state is the thumb colour, set at construction. Tab bars get their look from a sheet that must
 * be applied to each bar.
 */
#include "my_uikits/vy_app_style.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTabBar>

#include <algorithm>
#include <climits>

// The proxy takes ownership of the Fusion instance created here.
VyAppStyle::VyAppStyle(const QColor& thumb) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), _thumb(thumb) {}

void VyAppStyle::flattenTabs(QTabBar* bar) {
  // The unselected tab keeps a transparent 2 px border so that selecting it changes a colour and
  // not its size. This call replaces a sheet the bar already had.
  bar->setStyleSheet(QStringLiteral(
      "QTabBar::tab { background: transparent; color: #C4C7C7; padding: 12px 16px; border: none;"
      " border-bottom: 2px solid transparent; }"
      "QTabBar::tab:selected { color: palette(highlight); border-bottom: 2px solid palette(highlight); }"
      "QTabBar::tab:hover:!selected { color: #FFFFFF; }"));
}

int VyAppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_ScrollBarExtent:
      return kScrollBarExtent;
    case PM_ScrollBarSliderMin:
      return kScrollBarSliderMin;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

QRect VyAppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                 const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, sub, widget);

  // The whole track is the groove: no arrow buttons at either end.
  const bool vertical = bar->orientation == Qt::Vertical;
  const QRect track = bar->rect;
  const int length = vertical ? track.height() : track.width();
  int thumb = length;
  if (bar->maximum != bar->minimum) {
    // Widened before subtracting, since the span of two ints can overflow an int. For 0..100 with
    // page step 100 on a 400 px track, the thumb is 100 * 400 / 200 = 200 px.
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    thumb = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
    if (thumb < kScrollBarSliderMin || range > INT_MAX / 2) thumb = kScrollBarSliderMin;
    // On a track shorter than the minimum the thumb fills it, which keeps the travel below from
    // going negative.
    thumb = std::min(thumb, length);
  }
  // The thumb travels over what it leaves free: at position 50 in the example above, start is 100,
  // so the pages cover 0..100 and 300..400.
  const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumb,
                                            bar->upsideDown);
  // A stretch [from, from + size) along the track.
  const auto along = [&](int from, int size) {
    return vertical ? QRect(track.left(), track.top() + from, track.width(), size)
                    : QRect(track.left() + from, track.top(), size, track.height());
  };
  QRect r;
  switch (sub) {
    case SC_ScrollBarGroove:
      r = track;
      break;
    case SC_ScrollBarSlider:
      r = along(start, thumb);
      break;
    case SC_ScrollBarSubPage:
      r = along(0, start);
      break;
    case SC_ScrollBarAddPage:
      r = along(start + thumb, length - start - thumb);
      break;
    default:  // the arrow buttons, and first and last, are not there
      return {};
  }
  // Mirrors horizontal bars in right-to-left layouts; a vertical part spans the track's full width
  // and stays put.
  return visualRect(bar->direction, track, r);
}

void VyAppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  // A see-through track: only the thumb is drawn.
  if (!(bar->subControls & SC_ScrollBarSlider)) return;
  const QRect thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
  if (thumb.isEmpty()) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(_thumb);
  painter->drawRoundedRect(QRectF(thumb), kThumbRadius, kThumbRadius);
  painter->restore();
}

// A tab bar standing alone keeps its base line, as does a call without a widget.
void VyAppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
  // Tab panes go without a frame, and so does the line a tab widget in document mode draws under its bar.
  if (element == PE_FrameTabWidget || (element == PE_FrameTabBarBase && widget && widget->inherits("QTabWidget")))
    return;
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}
