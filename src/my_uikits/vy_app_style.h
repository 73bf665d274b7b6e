#pragma once

#include <QColor>
#include <QProxyStyle>

class QTabBar;

// The program's look on top of Fusion: slim scroll bars (a 12 px track without arrow buttons or a groove, a rounded
// thumb at least 100 px long) and tab panes without a frame.
//
// The style draws these instead of an application style sheet. With a sheet for the whole program every widget
// carries the rules resolved for it, about 7 kB apiece (40 MB for a Monitor page of 256 tiles), and every paint
// looks them up again. The tab bars keep a sheet of their own (flattenTabs()), which reaches only the bar.
class VyAppStyle : public QProxyStyle {
  Q_OBJECT
 public:
  static constexpr int kScrollBarExtent = 12;
  static constexpr int kScrollBarSliderMin = 100;
  static constexpr qreal kThumbRadius = 4;

  explicit VyAppStyle(const QColor& thumb);

  // Flat tabs: grey text, the highlight colour and a 2 px underline for the selected one, white under the pointer.
  static void flattenTabs(QTabBar* bar);

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

 private:
  QColor _thumb;
};
