// Two racks on two lines, as the screens show them: every channel of both, named with its line; a control dialog
// quiets only its own line; a pulled line takes only its own channels with it; a line the operator names in the
// Ports dialog is called by that name.
#include "view_test_support.h"
#include "views/arrangement/device_arrangement_page.h"
#include "views/control_dialog/orvik_channel_control_dialog.h"
#include "views/monitor/monitor_channel_widget.h"
#include "views/monitor/monitor_page.h"
#include "views/scanner/ports_dialog.h"
#include "views/scanner/receiver_scanner_data_source.h"
#include "views/scanner/receiver_scanner_view.h"

#include "orvik_connect/orvik_line_book.h"
#include "utils/vy_shared_preferences.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTableWidget>

namespace {
constexpr int kMonitorTab = 2;

const ChannelId a1(0, 1), a5(0, 5), b5(1, 5), b9(1, 9);

// Both racks found by the arrangement page's own start-up scan, and the Monitor page beside it.
struct TwoLines {
  TwoLines() {
    if (!rig.started()) return;
    ok = showAfterStartUpScan(page) && OrvikWirelessSystem::instance().getFoundChannelCount() == 4;
  }
  ~TwoLines() { resetGlobalSelections(); }

  // The Monitor page showing every found channel.
  bool showMonitor() {
    monitor.resize(1400, 774);
    gHomeTabProvider().set(kMonitorTab);
    gMonitorProvider().selectAll();
    monitor.show();
    return QTest::qWaitForWindowExposed(&monitor) && monitor.tiles().size() == 4;
  }

  MultiSimRig rig{{QStringLiteral("01:synq8,05:synq7"), QStringLiteral("05:synq8,09:synq6")}};
  DeviceArrangementPage page;
  MonitorPage monitor;
  bool ok = false;
};

QString tileAddress(MonitorPage& page, ChannelId id) {
  MonitorChannelWidget* tile = page.tile(id);
  return tile ? tile->findChild<QLabel*>(QStringLiteral("tileAddress"))->text() : QString();
}

QString tileToolTip(MonitorPage& page, ChannelId id) {
  MonitorChannelWidget* tile = page.tile(id);
  return tile ? tile->findChild<QLabel*>(QStringLiteral("tileAddress"))->toolTip() : QString();
}

bool tileLive(MonitorPage& page, ChannelId id) {
  OrvikChannelNotifier* holder = OrvikWirelessSystem::instance().getChannel(id)
                                     ? &OrvikProviders::instance().getChannelProvider(id)->read()
                                     : nullptr;
  return page.tile(id) && holder && holder->adcReadingCount > 0 && !holder->isOffline;
}
}  // namespace

class TstLinesOnScreen : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void everyChannelOfBothLinesNamedWithItsLine() {
    TwoLines shown;
    QVERIFY(shown.ok);
    ReceiverScannerDataSource* rows = shown.page.scanner()->dataSource();
    QStringList labels;
    for (int row = 0; row < rows->rowCount(); ++row)
      labels << rows->index(row, ReceiverScannerDataSource::ColAdd).data().toString();
    // Line by line, each in the order found.
    QCOMPARE(labels, (QStringList{QStringLiteral("A:01"), QStringLiteral("A:05"), QStringLiteral("B:05"),
                                  QStringLiteral("B:09")}));
    const QString portB = shown.rig.servers[1]->portPath();
    QCOMPARE(rows->index(2, ReceiverScannerDataSource::ColAdd).data(Qt::ToolTipRole).toString(),
             QStringLiteral("B: ") + portB);
    QVERIFY(shown.page.scanner()->findChild<QWidget*>(QStringLiteral("check_05")));
    QVERIFY(shown.page.scanner()->findChild<QWidget*>(QStringLiteral("check_B05")));

