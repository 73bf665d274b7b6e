/*
 * Tests the shared widgets and painting helpers: popup menus, the mute button, the antenna group,
 * the coloured label, the button factory and the symbol painter. Most tests build a widget, send
 * it mouse clicks and compare its state, size and colour with what is expected. Where the look
 * itself matters, the widget or symbol is painted into a transparent image and single pixels are
 * read back. Callbacks only count or record calls, which shows whether a click reached its action.
 */
#include "my_uikits/orvik_button_factory.h"
#include "my_uikits/orvik_common_ui.h"
#include "my_uikits/orvik_symbol_painter.h"
#include "my_uikits/vy_loading_text.h"
#include "my_uikits/vy_theme.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

using Items = QList<OrvikPopupMenuItem>;

namespace {
// What the widget itself draws, without its parent's background behind it.
QImage renderAlone(QWidget& widget) {
  // A new QImage holds undefined pixels, so it is cleared first. Passing DrawChildren without
  // DrawWindowBackground leaves the areas the widget does not paint transparent.
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}
}  // namespace

class TstOrvikCommonUI : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void popupItems_data();
  void popupItems();
  void popupMenuCarriesValues();
  void muteButton_data();
  void muteButton();
  void antennaGroupWithoutHolder();
  void antennaGroupAsksAndShowsHeldMode();
  void colorBgLabelWaitsForText();
  void buttonsWithoutActionAreDisabled();
  void symbolPulledInsidePlot_data();
  void symbolPulledInsidePlot();
};

// The selection counts from 1. The chosen entry gets the mark and the others a full-width space,
// so that the texts line up; with -1 the texts stay bare.
void TstOrvikCommonUI::popupItems_data() {
  QTest::addColumn<QStringList>("texts");
  QTest::addColumn<int>("selected");
  QTest::addColumn<Items>("items");
  const QString mark = QStringLiteral("\u29BF "), pad = QStringLiteral("\u3000");
  QTest::newRow("second of two marked") << QStringList{"Group 1", "Group 2"} << 2
                                        << Items{{pad + "Group 1", 1}, {mark + "Group 2", 2}};
  QTest::newRow("nothing selected") << QStringList{"Group 1", "Group 2"} << -1 << Items{{"Group 1", 1}, {"Group 2", 2}};
  QTest::newRow("first of three") << QStringList{"a", "b", "c"} << 1
                                  << Items{{mark + "a", 1}, {pad + "b", 2}, {pad + "c", 3}};
  // 5 matches no entry, yet it still counts as a selection, so the entry is padded rather than
  // left bare.
  QTest::newRow("selection out of the list") << QStringList{"a"} << 5 << Items{{pad + "a", 1}};
  QTest::newRow("empty list") << QStringList{} << 1 << Items{};
}

void TstOrvikCommonUI::popupItems() {
  QFETCH(QStringList, texts);
  QFETCH(int, selected);
  QFETCH(Items, items);
  QCOMPARE(OrvikCommonUI::createPopupMenuItems(texts, selected), items);
}

void TstOrvikCommonUI::popupMenuCarriesValues() {
  QWidget host;
  QMenu* menu = OrvikCommonUI::createPopupMenu(&host, {"25", "50", "100"}, 3);
  const QList<QAction*> actions = menu->actions();
  QCOMPARE(actions.size(), 3);
  QCOMPARE(actions[2]->text(), QStringLiteral("\u29BF 100"));
  // A handler has to read the choice from the action's data, counted from 1, because the visible
  // text may carry a mark or padding.
  QCOMPARE(actions[0]->data().toInt(), 1);
  QCOMPARE(actions[2]->data().toInt(), 3);
}

void TstOrvikCommonUI::muteButton_data() {
  QTest::addColumn<bool>("muted");
  QTest::addColumn<bool>("disabled");
  QTest::addColumn<QColor>("background");
  QTest::addColumn<int>("tapsRun");
  QTest::newRow("live") << false << false << VyTheme::primaryContainer() << 1;
  QTest::newRow("muted") << true << false << QColor::fromRgba(0xFFFFC107) << 1;
  QTest::newRow("disabled") << false << true << VyTheme::disabledBackground() << 0;
  // Disabled wins over muted, in colour as well as in ignoring the click.
  QTest::newRow("muted and disabled: disabled look") << true << true << VyTheme::disabledBackground() << 0;
}

