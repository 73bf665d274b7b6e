#include "my_uikits/vy_app_style.h"

#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QtTest>

// The slim scroll bar: the style lays it out itself, so its thumb must land where the value says and a press on
// the track must still page.
class TstVyAppStyle : public QObject {
  Q_OBJECT
 private slots:
  void thumbFollowsTheValue_data();
  void thumbFollowsTheValue();
  void pressOnTheTrackPages();
};

namespace {
QStyleOptionSlider optionOf(const QScrollBar& bar) {
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.subControls = QStyle::SC_All;
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = bar.sliderPosition();
  option.sliderValue = bar.value();
  option.pageStep = bar.pageStep();
  option.singleStep = bar.singleStep();
  option.upsideDown = bar.invertedAppearance();
  return option;
}
}  // namespace

void TstVyAppStyle::thumbFollowsTheValue_data() {
  QTest::addColumn<Qt::Orientation>("orientation");
  QTest::addColumn<Qt::LayoutDirection>("direction");
  QTest::addColumn<int>("maximum");
  QTest::addColumn<int>("pageStep");
  QTest::addColumn<int>("value");
  QTest::addColumn<int>("thumbStart");   // along the 400 px track, from the top (or the left on screen)
  QTest::addColumn<int>("thumbLength");

  // range 300 + page 100 over 400 px: the thumb is a quarter of the track
  QTest::newRow("top") << Qt::Vertical << Qt::LeftToRight << 300 << 100 << 0 << 0 << 100;
  QTest::newRow("middle") << Qt::Vertical << Qt::LeftToRight << 600 << 200 << 300 << 150 << 100;
  QTest::newRow("bottom, no arrow below") << Qt::Vertical << Qt::LeftToRight << 300 << 100 << 300 << 300 << 100;
  QTest::newRow("long page, long thumb") << Qt::Vertical << Qt::LeftToRight << 100 << 300 << 100 << 100 << 300;
  QTest::newRow("huge range keeps the minimum") << Qt::Vertical << Qt::LeftToRight << 1000000 << 10 << 1000000
                                                << 300 << 100;
  QTest::newRow("nothing to scroll") << Qt::Vertical << Qt::LeftToRight << 0 << 10 << 0 << 0 << 400;
  QTest::newRow("horizontal") << Qt::Horizontal << Qt::LeftToRight << 300 << 100 << 300 << 300 << 100;
  QTest::newRow("right to left starts at the right") << Qt::Horizontal << Qt::RightToLeft << 300 << 100 << 0 << 300
                                                     << 100;
}

void TstVyAppStyle::thumbFollowsTheValue() {
  QFETCH(Qt::Orientation, orientation);
  QFETCH(Qt::LayoutDirection, direction);
  QFETCH(int, maximum);
  QFETCH(int, pageStep);
  QFETCH(int, value);
  QFETCH(int, thumbStart);
  QFETCH(int, thumbLength);

  VyAppStyle style(Qt::gray);
  QScrollBar bar(orientation);
  bar.setStyle(&style);
  bar.setLayoutDirection(direction);
  bar.setRange(0, maximum);
  bar.setPageStep(pageStep);
  bar.setValue(value);
  const bool vertical = orientation == Qt::Vertical;
  bar.resize(vertical ? QSize(VyAppStyle::kScrollBarExtent, 400) : QSize(400, VyAppStyle::kScrollBarExtent));

  const QSize hint = bar.sizeHint();
  QCOMPARE(vertical ? hint.width() : hint.height(), VyAppStyle::kScrollBarExtent);

  const QStyleOptionSlider option = optionOf(bar);
  const QRect thumb = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
  QCOMPARE(vertical ? thumb.top() : thumb.left(), thumbStart);
  QCOMPARE(vertical ? thumb.height() : thumb.width(), thumbLength);
  QCOMPARE(vertical ? thumb.width() : thumb.height(), VyAppStyle::kScrollBarExtent);
  // the two pages and the thumb cover the track with nothing left for arrow buttons
  for (const auto arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
    QVERIFY(style.subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar).isEmpty());
  const QRect before = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubPage, &bar);
  const QRect after = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddPage, &bar);
  const auto length = [&](const QRect& r) { return r.isEmpty() ? 0 : (vertical ? r.height() : r.width()); };
  QCOMPARE(length(before) + length(thumb) + length(after), 400);
}

void TstVyAppStyle::pressOnTheTrackPages() {
  VyAppStyle style(Qt::gray);
  QScrollBar bar(Qt::Vertical);
  bar.setStyle(&style);
  bar.setRange(0, 300);
  bar.setPageStep(100);
  bar.resize(VyAppStyle::kScrollBarExtent, 400);
  bar.show();
  QVERIFY(QTest::qWaitForWindowExposed(&bar));

  // the bottom end, where an arrow button used to be, pages down
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(6, 398));
  QCOMPARE(bar.value(), 100);
  // the top end, above the thumb now at 100..200 px, pages back up
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(6, 1));
  QCOMPARE(bar.value(), 0);
}

QTEST_MAIN(TstVyAppStyle)
#include "tst_vy_app_style.moc"
