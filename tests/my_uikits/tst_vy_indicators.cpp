#include "my_uikits/circular_busy_indicator.h"
#include "my_uikits/circular_button.h"
#include "my_uikits/orvik_channel_widgets.h"
#include "my_uikits/vy_blinking_button.h"
#include "my_uikits/vy_floating_action_button.h"
#include "my_uikits/vy_loading_text.h"
#include "my_uikits/vy_repaint_pacer.h"
#include "my_uikits/vy_vertical_battery_level_bar.h"
#include "my_uikits/vy_vertical_interval_progress_bar.h"
#include "my_uikits/vy_vertical_smooth_progress_bar.h"

#include <QElapsedTimer>
#include <QSet>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

using Colors = QList<QColor>;

// A kit element and two calls of its setter: with what it shows already, and with something else.
struct KitSetter {
  std::function<QWidget*(QWidget* parent)> make;
  std::function<void(QWidget*)> same;
  std::function<void(QWidget*)> other;
  std::function<bool(QWidget*)> animating = [](QWidget*) { return false; };
};
Q_DECLARE_METATYPE(KitSetter)

// Counts paint events of a widget and everything in it.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* root) {
    root->installEventFilter(this);
    for (QWidget* child : root->findChildren<QWidget*>()) child->installEventFilter(this);
  }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return QObject::eventFilter(watched, event);
  }
};

// Calls back at every paint event of one widget, before it paints.
class PaintTap : public QObject {
 public:
  PaintTap(QWidget* widget, std::function<void()> onPaint) : _onPaint(std::move(onPaint)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) _onPaint();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> _onPaint;
};

class TstVyIndicators : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void batteryColours_data();
  void batteryColours();
  void blockStackSteps_data();
  void blockStackSteps();
  void blockStackAtZeroStaysIdle();
  void blockStackWalksFromLastTarget();
  void smoothBarGlidesAndKeepsMark();
  void animatedTextsRunOnlyWhileShown();
  void settersIgnoreWhatIsShownAlready_data();
  void settersIgnoreWhatIsShownAlready();
  void blockStackStepsOnWhenSetToItsTargetAgain();
  void pacedMetersRepaintAtThePacersRate();
};

void TstVyIndicators::batteryColours_data() {
  QTest::addColumn<int>("level");
  QTest::addColumn<Colors>("blocks");  // blocks 0 .. 4
  const QColor none = Qt::transparent;
  const QColor red = QColor::fromRgba(0xFFFF370C), yellow = QColor::fromRgba(0xFFFCE300),
               green = QColor::fromRgba(0xFF26B00E);
  QTest::newRow("empty") << 0 << Colors{none, none, none, none, none};
  QTest::newRow("one: red") << 1 << Colors{red, none, none, none, none};
  QTest::newRow("two: yellow") << 2 << Colors{yellow, yellow, none, none, none};
  QTest::newRow("three: green") << 3 << Colors{green, green, green, none, none};
  QTest::newRow("full") << 5 << Colors{green, green, green, green, green};
  QTest::newRow("above five: none lit") << 6 << Colors{none, none, none, none, none};
  QTest::newRow("negative") << -1 << Colors{none, none, none, none, none};
}

void TstVyIndicators::batteryColours() {
  QFETCH(int, level);
  QFETCH(Colors, blocks);
  for (int j = 0; j < 5; ++j) QCOMPARE(VyVerticalBatteryLevelBar::blockFillColor(level, j).rgba(), blocks[j].rgba());

  // The lit blocks are where the colour list says: bottom block at the bottom of the drawing.
  VyVerticalBatteryLevelBar bar(level, 10, 20);
  bar.resize(bar.sizeHint());
  const QImage image = bar.grab().toImage();
  const qreal p = bar.blockPadding();
  const int x = qRound(2 * p + 10);
  const auto blockCentreY = [&](int block) {
    // Contact p, border p, spacing p, then (gap p + block 10) per block from the top (block 4 first).
    const int fromTop = 4 - block;
    return qRound(3 * p + fromTop * (10 + p) + p + 5);
  };
  for (int j = 0; j < 5; ++j) {
    const QColor expected = blocks[j].alpha() ? blocks[j] : QColor::fromRgba(0xFFB7B7B7);
    QCOMPARE(image.pixelColor(x, blockCentreY(j)).rgb(), expected.rgb());
  }
}

