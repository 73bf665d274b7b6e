#include "../first_line.h"
#include "my_uikits/orvik_channel_widgets.h"
#include "my_uikits/vy_floating_action_button.h"
#include "my_uikits/vy_vertical_smooth_progress_bar.h"
#include "view_test_support.h"
#include "views/control_dialog/control_dialog_parts.h"
#include "views/control_dialog/orvik_channel_control_dialog.h"
#include "views/monitor/monitor_channel_widget.h"
#include "views/monitor/monitor_drawer.h"
#include "views/monitor/monitor_page.h"
#include "views/monitor/monitor_tile_flow.h"
#include "views/scanner/receiver_scanner_view.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>

namespace {
constexpr int kMonitorTab = 2;

// The page as the third tab shows it, at the usual window size.
struct ShownPage {
  explicit ShownPage(bool showNow = true) {
    page.resize(1400, 774);
    if (showNow) show();
  }
  void show() {
    gHomeTabProvider().set(kMonitorTab);
    page.show();
    ok = QTest::qWaitForWindowExposed(&page);
  }
  MonitorPage page;
  bool ok = false;
};

QStringList tileNames(const MonitorPage& page) {
  QStringList names;
  for (MonitorChannelWidget* tile : page.tiles()) names << tile->objectName();
  return names;
}

// Press, move in steps and release through the window system, as a hand drags: the press lands on whatever is
// under the pointer, which then gets the moves and the release.
void drag(QWidget* from, QWidget* to) {
  QWindow* window = from->window()->windowHandle();
  const QPoint start = from->mapTo(from->window(), QPoint(from->width() / 2, 20));
  const QPoint end = to->mapTo(to->window(), QPoint(to->width() / 2, 20));
  QTest::mousePress(window, Qt::LeftButton, {}, start);
  for (int i = 1; i <= 10; ++i) {
    QTest::mouseMove(window, start + (end - start) * i / 10);
    QTest::qWait(10);
  }
  QTest::mouseRelease(window, Qt::LeftButton, {}, end);
}

// Counts paints of the watched widgets.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(const QList<QWidget*>& watched) {
    for (QWidget* w : watched) {
      w->installEventFilter(this);
      _counts.insert(w, 0);
    }
  }
  int count(QWidget* w) const { return _counts.value(w); }
  void reset() {
    for (auto it = _counts.begin(); it != _counts.end(); ++it) it.value() = 0;
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++_counts[static_cast<QWidget*>(watched)];
    return false;
  }

 private:
  QHash<QWidget*, int> _counts;
};

// The drawer opens by itself on the first visit; it would take the mouse.
bool dismissDrawer(MonitorPage& page) {
  QElapsedTimer clock;
  clock.start();
  while (!page.drawer()->isOpen() && clock.elapsed() < 2000) QTest::qWait(20);
  page.drawer()->close();
  while (page.drawer()->isVisible() && clock.elapsed() < 4000) QTest::qWait(20);
  return !page.drawer()->isVisible();
}

bool pollsFor(OrvikChannelNotifier* holder, const QString& tag) {
  return holder && holder->monitoringRequesters.contains(tag);
}
}  // namespace