void TstOrvikCommonUI::muteButton() {
  QFETCH(bool, muted);
  QFETCH(bool, disabled);
  QFETCH(QColor, background);
  QFETCH(int, tapsRun);
  int taps = 0;
  QWidget host;
  OrvikMuteButton* button = OrvikCommonUI::buildMuteButton(
      &host, muted, disabled, [&] { ++taps; }, 48);
  host.show();
  QCOMPARE(button->size(), QSize(48, 48));
  QCOMPARE(button->backgroundColor(), background);
  QTest::mouseClick(button, Qt::LeftButton);
  QCOMPARE(taps, tapsRun);
  // The corner stays clear (radius size / 6), the middle of an edge is filled.
  const QImage image = renderAlone(*button);
  // For size 48 the corner radius is 8, so pixel (0, 0) lies outside the rounded shape.
  QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
  // Compared as packed 32-bit values, since QColor equality also looks at the colour spec and the
  // 16-bit components.
  QCOMPARE(image.pixelColor(24, 1).rgba(), background.rgba());
}

void TstOrvikCommonUI::antennaGroupWithoutHolder() {
  // The empty callback stands for a channel that nobody handles: a click must then do nothing and
  // leave the selection alone.
  OrvikVerticalAntennaGroup* group = OrvikCommonUI::buildVerticalAntennaGroupForModel8(OrvikAntenna::phase, {});
  group->show();
  QVERIFY(group->button(OrvikAntenna::phase)->isSelected());
  QVERIFY(!group->button(OrvikAntenna::a)->isSelected());
  QTest::mouseClick(group->button(OrvikAntenna::a), Qt::LeftButton);
  QCOMPARE(group->antenna(), OrvikAntenna::phase);
  QVERIFY(group->button(OrvikAntenna::phase)->isSelected());
  // The phase button is tall and narrow with its text turned, while the one for b is a 27 px
  // square.
  QCOMPARE(group->button(OrvikAntenna::phase)->size(), QSize(27, 120));
  QVERIFY(group->button(OrvikAntenna::phase)->isRotated());
  QCOMPARE(group->button(OrvikAntenna::b)->size(), QSize(27, 27));
  // Built without a parent, so no other object deletes it.
  delete group;
}

void TstOrvikCommonUI::antennaGroupAsksAndShowsHeldMode() {
  QList<OrvikAntenna> asked;
  // The callback only records the request and does not answer it, so a click alone cannot move the
  // selection; setAntenna() does that.
  OrvikVerticalAntennaGroup group(OrvikAntenna::a, [&](OrvikAntenna m) { asked << m; });
  group.show();
  QTest::mouseClick(group.button(OrvikAntenna::b), Qt::LeftButton);
  QTest::mouseClick(group.button(OrvikAntenna::phase), Qt::LeftButton);
  QCOMPARE(asked, (QList<OrvikAntenna>{OrvikAntenna::b, OrvikAntenna::phase}));
  // Shows what the channel holds, not what was asked.
  QCOMPARE(group.antenna(), OrvikAntenna::a);
  group.setAntenna(OrvikAntenna::b);
  // Each selected button adds 1, so the sum shows that exactly one is lit after the change.
  int selected = 0;
  for (const auto mode : {OrvikAntenna::a, OrvikAntenna::b, OrvikAntenna::phase})
    selected += group.button(mode)->isSelected();
  QCOMPARE(selected, 1);
  QVERIFY(group.button(OrvikAntenna::b)->isSelected());
  QCOMPARE(group.button(OrvikAntenna::b)->backgroundColor(), VyTheme::primaryContainer());
  QCOMPARE(group.button(OrvikAntenna::a)->backgroundColor().rgba(), 0xFFE0E0E0u);
}

void TstOrvikCommonUI::colorBgLabelWaitsForText() {
  QWidget host;
  OrvikColorBgLabel* label = OrvikCommonUI::buildColorBgLabel(std::nullopt, Qt::cyan, 90, &host);
  // isVisible() is true only when the parents are shown too, so the host has to be shown before
  // the loading text is checked.
  host.show();
  auto* digits = label->findChild<VyLoadingText*>();
  QVERIFY(digits);
  QVERIFY(digits->isVisible());
  QVERIFY(label->isLoading());
  label->setText(QStringLiteral("12.6 uV"));
  QVERIFY(!digits->isVisible());
  // The fixed width of 90 still holds after the text has replaced the loading digits.
  QCOMPARE(label->sizeHint().width(), 90);
}