void TstVyIndicators::blockStackSteps_data() {
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<QList<int>>("shown");
  QTest::newRow("up 3 to 7") << 3 << 7 << QList<int>{3, 4, 5, 6, 7};
  QTest::newRow("down 7 to 2") << 7 << 2 << QList<int>{7, 6, 5, 4, 3, 2};
  QTest::newRow("same level") << 4 << 4 << QList<int>{4};
}

void TstVyIndicators::blockStackSteps() {
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(QList<int>, shown);

  VyVerticalIntervalProgressBar bar(from, 10, 28);
  QTRY_VERIFY(!bar.isStepping());
  QCOMPARE(bar.shownLevel(), from);

  QList<int> seen;
  QList<qint64> at;
  QElapsedTimer clock;
  connect(&bar, &VyVerticalIntervalProgressBar::shownLevelChanged, this, [&](int level) {
    seen << level;
    at << clock.nsecsElapsed();
  });
  clock.start();
  bar.setLevel(to);
  seen.prepend(bar.shownLevel());
  QTRY_VERIFY(!bar.isStepping());
  QCOMPARE(seen, shown);
  QCOMPARE(bar.shownLevel(), to);
  // One block per step: never two steps in one tick of the 50 ms timer. Two steps of one tick come microseconds
  // apart; the ticks themselves may come late on a loaded machine, and the one after a late tick soon after it.
  for (int i = 1; i < at.size(); ++i)
    QVERIFY2(at[i] - at[i - 1] >= 500'000, qPrintable(QStringLiteral("%1 ns").arg(at[i] - at[i - 1])));
}

void TstVyIndicators::blockStackAtZeroStaysIdle() {
  VyVerticalIntervalProgressBar bar(0, 10, 28);
  QVERIFY(!bar.isStepping());
  QCOMPARE(bar.shownLevel(), 0);

  // A first target above zero fills upward from empty.
  VyVerticalIntervalProgressBar filling(3, 10, 28);
  QVERIFY(filling.isStepping());
  QCOMPARE(filling.shownLevel(), 0);
  QTRY_COMPARE(filling.shownLevel(), 3);
}

void TstVyIndicators::blockStackWalksFromLastTarget() {
  // A new target while walking restarts from the previous target, not from what is lit.
  VyVerticalIntervalProgressBar bar(2, 10, 28);
  QTRY_VERIFY(!bar.isStepping());
  bar.setLevel(8);
  QCOMPARE(bar.shownLevel(), 2);
  bar.setLevel(3);
  QCOMPARE(bar.shownLevel(), 8);
  QVERIFY(bar.isStepping());
  QTRY_COMPARE(bar.shownLevel(), 3);
}

void TstVyIndicators::smoothBarGlidesAndKeepsMark() {
  VyVerticalSmoothProgressBar bar(24, 100, 0.2, 0.6);
  bar.resize(24, 100);
  // Prepared, not started: empty until the first update.
  QCOMPARE(bar.shownValue(), 0.0);
  QVERIFY(!bar.isGliding());
  bar.setValue(0.2);
  QTRY_VERIFY(!bar.isGliding());
  QCOMPARE(bar.shownValue(), 0.2);

  bar.setValue(0.8);
  QVERIFY(bar.isGliding());
  QVERIFY(bar.shownValue() < 0.3);
  QTRY_VERIFY(bar.shownValue() > 0.3 && bar.shownValue() < 0.7);  // seen between the two
  QTRY_VERIFY(!bar.isGliding());
  QCOMPARE(bar.shownValue(), 0.8);
  QCOMPARE(bar.markValue(), 0.6);

  const QImage image = bar.grab().toImage();
  const QRgb cyan = 0xFF38DCF9, trough = 0xFF9E9E9E, red = 0xFFF44336;
  QCOMPARE(image.pixel(12, 95), cyan);    // filled at the bottom
  QCOMPARE(image.pixel(12, 10), trough);  // empty above 0.8
  QCOMPARE(image.pixel(12, 39), red);     // mark just above 0.6 of the height
  QCOMPARE(image.pixel(12, 45), cyan);
}

void TstVyIndicators::animatedTextsRunOnlyWhileShown() {
  QWidget host;
  auto* ring = new CircularBusyIndicator(QStringLiteral("42%"), &host);
  auto* digits = new VyLoadingText(&host);
  QVERIFY(!ring->isSpinning());
  QVERIFY(!digits->isRunning());
  host.show();
  QVERIFY(QTest::qWaitForWindowExposed(&host));
  QVERIFY(ring->isSpinning());
  QVERIFY(digits->isRunning());

  QSet<int> seen;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 900) {
    seen.insert(digits->digit());
    QTest::qWait(20);
  }
  // Cycles through the digits about every 0.8 s.
  QVERIFY2(seen.size() >= 6, qPrintable(QString::number(seen.size())));
  for (const int d : seen) QVERIFY(d >= 0 && d <= 9);

  host.hide();
  QVERIFY(!ring->isSpinning());
  QVERIFY(!digits->isRunning());
}