    QVERIFY(shown.showMonitor());
    QStringList names;
    for (MonitorChannelWidget* tile : shown.monitor.tiles()) names << tile->objectName();
    QCOMPARE(names, (QStringList{QStringLiteral("tile_01"), QStringLiteral("tile_05"), QStringLiteral("tile_B05"),
                                 QStringLiteral("tile_B09")}));
    QCOMPARE(tileAddress(shown.monitor, a5), QStringLiteral("A:05"));
    QCOMPARE(tileAddress(shown.monitor, b5), QStringLiteral("B:05"));
    // The two 05s are two channels, each read on its own rack.
    QTRY_VERIFY_WITH_TIMEOUT(tileLive(shown.monitor, a5) && tileLive(shown.monitor, b5), 15000);
    QVERIFY(shown.rig.servers[0]->receivedFrames("%05N", 0, -1).size() >= 1);
    QVERIFY(shown.rig.servers[1]->receivedFrames("%05N", 0, -1).size() >= 1);
  }

  void aControlDialogQuietsOnlyItsOwnLine() {
    TwoLines shown;
    QVERIFY(shown.ok);
    QVERIFY(shown.showMonitor());
    QTRY_VERIFY_WITH_TIMEOUT(tileLive(shown.monitor, a1) && tileLive(shown.monitor, b9), 15000);

    QPointer<OrvikChannelControlDialog> dialog = OrvikChannelControlDialog::show(&shown.monitor, a5);
    QVERIFY(dialog);
    QCOMPARE(gCtrlDialogAddressProvider().value(), a5);
    QTest::qWait(600);  // a reading under way when the dialog opened ends
    FrameTap tapA(*shown.rig.servers[0]), tapB(*shown.rig.servers[1]);
    QTRY_VERIFY_WITH_TIMEOUT(tapB.count(QStringLiteral("%09N")) >= 3, 10000);
    // Line A's wire belongs to the dialog: its other tile stays quiet, while line B's tiles poll on.
    QCOMPARE(tapA.count(QStringLiteral("%01N")), 0);
    QVERIFY(tapA.count(QStringLiteral("%05")) >= 1);
    dialog->close();
    QTRY_VERIFY(gCtrlDialogAddressProvider().value().isNone());
    QTRY_VERIFY_WITH_TIMEOUT(tapA.count(QStringLiteral("%01N")) >= 1, 10000);
  }

  void aPulledLineTakesOnlyItsOwnChannels() {
    TwoLines shown;
    QVERIFY(shown.ok);
    QVERIFY(shown.showMonitor());
    QTRY_VERIFY_WITH_TIMEOUT(tileLive(shown.monitor, a5) && tileLive(shown.monitor, b5), 15000);
    QVERIFY(waitForNoSnackBar());

    const QString portB = shown.rig.servers[1]->portPath();
    shown.rig.servers[1]->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(snackBarTexts(&shown.page),
                              QStringList{QStringLiteral("Line B ('%1') was removed.").arg(portB)}, 5000);
    OrvikWirelessSystem& wireless = OrvikWirelessSystem::instance();
    QVERIFY(!wireless.getChannel(b5) && !wireless.getChannel(b9));
    QVERIFY(wireless.getChannel(a1) && wireless.getChannel(a5));
    QCOMPARE(shown.page.scanner()->dataSource()->rowCount(), 2);
    // One line left: A's labels go back to plain addresses, while B's tile, now without a channel, keeps its letter
    // so as not to pass for A's 05; line A reads on.
    QTRY_COMPARE(tileAddress(shown.monitor, a5), QStringLiteral("05"));
    QCOMPARE(tileAddress(shown.monitor, b5), QStringLiteral("B:05"));
    const qint64 readings = OrvikProviders::instance().getChannelProvider(a5)->read().adcReadingCount;
    QTRY_VERIFY_WITH_TIMEOUT(OrvikProviders::instance().getChannelProvider(a5)->read().adcReadingCount >= readings + 3,
                             10000);
  }

  void aNamedLineIsCalledByItsName() {
    TwoLines shown;
    QVERIFY(shown.ok);
    QVERIFY(shown.showMonitor());
    const QString portA = shown.rig.servers[0]->portPath(), portB = shown.rig.servers[1]->portPath();
    const auto unname = qScopeGuard([&] {
      OrvikLineBook::instance().setName(portA, {});
      OrvikLineBook::instance().setName(portB, {});
    });

    PortsDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* lines = dialog.linesTable();
    QVERIFY(lines->isVisible());
    QCOMPARE(lines->rowCount(), 2);
    QCOMPARE(lines->item(0, 0)->text(), QStringLiteral("A"));
    QCOMPARE(lines->item(0, 1)->text(), portA);
    QCOMPARE(lines->item(1, 0)->text(), QStringLiteral("B"));
    QCOMPARE(lines->item(1, 1)->text(), portB);

    // Typed names are kept on one line and cut to length; the book in the settings file holds them by port.
    lines->item(1, 2)->setText(QStringLiteral("  Stage\n  left "));
    lines->item(0, 2)->setText(QString(40, u'x'));
    QCOMPARE(lines->item(1, 2)->text(), QStringLiteral("Stage left"));
    QCOMPARE(lines->item(0, 2)->text(), QString(OrvikLineBook::kMaxNameLength, u'x'));
    VySharedPreferences::resetSharedForTesting();
    OrvikLineBook::instance().reloadForTesting();
    QCOMPARE(OrvikLineBook::instance().nameOf(portB), QStringLiteral("Stage left"));
    QCOMPARE(VySharedPreferences::shared().getArrayNow(QLatin1String(OrvikLineBook::kLinesKey)).size(), 2);

    QCOMPARE(tileToolTip(shown.monitor, b5), QStringLiteral("B: Stage left (%1)").arg(portB));
    QCOMPARE(shown.page.scanner()->dataSource()->index(2, ReceiverScannerDataSource::ColAdd).data(Qt::ToolTipRole).toString(),
             QStringLiteral("B: Stage left (%1)").arg(portB));
    // Unnamed again: the port alone.
    lines->item(0, 2)->setText(QString());
    QCOMPARE(tileToolTip(shown.monitor, a5), QStringLiteral("A: ") + portA);

    QTRY_VERIFY_WITH_TIMEOUT(tileLive(shown.monitor, b5), 15000);
    QVERIFY(waitForNoSnackBar());
    shown.rig.servers[1]->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(snackBarTexts(&shown.page),
                              QStringList{QStringLiteral("Line B \u201CStage left\u201D ('%1') was removed.").arg(portB)},
                              5000);
    // One line left: nothing to tell apart, so the dialog lists no lines.
    QTRY_VERIFY(!lines->isVisible());
  }
};

QTEST_MAIN(TstLinesOnScreen)
#include "tst_lines_on_screen.moc"