void TstOrvikCommonUI::buttonsWithoutActionAreDisabled() {
  QWidget host;
  int runs = 0;
  QPushButton* scan =
      OrvikButtonFactory::buildFilledButton(&host, QStringLiteral("Scan"), QSize(100, 34), {}, [&] { ++runs; });
  // No callback is given for this button or the next, and that alone makes them disabled.
  QPushButton* stop = OrvikButtonFactory::buildFilledButton(&host, QStringLiteral("Stop"));
  QPushButton* sort = OrvikButtonFactory::buildOutlinedButton(&host, QStringLiteral("Sort By Address"));
  host.show();
  QCOMPARE(scan->size(), QSize(100, 34));
  // Equal minimum and maximum sizes keep a layout from stretching or shrinking the button.
  QCOMPARE(scan->minimumSize(), QSize(100, 34));
  QCOMPARE(scan->maximumSize(), QSize(100, 34));
  QTest::mouseClick(scan, Qt::LeftButton);
  QCOMPARE(runs, 1);
  QVERIFY(!stop->isEnabled());
  QVERIFY(!sort->isEnabled());

  int picks = 0;
  auto* block = OrvikButtonFactory::buildColorBlockButton(
      Qt::green, [&] { ++picks; }, &host);
  // Needed because the host is already visible; a child added after that stays hidden until it is
  // shown itself.
  block->show();
  QCOMPARE(block->size(), QSize(18, 18));
  QTest::mouseClick(block, Qt::LeftButton);
  QCOMPARE(picks, 1);
}

void TstOrvikCommonUI::symbolPulledInsidePlot_data() {
  QTest::addColumn<qreal>("pointY");
  QTest::addColumn<int>("discTop");  // plot coordinates
  QTest::newRow("15 px above the plot") << -15.0 << 0;
  QTest::newRow("just above") << -0.5 << 0;
  // The disc is 20 px across and centred on the point, so a point at 50 puts its top at 40. In the
  // rows above, the top would be negative and is moved to 0.
  QTest::newRow("inside stays put") << 50.0 << 40;
}

void TstOrvikCommonUI::symbolPulledInsidePlot() {
  QFETCH(qreal, pointY);
  QFETCH(int, discTop);
  // The plot starts 40 px down the image, so anything drawn above the plot is visible.
  constexpr int plotTop = 40;
  QImage image(100, 140, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const OrvikSymbolPainter symbol(QColor(200, 0, 0));
  // Equality covers the colour, the text and the size, and an up arrow at 20 px is the default.
  QCOMPARE(symbol, OrvikSymbolPainter(QColor(200, 0, 0), QStringLiteral("\u2191"), 20));
  QVERIFY(!(symbol == OrvikSymbolPainter(QColor(0, 200, 0))));
  {
    // The block ends the painter before the image is read.
    QPainter painter(&image);
    painter.translate(0, plotTop);
    symbol.draw(painter, QPointF(50, pointY));
  }
  int first = -1, last = -1;
  for (int y = 0; y < image.height(); ++y) {
    bool any = false;
    // Counts only pixels more than half opaque, so a faint antialiased edge does not add a row to
    // the disc.
    for (int x = 0; x < image.width() && !any; ++x) any = qAlpha(image.pixel(x, y)) > 128;
    if (any && first < 0) first = y;
    if (any) last = y;
  }
  QCOMPARE(first, plotTop + discTop);
  // 20 rows counted from the first one end 19 further down; a disc clipped at the plot edge would
  // end sooner.
  QCOMPARE(last, plotTop + discTop + 19);  // the whole disc, 20 across
  // Reads 8 px left of the centre, within the radius of 10, to sample the disc's own red rather
  // than the arrow in the middle.
  QCOMPARE(qRed(image.pixel(50 - 8, plotTop + discTop + 10)), 200);
}

QTEST_MAIN(TstOrvikCommonUI)
#include "tst_orvik_common_ui.moc"