void TstVyIndicators::settersIgnoreWhatIsShownAlready_data() {
  QTest::addColumn<KitSetter>("setter");
  QTest::newRow("smooth bar: value, size and mark")
      << KitSetter{[](QWidget* p) {
                     auto* bar = new VyVerticalSmoothProgressBar(24, 100, 0.5, 0.6, p);
                     bar->setValue(0.5);  // the first update shows the value
                     return bar;
                   },
                   [](QWidget* w) { static_cast<VyVerticalSmoothProgressBar*>(w)->setParameters(24, 100, 0.5, 0.6); },
                   [](QWidget* w) { static_cast<VyVerticalSmoothProgressBar*>(w)->setValue(0.7); },
                   [](QWidget* w) { return static_cast<VyVerticalSmoothProgressBar*>(w)->isGliding(); }};
  QTest::newRow("smooth bar: mark") << KitSetter{
      [](QWidget* p) { return new VyVerticalSmoothProgressBar(24, 100, 0.5, 0.6, p); },
      [](QWidget* w) { static_cast<VyVerticalSmoothProgressBar*>(w)->setMarkValue(0.6); },
      [](QWidget* w) { static_cast<VyVerticalSmoothProgressBar*>(w)->setMarkValue(0.2); }};
  QTest::newRow("block stack") << KitSetter{
      [](QWidget* p) { return new VyVerticalIntervalProgressBar(3, 6, 28, p); },
      [](QWidget* w) { static_cast<VyVerticalIntervalProgressBar*>(w)->setParameters(3, 6, 28); },
      [](QWidget* w) { static_cast<VyVerticalIntervalProgressBar*>(w)->setLevel(4); },
      [](QWidget* w) { return static_cast<VyVerticalIntervalProgressBar*>(w)->isStepping(); }};
  QTest::newRow("battery level") << KitSetter{
      [](QWidget* p) { return new VyVerticalBatteryLevelBar(3, 8, 17, p); },
      [](QWidget* w) { static_cast<VyVerticalBatteryLevelBar*>(w)->setLevel(3); },
      [](QWidget* w) { static_cast<VyVerticalBatteryLevelBar*>(w)->setLevel(2); }};
  QTest::newRow("battery block size") << KitSetter{
      [](QWidget* p) { return new VyVerticalBatteryLevelBar(3, 8, 17, p); },
      [](QWidget* w) { static_cast<VyVerticalBatteryLevelBar*>(w)->setBlockSize(8, 17); },
      [](QWidget* w) { static_cast<VyVerticalBatteryLevelBar*>(w)->setBlockSize(9, 17); }};
  QTest::newRow("circular button colour")
      << KitSetter{[](QWidget* p) {
                     auto* b = new CircularButton({}, p);
                     b->setIconColor(Qt::red);
                     return b;
                   },
                   [](QWidget* w) { static_cast<CircularButton*>(w)->setIconColor(Qt::red); },
                   [](QWidget* w) { static_cast<CircularButton*>(w)->setIconColor(Qt::green); }};
  QTest::newRow("colour block") << KitSetter{
      [](QWidget* p) { return new OrvikColorBlockButton(Qt::red, {}, p); },
      [](QWidget* w) { static_cast<OrvikColorBlockButton*>(w)->setColor(Qt::red); },
      [](QWidget* w) { static_cast<OrvikColorBlockButton*>(w)->setColor(Qt::blue); }};
  QTest::newRow("coloured label: colour")
      << KitSetter{[](QWidget* p) { return new OrvikColorBgLabel(QStringLiteral("606.125"), Qt::red, 80, p); },
                   [](QWidget* w) { static_cast<OrvikColorBgLabel*>(w)->setColor(Qt::red); },
                   [](QWidget* w) { static_cast<OrvikColorBgLabel*>(w)->setColor(Qt::blue); }};
  QTest::newRow("address label: colour") << KitSetter{
      [](QWidget* p) { return new OrvikAddressLabel(QStringLiteral("05"), 40, 20, Qt::black, p); },
      [](QWidget* w) { static_cast<OrvikAddressLabel*>(w)->setColor(Qt::black); },
      [](QWidget* w) { static_cast<OrvikAddressLabel*>(w)->setColor(Qt::red); }};
  QTest::newRow("antenna group") << KitSetter{
      [](QWidget* p) { return new OrvikVerticalAntennaGroup(OrvikAntenna::a, {}, p); },
      [](QWidget* w) { static_cast<OrvikVerticalAntennaGroup*>(w)->setAntenna(OrvikAntenna::a); },
      [](QWidget* w) { static_cast<OrvikVerticalAntennaGroup*>(w)->setAntenna(OrvikAntenna::b); }};
  QTest::newRow("blinking button: off") << KitSetter{
      [](QWidget* p) {
        return new VyBlinkingButton(
            false, [] {}, QSizeF(60, 36), p);
      },
      [](QWidget* w) { static_cast<VyBlinkingButton*>(w)->setBlinking(false); },
      [](QWidget* w) { static_cast<VyBlinkingButton*>(w)->setBlinking(true); }};
  QTest::newRow("blinking button: size") << KitSetter{
      [](QWidget* p) {
        return new VyBlinkingButton(
            false, [] {}, QSizeF(60, 36), p);
      },
      [](QWidget* w) { static_cast<VyBlinkingButton*>(w)->setButtonSize(QSizeF(60, 36)); },
      [](QWidget* w) { static_cast<VyBlinkingButton*>(w)->setButtonSize(QSizeF(70, 36)); }};
  QTest::newRow("floating button size") << KitSetter{
      [](QWidget* p) {
        return new VyFloatingActionButton(
            40, [] {}, QIcon(), p);
      },
      [](QWidget* w) { static_cast<VyFloatingActionButton*>(w)->setButtonSize(40); },
      [](QWidget* w) { static_cast<VyFloatingActionButton*>(w)->setButtonSize(48); }};
}