class TstMonitorPage : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w) && w->isVisible()) w->close();
    QTest::qWait(20);
    resetGlobalSelections();
  }

  // The tiles follow the list in its order and wrap at the width; a drag moves the tile and switches to manual
  // order; "Sort By Address" puts the address order back.
  void tilesFollowListAndDragSwitchesToManual() {
    ViewRig rig(QStringLiteral("01:synq8,02:synq7,05:synq6,09:synq5,11:synq8,12:synq8,13:synq8,14:synq8,15:synq8"));
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 2, 5, 9, 11, 12, 13, 14, 15}));
    ShownPage shown;
    QVERIFY(shown.ok);
    MonitorPage& page = shown.page;
    gMonitorProvider().setSelectedAddressList(onA({1, 2, 5, 9, 11, 12, 13, 14, 15}));
    QCOMPARE(tileNames(page), (QStringList{"tile_01", "tile_02", "tile_05", "tile_09", "tile_11", "tile_12", "tile_13",
                                           "tile_14", "tile_15"}));
    QVERIFY(page.sortBoxTicked());
    QVERIFY(dismissDrawer(page));

    // 160 px tiles with 10 px gaps: eight to a row at this width, the ninth starts the next row.
    const QList<MonitorChannelWidget*> tiles = page.tiles();
    QCOMPARE(tiles.first()->size(), QSize(160, 325));
    QTRY_COMPARE(tiles.at(0)->pos(), QPoint(10, 10));
    QCOMPARE(tiles.at(1)->pos(), QPoint(180, 10));
    QCOMPARE(tiles.at(8)->pos(), QPoint(10, 345));

    // Drag 09 onto the first place.
    const QPointer<MonitorChannelWidget> tile09 = page.tile(onA(9));
    drag(tile09, page.tile(onA(1)));
    QTRY_COMPARE(gMonitorProvider().addressList, onA({9, 1, 2, 5, 11, 12, 13, 14, 15}));
    QCOMPARE(gMonitorProvider().sortBy, MonitorSortBy::manual);
    QVERIFY(!page.sortBoxTicked());
    QCOMPARE(page.tile(onA(9)), tile09.data());  // moved, not made anew
    QCOMPARE(tile09->pos(), QPoint(10, 10));

    // Unticking in the drawer removes the tile; the manual order of the others stays.
    gMonitorProvider().removeAddressFromList(onA(2));
    QCOMPARE(tileNames(page),
             (QStringList{"tile_09", "tile_01", "tile_05", "tile_11", "tile_12", "tile_13", "tile_14", "tile_15"}));

    QTest::mouseClick(page.sortButton(), Qt::LeftButton);
    QCOMPARE(gMonitorProvider().sortBy, MonitorSortBy::address);
    QVERIFY(page.sortBoxTicked());
    QCOMPARE(tileNames(page),
             (QStringList{"tile_01", "tile_05", "tile_09", "tile_11", "tile_12", "tile_13", "tile_14", "tile_15"}));
    QTRY_COMPARE(page.tile(onA(1))->pos(), QPoint(10, 10));
  }

  // Two RF bars for the families that report both antennas, one with the larger level otherwise; level / 60 with
  // the squelch threshold as the mark.
  void rfBarsByFamily_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("dBuVA");
    QTest::addColumn<double>("dBuVB");
    QTest::addColumn<int>("bars");
    QTest::addColumn<double>("fractionA");
    QTest::addColumn<double>("fractionB");
    QTest::newRow("synq7") << "synq7" << 30.0 << 75.0 << 2 << 0.5 << 1.0;
    QTest::newRow("synq5") << "synq5" << -4.0 << 15.0 << 2 << 0.0 << 0.25;
    QTest::newRow("synq8") << "synq8" << 30.0 << 45.0 << 1 << 0.75 << -1.0;
    QTest::newRow("synq6") << "synq6" << 90.0 << 12.0 << 1 << 1.0 << -1.0;
  }

  void rfBarsByFamily() {
    QFETCH(QString, family);
    QFETCH(double, dBuVA);
    QFETCH(double, dBuVB);
    QFETCH(int, bars);
    QFETCH(double, fractionA);
    QFETCH(double, fractionB);
    ViewRig rig(QStringLiteral("03:") + family);
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({3}));
    // Not on the Monitor tab: nothing polls, so the fields stay as set here.
    MonitorChannelWidget tile(160, onA(3));
    QCOMPARE(tile.rfBarCount(), bars);
    OrvikChannelNotifier* holder = rig.holder(3);
    QVERIFY(holder);
    holder->dBuVA = dBuVA;
    holder->dBuVB = dBuVB;
    holder->sqLevel = 2;
    holder->isUserDefinedFrequency = true;
    Q_EMIT holder->changed();
    auto* a = tile.findChild<VyVerticalSmoothProgressBar*>(QStringLiteral("tileRfA"));
    auto* b = tile.findChild<VyVerticalSmoothProgressBar*>(QStringLiteral("tileRfB"));
    QCOMPARE(a->value(), fractionA);
    if (bars == 2) QCOMPARE(b->value(), fractionB);
    QVERIFY(qAbs(a->markValue() - (2 * 6.8 + 6.0) / 60) < 1e-9);
    QCOMPARE(tile.findChild<QLabel*>(QStringLiteral("tileGroupChannel"))->text(), QStringLiteral("GR:-- | CH:--"));
    QCOMPARE(a->height(), qRound(4.1 * 0.18 * 160 + 0.5));
  }

  // A tile shows the channel's settings as the scan read them, and an address without a channel shows zeros.
  void tileTexts() {
    ViewRig rig(QStringLiteral("04:synq8"));
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({4}));
    MonitorChannelWidget tile(160, onA(4));
    OrvikChannelNotifier* holder = rig.holder(4);
    holder->frequency = 614.125;
    holder->group = 3;
    holder->channel = 12;
    holder->name = QStringLiteral("VOX");
    Q_EMIT holder->changed();
    QCOMPARE(tile.findChild<QLabel*>(QStringLiteral("tileAddress"))->text(), QStringLiteral("04"));
    QCOMPARE(tile.findChild<QLabel*>(QStringLiteral("tileName"))->text(), QStringLiteral("VOX"));
    QCOMPARE(tile.findChild<QLabel*>(QStringLiteral("tileFrequency"))->text(), QStringLiteral("614.125 MHz"));
    QCOMPARE(tile.findChild<QLabel*>(QStringLiteral("tileGroupChannel"))->text(), QStringLiteral("GR:03 | CH:12"));

    MonitorChannelWidget missing(160, onA(7));
    QCOMPARE(missing.boundHolder(), nullptr);
    QCOMPARE(missing.rfBarCount(), 1);
    QCOMPARE(missing.findChild<QLabel*>(QStringLiteral("tileFrequency"))->text(), QStringLiteral("0.000 MHz"));
    QCOMPARE(missing.findChild<QLabel*>(QStringLiteral("tileGroupChannel"))->text(), QStringLiteral("GR:00 | CH:00"));
    QVERIFY(missing.findChild<QLabel*>(QStringLiteral("tileName"))->text().isEmpty());
  }

  // Polling runs only on the Monitor tab, pauses for the other tiles while a control dialog is open and resumes
  // when it closes; a silent channel goes offline on its tile. All seen in what the rack received.
  void pollingFollowsTabAndDialog() {
    ViewRig rig(QStringLiteral("01:synq8,02:synq7"));
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 2}));
    ShownPage shown(false);
    gMonitorProvider().setSelectedAddressList(onA({1, 2}));
    shown.show();
    QVERIFY(shown.ok);
    MonitorPage& page = shown.page;
    FrameTap tap(rig.server);
    const auto readingSince = [&tap](int address, double fromMs) {
      return tap.count(QStringLiteral("%%1N").arg(address, 2, 10, QChar(u'0')), fromMs);
    };
    const auto quietFor = [&](int address) {
      QTest::qWait(400);  // a reading under way may still finish
      const double from = tap.now();
      QTest::qWait(600);
      return readingSince(address, from) == 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(readingSince(1, 0) >= 3 && readingSince(2, 0) >= 3, 5000);

    // Frequency Analysis: no tile polls; back on Monitor they all do.
    gHomeTabProvider().set(1);
    QVERIFY(quietFor(1));
    QVERIFY(quietFor(2));
    gHomeTabProvider().set(kMonitorTab);
    double from = tap.now();
    QTRY_VERIFY_WITH_TIMEOUT(readingSince(1, from) >= 2 && readingSince(2, from) >= 2, 3000);

    // The dialog of 01 from its tile: 02 pauses, 01 goes on.
    QTest::mouseClick(page.tile(onA(1))->findChild<QWidget*>(QStringLiteral("tileMore")), Qt::LeftButton);
    OrvikChannelControlDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = visibleTopLevel<OrvikChannelControlDialog>()));
    QCOMPARE(dialog->address(), onA(1));
    QCOMPARE(gCtrlDialogAddressProvider().value(), onA(1));
    QVERIFY(quietFor(2));
    from = tap.now();
    QTRY_VERIFY_WITH_TIMEOUT(readingSince(1, from) >= 2, 3000);
    QVERIFY(pollsFor(rig.holder(1), kMonitorChannelWidgetRequester));
    QVERIFY(pollsFor(rig.holder(1), kControlDialogRequester));

    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("closeButton")), Qt::LeftButton);
    QTRY_COMPARE(gCtrlDialogAddressProvider().value(), ChannelId());
    QVERIFY(!pollsFor(rig.holder(1), kControlDialogRequester));
    from = tap.now();
    QTRY_VERIFY_WITH_TIMEOUT(readingSince(2, from) >= 2, 3000);

    // 02 stops answering: its address turns red and its buttons go.
    MonitorChannelWidget* tile2 = page.tile(onA(2));
    auto* more = tile2->findChild<QWidget*>(QStringLiteral("tileMore"));
    auto* mute = tile2->findChild<QWidget*>(QStringLiteral("tileMute"));
    QVERIFY(more->isEnabled() && mute->isEnabled());
    rig.server.setChannelSilent(2, true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.holder(2)->isOffline, 5000);
    QVERIFY(!more->isEnabled() && !mute->isEnabled());
    auto* address = tile2->findChild<QLabel*>(QStringLiteral("tileAddress"));
    QCOMPARE(address->palette().color(QPalette::WindowText), QColor(0xF4, 0x43, 0x36));
    QVERIFY(!tile2->findChild<AntennaSquare*>(QStringLiteral("tileAntennaA"))->isLit());
    rig.server.setChannelSilent(2, false);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.holder(2)->isOffline, 8000);
    QTRY_VERIFY(more->isEnabled());
    QCOMPARE(address->palette().color(QPalette::WindowText), QColor(Qt::white));

    // Busy anywhere: no mute, no dialog.
    gBusyAddressProvider().set(onA(5));
    QVERIFY(!more->isEnabled() && !mute->isEnabled());
    gBusyAddressProvider().set(ChannelId());
    QVERIFY(more->isEnabled() && mute->isEnabled());

    // A dialog opened and closed from a rack slot on another tab leaves the tiles quiet there.
    gHomeTabProvider().set(0);
    QVERIFY(quietFor(1));
    gCtrlDialogAddressProvider().set(onA(2));
    gCtrlDialogAddressProvider().set(ChannelId());
    QVERIFY(quietFor(1));
    QVERIFY(!pollsFor(rig.holder(1), kMonitorChannelWidgetRequester));
  }

  // A level reading repaints the tile's meters and none of its texts.
  void readingsRepaintOnlyMeters() {
    ViewRig rig(QStringLiteral("01:synq7"));
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1}));
    ShownPage shown(false);
    gMonitorProvider().setSelectedAddressList(onA({1}));
    shown.show();
    QVERIFY(shown.ok);
    MonitorChannelWidget* tile = shown.page.tile(onA(1));
    OrvikChannelNotifier* holder = rig.holder(1);
    QTRY_VERIFY_WITH_TIMEOUT(holder->adcReadingCount >= 3 && !holder->name.isEmpty(), 5000);
    QTest::qWait(300);
    QList<QWidget*> texts;
    for (const char* name : {"tileAddress", "tileName", "tileFrequency", "tileGroupChannel"})
      texts << tile->findChild<QWidget*>(QLatin1String(name));
    auto* rf = tile->findChild<QWidget*>(QStringLiteral("tileRfA"));
    PaintCounter paints(texts + QList<QWidget*>{rf, tile->findChild<QWidget*>(QStringLiteral("tileMore"))});
    const qint64 readings = holder->adcReadingCount;
    QTRY_VERIFY_WITH_TIMEOUT(holder->adcReadingCount >= readings + 8, 5000);
    QVERIFY(paints.count(rf) > 0);
    for (QWidget* w : texts) QVERIFY2(paints.count(w) == 0, qPrintable(w->objectName()));
    QCOMPARE(paints.count(tile->findChild<QWidget*>(QStringLiteral("tileMore"))), 0);
  }

  // The drawer slides open 200 ms after the first visit, and again once a rescan has found channels.
  void drawerOpensOnFirstVisitAndAfterRescan() {
    ViewRig rig(QStringLiteral("01:synq8,02:synq7"));
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 2}));
    ShownPage shown(false);
    MonitorDrawer* drawer = shown.page.drawer();
    QTest::qWait(300);
    QVERIFY(!drawer->isOpen());  // not before the tab is shown
    QElapsedTimer clock;
    clock.start();
    shown.show();
    QVERIFY(shown.ok);
    QTRY_VERIFY_WITH_TIMEOUT(drawer->isOpen(), 1000);
    QVERIFY(clock.elapsed() >= MonitorPage::kOpenDrawerDelayMs);
    QTRY_VERIFY(drawer->isSettled());
    QCOMPARE(drawer->panel()->width(), 386);
    QCOMPARE(drawer->panel()->geometry().right(), shown.page.width() - 1);
    QCOMPARE(shown.page.scanner()->mode(), ReceiverScannerMode::multiSelect);
    QCOMPARE(shown.page.scanner()->table()->model()->rowCount(), 2);

    // Ticking in the drawer fills the list.
    QCheckBox* tick = shown.page.scanner()->findChild<QCheckBox*>(QStringLiteral("tick_02"));
    QVERIFY(tick);
    QTest::mouseClick(tick, Qt::LeftButton);
    QTRY_VERIFY(!tick->isChecked());
    QCOMPARE(gMonitorProvider().addressList, onA({1}));

    // A press beside the panel closes it.
    QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(100, 100));
    QTRY_VERIFY(!drawer->isVisible());

    // A second visit does not open it again.
    gHomeTabProvider().set(0);
    shown.page.hide();
    shown.show();
    QTest::qWait(500);
    QVERIFY(!drawer->isOpen());

    // A link error empties the channels; once a rescan finds them, the drawer opens again.
    OrvikProviders::instance().clearAllChannels();
    QTest::qWait(300);
    QVERIFY(!drawer->isOpen());
    QVERIFY(rig.listChannels({1, 2}));
    QTRY_VERIFY_WITH_TIMEOUT(drawer->isOpen(), 1000);

    // The floating button opens it too.
    drawer->close();
    QTRY_VERIFY(!drawer->isVisible());
    QTest::mouseClick(shown.page.drawerButton(), Qt::LeftButton);
    QVERIFY(drawer->isOpen());
    QTest::keyClick(drawer, Qt::Key_Escape);
    QVERIFY(!drawer->isOpen());
  }

  // Five seconds without mouse movement over the tiles dim the buttons and hide the pointer; movement brings them
  // back. Dimmed buttons still work.
  void buttonsDimWhenIdle() {
    ViewRig rig(QStringLiteral("01:synq8"));
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1}));
    ShownPage shown(false);
    gMonitorProvider().setSelectedAddressList(onA({1}));
    shown.show();
    QVERIFY(shown.ok);
    MonitorPage& page = shown.page;
    QVERIFY(dismissDrawer(page));
    auto opacity = [](QWidget* w) { return static_cast<QGraphicsOpacityEffect*>(w->graphicsEffect())->opacity(); };
    // Moves through the window system, over parts of a tile that do not track the mouse themselves.
    QWindow* window = page.windowHandle();
    const QPoint overName = page.tile(onA(1))->mapTo(&page, QPoint(80, 20));
    QTest::mouseMove(window, QPoint(700, 500));
    QCOMPARE(opacity(page.sortButton()), 1.0);
    QTest::qWait(4000);
    QTest::mouseMove(window, overName);  // movement starts the five seconds over
    QTest::qWait(2000);
    QVERIFY(page.isButtonVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!page.isButtonVisible(), 5000);
    QCOMPARE(opacity(page.sortButton()), MonitorPage::kDimmedOpacity);
    QCOMPARE(opacity(page.drawerButton()), MonitorPage::kDimmedOpacity);
    QVERIFY(page.isPointerHidden());
    QVERIFY(QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BlankCursor);

    // Still operable while dimmed.
    gMonitorProvider().setSortBy(MonitorSortBy::manual);
    QTest::mouseClick(page.sortButton(), Qt::LeftButton);
    QCOMPARE(gMonitorProvider().sortBy, MonitorSortBy::address);

    QTest::mouseMove(window, overName + QPoint(5, 5));
    QVERIFY(page.isButtonVisible());
    QCOMPARE(opacity(page.drawerButton()), 1.0);
    QVERIFY(!page.isPointerHidden());
    QVERIFY(!QGuiApplication::overrideCursor());
  }
};

QTEST_MAIN(TstMonitorPage)
#include "tst_monitor_page.moc"
