/*
 * Drives the scanner table, its bar and the Ports dialog through real widget events against a
 * simulated rack, then checks three sides of each result: what the table shows, what the shared
 * providers hold and which frames the rack received. A scan or a listing fills the registry of
 * channels, the table takes its rows from it, and clicks go on to the shared selection, the
 * Monitor list or the line. The providers, the port lister and the settings outlive a single test.
 * Each test therefore has to put back what it replaced, and cleanup() clears the selections and
 * waits until no snack bar is left. Showing a main-mode panel for the first time starts a scan by
 * itself, so tests that need a fixed set of channels leave such a panel hidden or let that scan
 * finish first.
 */
#include "../first_line.h"
#include "my_uikits/circular_busy_indicator.h"
#include "my_uikits/vy_countdown_button.h"
#include "orvik_connect/orvik_helper.h"
#include "platform/slumbrix_platform.h"
#include "providers/freq_spectrum_notifier.h"
#include "sim_loopback.h"
#include "utils/vy_shared_preferences.h"
#include "view_test_support.h"
#include "views/scanner/ports_dialog.h"
#include "views/scanner/receiver_scanner_bar.h"
#include "views/scanner/receiver_scanner_data_source.h"
#include "views/scanner/receiver_scanner_view.h"
#include "views/scanner/scan_progress_view.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

#include <unistd.h>

// Lets a scan status travel as a column of test data, since addColumn and QFETCH work through the
// meta type. It has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(OrvikScanStatus)

namespace {
// The rack of these tests: one channel on a frequency of its own (06).
QList<SimChannelSetup> testRack() {
  // The position in this string matters: index 3 is address 06, the one given its own frequency
  // below. Its cells then read "-" for group and channel and "641.350" for the frequency, which
  // liveCellsIgnoreLevelPolling() relies on.
  QList<SimChannelSetup> rack = *parseSimRack(QStringLiteral("01:synq8,02:synq7,05:synq8,06:synq7"));
  rack[3].userFrequencyKHz = 641350;
  return rack;
}

// Reads the model, not the painted cell, so a text can be right here before the table has
// repainted it.
QString cellText(const ReceiverScannerView& view, int row, int column) {
  return view.dataSource()->index(row, column).data().toString();
}

// Row widgets are found by object names built from the address, such as "check_01" or "tick_05",
// so a lookup does not depend on the row's position. The result is null when the table has no such
// widget; callers check it before use.
QWidget* rowWidget(const ReceiverScannerView& view, const QString& name) {
  return view.table()->findChild<QWidget*>(name);
}

// Clicks the middle of the address cell, away from the buttons and tick boxes that sit in rows as
// widgets of their own. visualRect() gives viewport coordinates, hence the click goes to the
// viewport and not to the table. The row has to be scrolled into view, or the point lies outside
// it.
void clickRow(const ReceiverScannerView& view, int row) {
  QTableView* table = view.table();
  const QRect cell = table->visualRect(view.dataSource()->index(row, ReceiverScannerDataSource::ColAdd));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// Power events as the plug-in would deliver them.
class FakeSlumbrix : public SlumbrixPlatform {
 public:
  explicit FakeSlumbrix(SlumbrixStateListener* out) : _out(out) {}
  // Hands the listener to the test instead of to the system, so the test can call it with whatever
  // state it likes.
  QCoro::Task<> setStateListener(SlumbrixStateListener listener) override {
    *_out = std::move(listener);
    // Makes the body a coroutine; without it this would be a plain function that returns no Task.
    co_return;
  }

 private:
  // Not owned: it points at a variable of the test, which has to outlive this object.
  SlumbrixStateListener* _out;
};

// Counts what reaches a widget's screen.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Returning false lets the event go on to the widget, so counting does not change what is
  // painted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};
}  // namespace

// QtTest runs the slots in the order declared, and a slot ending in _data supplies the rows for
// the test it is named after. A failed QVERIFY or QCOMPARE returns from the slot at once, which is
// why global settings are put back by scope guards.
class TstReceiverScanner : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Runs after every test and after every data row. Several tests compare the complete list of
  // snack bar texts, so a message left from the one before would make them fail.
  void cleanup() {
    resetGlobalSelections();
    QVERIFY(waitForNoSnackBar());
  }