void TstVyIndicators::settersIgnoreWhatIsShownAlready() {
  QFETCH(KitSetter, setter);
  QWidget host;
  host.resize(200, 200);
  QWidget* widget = setter.make(&host);
  host.show();
  QVERIFY(QTest::qWaitForWindowExposed(&host));
  QTRY_VERIFY(!setter.animating(widget));
  QTest::qWait(50);

  PaintCounter paints(widget);
  setter.same(widget);
  QVERIFY(!setter.animating(widget));
  QTest::qWait(150);
  QCOMPARE(paints.count, 0);

  // The counter does see a real change.
  setter.other(widget);
  QTRY_VERIFY(paints.count > 0);
}

void TstVyIndicators::blockStackStepsOnWhenSetToItsTargetAgain() {
  VyVerticalIntervalProgressBar bar(0, 10, 28);
  QTRY_VERIFY(!bar.isStepping());
  bar.setLevel(8);
  QTRY_VERIFY(bar.shownLevel() >= 2);
  const int before = bar.shownLevel();
  QVERIFY(before < 8);
  // A tile re-sets its level on every reading; the walk must not jump or start over.
  bar.setLevel(8);
  QCOMPARE(bar.shownLevel(), before);
  QVERIFY(bar.isStepping());
  QTRY_COMPARE(bar.shownLevel(), 8);
}