  // The whole part of the status value counts the ports already done and the fraction is the
  // progress on the current one: 1 + 1/64 is 1.56 % of the second port and shows as 2. The exact
  // value 1 has two meanings: with a port name it is that port's last address, 100 %, and without
  // one the scan has ended. 24/64 is 37.5 % and rounds up to 38.
  void progressView_data() {
    QTest::addColumn<OrvikScanStatus>("status");
    QTest::addColumn<bool>("scanning");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("text");
    const QString searching = QStringLiteral("Searching\u2026");
    QTest::newRow("never started") << OrvikScanStatus{QString(), 0} << false << 0 << QString();
    QTest::newRow("just started") << OrvikScanStatus{QString(), 0.01} << true << 1 << searching;
    QTest::newRow("first port") << OrvikScanStatus{QStringLiteral("/dev/ttyUSB0"), 24 / 64.0} << true << 38
                                << searching + QStringLiteral("\n/dev/ttyUSB0");
    QTest::newRow("last address of the first port") << OrvikScanStatus{QStringLiteral("/dev/ttyUSB0"), 1.0} << true
                                                    << 100 << searching + QStringLiteral("\n/dev/ttyUSB0");
    QTest::newRow("second port starts low again")
        << OrvikScanStatus{QStringLiteral("/dev/ttyUSB1"), 1 + 1 / 64.0} << true << 2
        << searching + QStringLiteral("\n/dev/ttyUSB1");
    QTest::newRow("third port halfway") << OrvikScanStatus{QStringLiteral("COM7"), 2.5} << true << 50
                                        << searching + QStringLiteral("\nCOM7");
    QTest::newRow("ended") << OrvikScanStatus{QString(), 1} << false << 0 << QString();
    QTest::newRow("not a number") << OrvikScanStatus{QString(), std::nan("")} << false << 0 << QString();
    QTest::newRow("negative") << OrvikScanStatus{QString(), -0.5} << false << 0 << QString();
  }

  void progressView() {
    QFETCH(OrvikScanStatus, status);
    QFETCH(bool, scanning);
    QFETCH(int, percent);
    QFETCH(QString, text);
    const ScanProgressView view = scanProgressView(status);
    QCOMPARE(view.scanning, scanning);
    QCOMPARE(view.percent, percent);
    // The text is compared only while scanning, so the text column of the other rows is not
    // checked.
    if (scanning) QCOMPARE(scanSearchingText(view), text);
  }

  void resultText() {
    QCOMPARE(scanResultText(0), QStringLiteral("Device not found."));
    QCOMPARE(scanResultText(12), QStringLiteral("12 channels found."));
  }

  // The whole start: the first show scans the link, the bar follows, the rows appear with live cells, and the
  // Frequency Analysis table ends with the first channel selected.
  void startupScanFillsTableAndSelectsFirst() {
    ViewRig rig(testRack());
    QVERIFY(rig.started());
    // Attached before the panel exists, so that the frames of the automatic scan are counted from
    // the first one.
    FrameTap tap(rig.server);
    // Never shown: it stands for the table on the other tab and proves that the selection reaches
    // a view through the shared provider alone.
    ReceiverScannerView analysis(ReceiverScannerMode::singleSelect);
    ReceiverScannerView panel(ReceiverScannerMode::main);
    panel.resize(ReceiverScannerView::kPanelWidth, 600);
    ReceiverScannerBar* bar = panel.bar();
    QVERIFY(bar->scanButton()->isVisible() == false);  // nothing shown yet
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(!bar->isScanningShown());
    QVERIFY(!bar->resultLabel()->isVisible());  // no result before the first scan ends

    QTRY_VERIFY_WITH_TIMEOUT(bar->isScanningShown(), 1000);
    QVERIFY(bar->searchingLabel()->text().startsWith(QStringLiteral("Searching\u2026")));
    QVERIFY(bar->busyIndicator()->label().endsWith(u'%'));
    QVERIFY(bar->stopButton()->isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(!bar->isScanningShown(), 20000);
    QVERIFY(tap.count(QStringLiteral("#00A1")) >= 1);
    // Exactly one, so the pass over the addresses was also not repeated.
    QCOMPARE(tap.count(QStringLiteral("%64")), 1);  // the whole link was asked
    QVERIFY(panel.scanFinished());
    // Every channel the link scan kept is a row, in the order found. (On a loaded machine a reply can miss its
    // 80 ms and a channel its scan; the rows then follow what was found.)
    const QList<ChannelId> found = OrvikWirelessSystem::instance().getFoundChannelIds();
    QVERIFY(found.size() >= 2);
    QCOMPARE(panel.dataSource()->rowCount(), found.size());
    for (int row = 0; row < found.size(); ++row)
      QCOMPARE(cellText(panel, row, ReceiverScannerDataSource::ColAdd), found[row].text(false));
    QCOMPARE(bar->resultLabel()->text(), QString::number(found.size()) + QStringLiteral(" channels found."));
    QVERIFY(bar->resultLabel()->isVisible());
    QVERIFY(bar->scanButton()->isVisible());
    // 02 may have missed its scan on a slow machine, in which case there is no row and nothing to
    // compare.
    const int row02 = panel.dataSource()->rowOfAddress(onA(2));
    if (row02 >= 0) QCOMPARE(cellText(panel, row02, ReceiverScannerDataSource::ColModel), QStringLiteral("SYNQ-7"));
    QVERIFY(cellText(panel, 0, ReceiverScannerDataSource::ColGrAndCh).contains(QRegularExpression("^\\d\\d-\\d\\d$")));
    QVERIFY(cellText(panel, 0, ReceiverScannerDataSource::ColFreq).contains(QRegularExpression("^\\d+\\.\\d{3}$")));
    const QString header =
        panel.dataSource()->headerData(ReceiverScannerDataSource::ColGrAndCh, Qt::Horizontal).toString();
    // Either ampersand passes, the full-width U+FF06 or the ordinary one.
    QVERIFY2(header == QStringLiteral("GR \uFF06 CH") || header == QStringLiteral("GR & CH"), qPrintable(header));

    QCOMPARE(gSelectedAddressProvider().value(), found.first());
    QCOMPARE(analysis.selectedIndex(), 0);
    QVERIFY(analysis.table()->selectionModel()->isRowSelected(0, {}));

    // Showing the panel again does not scan again.
    const int broadcasts = tap.count(QStringLiteral("#00A1"));
    panel.hide();
    panel.show();
    QTest::qWait(400);
    QCOMPARE(tap.count(QStringLiteral("#00A1")), broadcasts);
    QVERIFY(!bar->isScanningShown());

    // A new scan leaves nothing selected while it runs, then selects the first channel again.
    QTest::mouseClick(bar->scanButton(), Qt::LeftButton);
    // Waits for a moment when a row is there and the scan still runs. With an empty table the
    // index -1 checked next would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(bar->isScanningShown() && panel.dataSource()->rowCount() >= 1, 5000);
    QTRY_COMPARE(analysis.selectedIndex(), -1);
    QTRY_COMPARE(gSelectedAddressProvider().value(), ChannelId());
    // Checked once more, because the two waits above could otherwise have been met only after the
    // scan had ended.
    QVERIFY(bar->isScanningShown());
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isScanningShown(), 20000);
    QCOMPARE(gSelectedAddressProvider().value(), OrvikWirelessSystem::instance().getFoundChannelIds().first());
    QCOMPARE(analysis.selectedIndex(), 0);
  }