// A glide asks for a repaint at every animation frame; through a pacer the meter paints at most once per pass, the
// last pass shows where the glide ended, and a meter that is hidden or gone is skipped.
void TstVyIndicators::pacedMetersRepaintAtThePacersRate() {
  QWidget window;
  window.resize(200, 160);
  VyRepaintPacer pacer;
  auto* rf = new VyVerticalSmoothProgressBar(24, 100, 0, 0, &window);
  auto* af = new VyVerticalIntervalProgressBar(0, 6, 24, &window);
  auto* hidden = new VyVerticalSmoothProgressBar(24, 100, 0, 0, &window);
  auto* gone = new VyVerticalSmoothProgressBar(24, 100, 0, 0, &window);
  af->move(40, 0);
  hidden->move(80, 0);
  gone->move(120, 0);
  for (VyVerticalSmoothProgressBar* bar : {rf, hidden, gone}) bar->setRepaintPacer(&pacer);
  af->setRepaintPacer(&pacer);
  for (QWidget* meter : std::initializer_list<QWidget*>{rf, af, hidden, gone}) meter->resize(meter->sizeHint());
  hidden->hide();
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(100);

  // The fill on screen at each paint of the RF meter.
  QList<qreal> painted;
  PaintTap tap(rf, [&] { painted << rf->shownValue(); });
  PaintCounter afPaints(af), hiddenPaints(hidden);
  rf->setValue(0.8);
  af->setLevel(6);  // six steps of 50 ms
  hidden->setValue(0.5);
  gone->setValue(0.5);
  delete gone;
  QVERIFY(pacer.waiting() >= 2);
  QTRY_VERIFY(!rf->isGliding() && !af->isStepping() && pacer.waiting() == 0);
  QTest::qWait(3 * VyRepaintPacer::kIntervalMs);

  // 100 ms of glide at about 60 frames a second, painted in at most four passes; the last one shows its end.
  QVERIFY2(!painted.isEmpty() && painted.size() <= 4, qPrintable(QString::number(painted.size())));
  QCOMPARE(painted.last(), 0.8);
  // 300 ms of steps at most in eight passes: a pass every 40 ms, and one for the request that started them.
  QVERIFY2(afPaints.count >= 1 && afPaints.count <= 9, qPrintable(QString::number(afPaints.count)));
  QCOMPARE(hiddenPaints.count, 0);

  // More on screen than a pass paints: the rest wait their turn, and each is painted once.
  QList<QWidget*> many;
  int manyPaints = 0;
  std::vector<std::unique_ptr<PaintTap>> taps;
  for (int k = 0; k < VyRepaintPacer::kMaxPerPass + 8; ++k) {
    auto* cell = new QWidget(&window);
    cell->setGeometry(160 + k % 10 * 4, k / 10 * 4, 4, 4);
    cell->show();
    taps.push_back(std::make_unique<PaintTap>(cell, [&manyPaints] { ++manyPaints; }));
    many << cell;
  }
  QTest::qWait(3 * VyRepaintPacer::kIntervalMs);
  manyPaints = 0;
  for (QWidget* cell : many) pacer.request(cell);
  QTRY_COMPARE(pacer.waiting(), 0);
  QTest::qWait(2 * VyRepaintPacer::kIntervalMs);
  QCOMPARE(manyPaints, int(many.size()));
}

QTEST_MAIN(TstVyIndicators)
#include "tst_vy_indicators.moc"