  // Frequency Analysis takes the line for itself: every holder stops polling when its tab is shown.
  void frequencyAnalysisTabStopsAllPolling() {
    ViewRig rig(testRack());
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 2}));
    // Left hidden, so that no start-up scan clears the two channels just listed.
    ReceiverScannerView panel(ReceiverScannerMode::main);
    OrvikChannelNotifier* first = rig.holder(1);
    OrvikChannelNotifier* second = rig.holder(2);
    // The two holders are polled for different requesters. The tab change has to drop both, which
    // shows that polling stops whoever asked for it.
    first->startMonitoring(kRxChannelWidgetRequester);
    second->startMonitoring(kMonitorChannelWidgetRequester);
    QTRY_VERIFY(first->isPolling() && second->isPolling());
    gHomeTabProvider().set(2);
    QVERIFY(first->isPolling() && second->isPolling());
    gHomeTabProvider().set(1);
    QVERIFY(!first->isPolling() && !second->isPolling());
    QVERIFY(first->monitoringRequesters.isEmpty() && second->monitoringRequesters.isEmpty());
  }

  void scanThatFindsNothing() {
    // The second argument names all four addresses of testRack(), and none of them is found: the
    // port opens, but no channel answers.
    ViewRig rig(testRack(), {1, 2, 5, 6});
    QVERIFY(rig.started());
    ReceiverScannerView panel(ReceiverScannerMode::main);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTRY_VERIFY_WITH_TIMEOUT(panel.scanFinished(), 10000);
    QCOMPARE(panel.bar()->resultLabel()->text(), QStringLiteral("Device not found."));
    QCOMPARE(panel.dataSource()->rowCount(), 0);
    QCOMPARE(gSelectedAddressProvider().value(), ChannelId());
    // The port opened and stayed silent: nothing more to say.
    QVERIFY(snackBarTexts(&panel).isEmpty());
  }

  // Ports that are there but cannot be opened are named with the reason, a line a port, when nothing was found.
  void portsThatCannotBeOpenedAreNamed() {
    // One path that does not exist and one that exists but is no serial port, so the two produce
    // different reasons.
    const QString missing = QStringLiteral("/dev/rfdesk-no-such-port");
    const OrvikConnectSerial::PortLister previous =
        OrvikConnectSerial::setPortLister([missing] { return QStringList{missing, QStringLiteral("/dev/null")}; });
    // A guard, because a failing check leaves the function early and later tests would then scan
    // these two paths instead of their own ports.
    const auto restore = qScopeGuard([&previous] { OrvikConnectSerial::setPortLister(previous); });
    QVERIFY(waitForNoSnackBar());
    ReceiverScannerView panel(ReceiverScannerMode::main);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTRY_VERIFY_WITH_TIMEOUT(panel.scanFinished(), 10000);
    QCOMPARE(panel.bar()->resultLabel()->text(), QStringLiteral("Device not found."));
    QCOMPARE(OrvikWirelessSystem::instance().scanOpenErrors().size(), 2);
    // Both failures have to arrive in one snack bar, a line for each, and not as two messages.
    QTRY_COMPARE(snackBarTexts(&panel).size(), 1);
    QStringList lines = snackBarTexts(&panel).first().split(u'\n');
    // Sorting makes the checks below independent of the scan order: "/dev/null" comes before
    // "/dev/rfdesk-no-such-port".
    lines.sort();  // in the order the ports were tried
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("/dev/null is not a serial port")), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(missing + QStringLiteral(" does not exist")), qPrintable(lines[1]));
    QVERIFY(waitForNoSnackBar(12000));  // the next test expects none
  }

  // The Ports… dialog lists the local ports and keeps network ports in the settings; a scan then tries the kept
  // ones and says why one could not be reached.
  void portsDialogKeepsNetworkPorts() {
    const OrvikConnectSerial::PortLister previous =
        OrvikConnectSerial::setPortLister([] { return QStringList{QStringLiteral("/dev/ttyUSB7")}; });
    // A port for this run only. The dialog shows it in the local list, but kept() must not return
    // it, since only the network ports added by hand go into the settings.
    OrvikConnectSerial::setExtraPorts({QStringLiteral("/tmp/rack-this-run")});
    // The saved ports are cleared as well: they are stored, and every later scan would try them.
    const auto restore = qScopeGuard([&previous] {
      OrvikConnectSerial::setPortLister(previous);
      OrvikConnectSerial::setExtraPorts({});
      OrvikConnectSerial::setSavedPorts({});
    });
    // The shared preferences are reset before each read, so that the answer does not come from
    // values that were merely held in memory.
    auto kept = [] {
      VySharedPreferences::resetSharedForTesting();
      return VySharedPreferences::shared().getStringListNow(QLatin1String(OrvikConnectSerial::kSavedPortsKey));
    };
    // The bar on its own with callbacks that do nothing: this part needs its Ports button and no
    // scan.
    ReceiverScannerBar bar([] {}, [] {});
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QTest::mouseClick(bar.portsButton(), Qt::LeftButton);
    // A guarded pointer, so that the deletion of the dialog can be seen further down without
    // touching freed memory.
    QPointer<PortsDialog> dialog = bar.findChild<PortsDialog*>();
    QVERIFY(dialog);
    QTRY_COMPARE(dialog->localList()->count(), 2);
    QCOMPARE(dialog->localList()->item(0)->text(), QStringLiteral("/dev/ttyUSB7"));
    QVERIFY(dialog->localList()->item(1)->text().startsWith(QStringLiteral("/tmp/rack-this-run")));

    // A malformed address is refused with the reason; nothing is kept.
    QTest::keyClicks(dialog->addressEdit(), QStringLiteral("tcp://rack-room"));
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    QVERIFY(!dialog->messageLabel()->text().isEmpty());
    QCOMPARE(dialog->networkList()->count(), 0);
    QCOMPARE(kept(), QStringList());

    // A loopback port that nobody listens on: the scan later gets a refusal at once instead of
    // waiting for a host that never replies.
    const QString port = QStringLiteral("tcp://127.0.0.1:%1").arg(freeLoopbackPort());
    // The refused text stays in the field and has to be cleared by hand. After an accepted address
    // the next one is typed straight away, so the field must have emptied itself, or the kept list
    // below would not match.
    dialog->addressEdit()->clear();
    QTest::keyClicks(dialog->addressEdit(), port);
    QTest::keyClick(dialog->addressEdit(), Qt::Key_Return);
    QTest::keyClicks(dialog->addressEdit(), QStringLiteral("rfc2217://10.0.0.9:7001"));
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    QVERIFY(dialog->messageLabel()->text().isEmpty());
    QCOMPARE(dialog->networkList()->count(), 2);
    QCOMPARE(kept(), (QStringList{port, QStringLiteral("rfc2217://10.0.0.9:7001")}));

    // Row 1 is the rfc2217 address; the loopback one stays and is the port the scan tries next.
    dialog->networkList()->setCurrentRow(1);
    QTest::mouseClick(dialog->removeButton(), Qt::LeftButton);
    QCOMPARE(dialog->networkList()->count(), 1);
    QCOMPARE(kept(), QStringList{port});
    dialog->close();
    QTRY_VERIFY(!dialog);  // deleted on close

    // Only the kept port to try, and nobody serves it.
    OrvikConnectSerial::setPortLister([] { return QStringList(); });
    OrvikConnectSerial::setExtraPorts({});
    QVERIFY(waitForNoSnackBar());
    ReceiverScannerView panel(ReceiverScannerMode::main);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTRY_VERIFY_WITH_TIMEOUT(panel.scanFinished(), 10000);
    QTRY_COMPARE(snackBarTexts(&panel).size(), 1);
    const QString warning = snackBarTexts(&panel).first();
    QVERIFY2(warning.startsWith(port + QStringLiteral(": connection refused")), qPrintable(warning));
    QVERIFY(waitForNoSnackBar(12000));  // the next test expects none
  }

  // Stop ends the scan with what was found so far; leaving the tab stops it with a note, and coming back starts
  // no second automatic scan.
  void stopAndLeavingTabEndScan_data() {
    QTest::addColumn<bool>("byLeavingTab");
    QTest::newRow("Stop button") << false;
    QTest::newRow("leaving the tab") << true;
  }

  void stopAndLeavingTabEndScan() {
    QFETCH(bool, byLeavingTab);
    ViewRig rig(testRack());
    QVERIFY(rig.started());
    FrameTap tap(rig.server);
    ReceiverScannerView panel(ReceiverScannerMode::main);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Two rows are enough to show that the scan is under way, while later addresses of the rack
    // are still to come. The stop has to fall in between, hence the check below for at least two
    // rows and fewer than four.
    QTRY_VERIFY_WITH_TIMEOUT(panel.dataSource()->rowCount() >= 2, 10000);
    QVERIFY(panel.bar()->isScanningShown());
    if (byLeavingTab) {
      gHomeTabProvider().set(2);
    } else {
      QTest::mouseClick(panel.bar()->stopButton(), Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!panel.bar()->isScanningShown(), 3000);
    QVERIFY(!OrvikWirelessSystem::instance().isScanning());
    if (byLeavingTab) QCOMPARE(snackBarTexts(&panel), QStringList{QStringLiteral("Device scan stopped.")});
    const int rows = panel.dataSource()->rowCount();
    QVERIFY(rows >= 2 && rows < 4);
    QCOMPARE(panel.bar()->resultLabel()->text(), QString::number(rows) + QStringLiteral(" channels found."));
    // No address beyond those found was asked after the stop.
    const double stoppedAt = tap.now();
    QTest::qWait(500);
    // The 200 ms leave room for a frame that was already on its way. Characters 1 and 2 of a frame
    // are the address, so "%05N" gives 5 and passes, while a scan that went on to "%07" would give
    // 7 and fail. The rack's own addresses may still be asked.
    for (const FrameTap::Line& frame : tap.find(QStringLiteral("%"), stoppedAt + 200))
      QVERIFY2(QList<int>({1, 2, 5, 6}).contains(frame.text.mid(1, 2).toInt()), qPrintable(frame.text));
    gHomeTabProvider().set(0);
    QTest::qWait(300);
    QVERIFY(!panel.bar()->isScanningShown());
    QCOMPARE(panel.dataSource()->rowCount(), rows);
  }

  void linkErrorEmptiesTable() {
    ViewRig rig(testRack());
    QVERIFY(rig.started());
    ReceiverScannerView panel(ReceiverScannerMode::main);
    panel.resize(600, 400);
    QVERIFY(rig.listChannels({1, 2}));
    panel.show();  // the start-up scan would clear the list: let it run first
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTRY_VERIFY_WITH_TIMEOUT(panel.scanFinished(), 20000);
    QCOMPARE(panel.dataSource()->rowCount(), 4);
    QVERIFY(waitForNoSnackBar());
    // Taken while the port is still there, because the message is expected to name it after it has
    // gone.
    const QString port = rig.server.portPath();
    rig.server.unplug();
    QTRY_COMPARE_WITH_TIMEOUT(panel.dataSource()->rowCount(), 0, 3000);
    QCOMPARE(snackBarTexts(&panel), QStringList{QStringLiteral("'") + port + QStringLiteral("' was removed.")});
    // The channels themselves have to go from the registry, not just their rows.
    QVERIFY(!OrvikProviders::instance().getChannelProvider(1));
  }

  // Level readings change the holder all the time; the table shows none of it. A new frequency reaches only its cell.
  void liveCellsIgnoreLevelPolling() {
    ViewRig rig(testRack());
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 2, 6}));
    ReceiverScannerView view(ReceiverScannerMode::singleSelect);
    view.resize(ReceiverScannerView::kPanelWidth, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    OrvikChannelNotifier* holder = rig.holder(1);
    QVERIFY(holder);
    QTest::qWait(300);  // the rows' first load from the scan settles
    // 06 is tuned off the presets.
    QCOMPARE(cellText(view, 2, ReceiverScannerDataSource::ColAdd), QStringLiteral("06"));
    QCOMPARE(cellText(view, 2, ReceiverScannerDataSource::ColGrAndCh), QStringLiteral("-"));
    QCOMPARE(cellText(view, 2, ReceiverScannerDataSource::ColFreq), QStringLiteral("641.350"));

    PaintCounter paints;
    view.table()->viewport()->installEventFilter(&paints);
    QSignalSpy cellChanges(view.dataSource(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(view.dataSource(), &QAbstractItemModel::modelReset);
    // Proves that the silence of the other spies means something: the holder did change, yet no
    // cell, no reset and no paint followed.
    QSignalSpy holderChanges(holder, &OrvikChannelNotifier::changed);
    const qint64 readingsBefore = holder->adcReadingCount;
    holder->startMonitoring(kRxChannelWidgetRequester);
    QTRY_VERIFY_WITH_TIMEOUT(holder->adcReadingCount - readingsBefore >= 5, 5000);
    holder->stopMonitoring(kRxChannelWidgetRequester);
    QVERIFY(holderChanges.count() > 0);
    QCOMPARE(cellChanges.count(), 0);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(paints.paints, 0);

    const QString before = cellText(view, 0, ReceiverScannerDataSource::ColFreq);
    QCoro::waitFor(holder->initForSpectrumHome());  // the band, which a frequency write needs
    const double target = holder->minFrequency + 1.125;
    const QString targetText = QString::number(target, 'f', 3);
    // Guards the wait below, which would pass without any update if the receiver were already on
    // the target frequency.
    QVERIFY(before != targetText);
    QVERIFY(QCoro::waitFor(holder->setFrequency(target)));
    QTRY_COMPARE(cellText(view, 0, ReceiverScannerDataSource::ColFreq), targetText);
    QVERIFY(cellChanges.count() >= 1);
    // Each change has to cover a single cell of the first row; a range over several cells or rows
    // would repaint more than the one new value needs.
    for (const QList<QVariant>& change : cellChanges) {
      const QModelIndex from = change.at(0).toModelIndex(), to = change.at(1).toModelIndex();
      QCOMPARE(from, to);
      QCOMPARE(from.row(), 0);
    }
    QCOMPARE(resets.count(), 0);

    // A sweep retunes the receiver hundreds of times a second: the cell takes every value at once, but the table
    // repaints it once now and once when kCellRepaintMs have passed, not once per step.
    QTest::qWait(3 * ReceiverScannerDataSource::kCellRepaintMs);  // the write's own repaints are done
    cellChanges.clear();
    // No event loop turns between these 50 emissions, so no timer can fire and the count is
    // exactly 1 right after them. The last step adds 50 × 0.025 = 1.25, the value the cell has to
    // show at once even though its second repaint is still to come.
    for (int i = 1; i <= 50; ++i) {
      holder->frequency = target + 0.025 * i;
      Q_EMIT holder->changed();
    }
    QCOMPARE(cellText(view, 0, ReceiverScannerDataSource::ColFreq), QString::number(target + 1.25, 'f', 3));
    QCOMPARE(cellChanges.count(), 1);
    QTRY_COMPARE(cellChanges.count(), 2);
    QCOMPARE(cellChanges.last().at(0).toModelIndex(), view.dataSource()->index(0, ReceiverScannerDataSource::ColFreq));
    QTest::qWait(3 * ReceiverScannerDataSource::kCellRepaintMs);
    QCOMPARE(cellChanges.count(), 2);

    // A deleted rack receiver disposes 01's holder; the row moves to the one the registry makes next.
    OrvikProviders::instance().disposeChannelProvider(1);
    OrvikChannelNotifier* next = rig.holder(1);
    QVERIFY(next && next != holder && !next->isDisposed);
    // The new holder has to read the band again before it accepts a frequency.
    QCoro::waitFor(next->initForSpectrumHome());
    const QString nextText = QString::number(target + 0.5, 'f', 3);
    // The cell last showed the target plus 1.25, so plus 0.5 can only come from the new holder.
    QVERIFY(QCoro::waitFor(next->setFrequency(target + 0.5)));
    QTRY_COMPARE(cellText(view, 0, ReceiverScannerDataSource::ColFreq), nextText);
    QCOMPARE(resets.count(), 0);
  }

  // One location check in the whole program: every Check of every table waits for it.
  void checkLocationDisablesEveryCheck() {
    ViewRig rig(testRack());
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 2}));
    // Two tables on the same channels, because the check started in one has to block the buttons
    // in the other, including the button for the same address.
    ReceiverScannerView first(ReceiverScannerMode::singleSelect);
    ReceiverScannerView second(ReceiverScannerMode::singleSelect);
    first.show();
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    auto* check01 = qobject_cast<VyCountdownButton*>(rowWidget(first, QStringLiteral("check_01")));
    auto* other = qobject_cast<VyCountdownButton*>(rowWidget(second, QStringLiteral("check_02")));
    QVERIFY(check01 && other);
    QVERIFY(check01->isEnabled() && other->isEnabled());
    FrameTap tap(rig.server);
    QTest::mouseClick(check01, Qt::LeftButton);
    QCOMPARE(gBusyAddressProvider().value(), onA(1));
    QCOMPARE(check01->label(), QStringLiteral("5s"));
    QVERIFY(!check01->isEnabled());
    QVERIFY(!other->isEnabled());
    QVERIFY(!rowWidget(second, QStringLiteral("check_01"))->isEnabled());
    // The countdown starts at five seconds; the rest of the limit is slack for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(gBusyAddressProvider().value().isNone(), 9000);
    QVERIFY(other->isEnabled());
    // The receiver was made to blink: its squelch went up and down.
    QVERIFY(tap.count(QStringLiteral("#01F")) >= 4);
    QCOMPARE(tap.count(QStringLiteral("#02F")), 0);
  }

  void singleSelectRefusedWhileSweeping() {
    ViewRig rig(testRack());
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 2, 5}));
    ReceiverScannerView view(ReceiverScannerMode::singleSelect);
    view.resize(ReceiverScannerView::kPanelWidth, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    clickRow(view, 0);
    QCOMPARE(gSelectedAddressProvider().value(), onA(1));

    OrvikChannelNotifier* holder = rig.holder(1);
    FreqSpectrumNotifier& spectrum = OrvikProviders::instance().getSpectrumProvider(1).read();
    // Both have to be initialised before the sweep starts; the holder needs its band before it can
    // be retuned.
    QCoro::waitFor(spectrum.initWithAddress(1));
    QCoro::waitFor(holder->initForSpectrumHome());
    StartedTasks tasks;
    // Started without waiting for its end, since the refused click has to come while the sweep is
    // running.
    tasks.add(spectrum.runSpectrum(holder, true, 25));
    QTRY_COMPARE(spectrum.chartState, SpectrumChartState::running);

    clickRow(view, 1);
    QCOMPARE(gSelectedAddressProvider().value(), onA(1));
    QCOMPARE(view.selectedIndex(), 0);
    // The table's own highlight is checked besides the index: the click lands on row 1 and must
    // not leave it marked when the selection was refused.
    QVERIFY(view.table()->selectionModel()->isRowSelected(0, {}));
    QVERIFY(!view.table()->selectionModel()->isRowSelected(1, {}));
    QCOMPARE(snackBarTexts(&view),
             QStringList{QStringLiteral("Cannot go to other page while performing spectrum analysis.")});

    spectrum.stopSpectrum(holder);
    // Stopping takes effect later, so a click made straight after the call could still be refused.
    QTRY_VERIFY_WITH_TIMEOUT(spectrum.chartState != SpectrumChartState::running, 3000);
    clickRow(view, 2);
    QCOMPARE(gSelectedAddressProvider().value(), onA(5));
    // Another screen moving the selection moves this table too.
    gSelectedAddressProvider().set(onA(2));
    QCOMPARE(view.selectedIndex(), 1);
  }

  // A click ticks everything only when nothing was ticked; from a mixed state it clears, so {2}
  // becomes an empty list and not {1, 2, 5}.
  void headerBoxCycle_data() {
    QTest::addColumn<QList<int>>("listed");
    QTest::addColumn<int>("shownBefore");  // Qt::CheckState
    QTest::addColumn<QList<int>>("listedAfter");
    QTest::newRow("none ticked: all") << QList<int>{} << int(Qt::Unchecked) << QList<int>{1, 2, 5};
    QTest::newRow("all ticked: none") << QList<int>{1, 2, 5} << int(Qt::Checked) << QList<int>{};
    QTest::newRow("mixed: none") << QList<int>{2} << int(Qt::PartiallyChecked) << QList<int>{};
  }

  void headerBoxCycle() {
    QFETCH(QList<int>, listed);
    QFETCH(int, shownBefore);
    QFETCH(QList<int>, listedAfter);
    ViewRig rig(testRack());
    QVERIFY(rig.started());
    ReceiverScannerView drawer(ReceiverScannerMode::multiSelect);
    drawer.resize(ReceiverScannerView::kPanelWidth, 400);
    drawer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&drawer));
    auto* box = drawer.findChild<QCheckBox*>(QStringLiteral("selectAllBox"));
    QVERIFY(box);
    QCOMPARE(box->checkState(), Qt::PartiallyChecked);  // nothing found yet
    QVERIFY(rig.listChannels({1, 2, 5}));
    // The Monitor list and the tick flag of each record are separate states. The test sets both so
    // that they agree, as they would after ticks made by hand.
    gMonitorProvider().setSelectedAddressList(onA(listed));
    for (const auto& rec : OrvikProviders::instance().chInfoListProvider().value())
      rec->isSelected.set(listed.contains(rec->address.toInt()));
    QCOMPARE(int(box->checkState()), shownBefore);

    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(gMonitorProvider().addressList, onA(listedAfter));
    const bool all = !listedAfter.isEmpty();
    QCOMPARE(box->checkState(), all ? Qt::Checked : Qt::Unchecked);
    for (const QString& name : {QStringLiteral("tick_01"), QStringLiteral("tick_02"), QStringLiteral("tick_05")}) {
      auto* tick = qobject_cast<QCheckBox*>(rowWidget(drawer, name));
      QVERIFY2(tick, qPrintable(name));
      QCOMPARE(tick->isChecked(), all);
    }
  }

  // Both rows start from the list 5, 2 and tick 01. By address the whole list takes the table's
  // order, 1, 2, 5; by hand the existing order stays and 01 goes to the end, 5, 2, 1.
  void tickFollowsSortOrder_data() {
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QList<int>>("after");
    QTest::newRow("by address: table order") << false << QList<int>{1, 2, 5};
    QTest::newRow("by hand: at the end") << true << QList<int>{5, 2, 1};
  }

  void tickFollowsSortOrder() {
    QFETCH(bool, manual);
    QFETCH(QList<int>, after);
    ViewRig rig(testRack());
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 2, 5}));
    ReceiverScannerView drawer(ReceiverScannerMode::multiSelect);
    drawer.resize(ReceiverScannerView::kPanelWidth, 400);
    drawer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&drawer));
    if (manual) gMonitorProvider().setSortBy(MonitorSortBy::manual);
    gMonitorProvider().setSelectedAddressList(onA({5, 2}));  // as the operator dragged them
    for (const auto& rec : OrvikProviders::instance().chInfoListProvider().value())
      rec->isSelected.set(rec->address != QStringLiteral("01"));
    auto* tick = qobject_cast<QCheckBox*>(rowWidget(drawer, QStringLiteral("tick_01")));
    QVERIFY(tick);
    QVERIFY(!tick->isChecked());
    QTest::mouseClick(tick, Qt::LeftButton);
    QVERIFY(tick->isChecked());
    QVERIFY(OrvikProviders::instance().chInfoListProvider().value().first()->isSelected.value());
    QCOMPARE(gMonitorProvider().addressList, onA(after));
  }

  // Sleep takes the rack out of remote control, waking up puts it back; the table stays.
  void sleepAndWakeSwitchRemoteControl() {
    SlumbrixStateListener listener;
    // Installed before the panel is made, because the panel registers its listener as it is
    // constructed. The fake writes that listener into the local variable above.
    auto previous = SlumbrixPlatform::setInstance(std::make_unique<FakeSlumbrix>(&listener));
    ViewRig rig(testRack());
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 2}));
    {
      // Lives in a block of its own, so that it is destroyed while the fake platform is still in
      // place.
      ReceiverScannerView panel(ReceiverScannerMode::main);  // not shown: no start-up scan
      QVERIFY(listener);
      FrameTap tap(rig.server);
      QCoro::waitFor(listener(SlumbrixPlatform::sleepState));
      QCOMPARE(tap.count(QStringLiteral("#00A0")), 1);
      QCOMPARE(tap.count(QStringLiteral("#00A1")), 0);
      QCoro::waitFor(listener(SlumbrixPlatform::wokeUpState));
      QCOMPARE(tap.count(QStringLiteral("#00A1")), 1);
      // A state that is neither sleep nor wake-up has to send nothing. The shorter prefix "#00A"
      // counts both commands, so the total stays at the two already sent.
      QCoro::waitFor(listener(7));
      QCOMPARE(tap.count(QStringLiteral("#00A")), 2);
      QCOMPARE(panel.dataSource()->rowCount(), 2);
    }
    SlumbrixPlatform::setInstance(std::move(previous));
  }
};

QTEST_MAIN(TstReceiverScanner)
#include "tst_receiver_scanner.moc"
