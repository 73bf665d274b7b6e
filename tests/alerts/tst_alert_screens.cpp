// Alerts on screen against the simulated rack: a battery that drops raises an alert, the bar and the channel's
// tile, rack slot and scanner row show it, "Acknowledge all" stops the flashing, and the alert's life is in the
// Event Log and in rfdesk-cli log.

#include "../cli_process.h"
#include "../views/view_test_support.h"
#include "alerts/alert_center.h"
#include "models/rack_manager.h"
#include "models/rack_sample.h"
#include "providers/show_log_hooks.h"
#include "show_log/show_log.h"
#include "utils/vy_console.h"
#include "views/alerts/alert_bar.h"
#include "views/alerts/alert_marks.h"
#include "views/arrangement/device_arrangement_page.h"
#include "views/arrangement/rx_channel_widget.h"
#include "views/event_log/event_log_model.h"
#include "views/event_log/event_log_window.h"
#include "views/home.h"
#include "views/monitor/monitor_channel_widget.h"
#include "views/monitor/monitor_page.h"
#include "views/scanner/receiver_scanner_data_source.h"
#include "views/scanner/receiver_scanner_view.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace {
constexpr int kMonitorTab = 2;

// Reads the mark from the table model's role for the row's first column, not from painted pixels.
// A missing view, table or row gives "<no row>", which differs from the empty string of a row
// without a mark, so a scanner that never filled cannot pass for one with nothing to show.
QString scannerMark(QWidget* root, int row) {
  auto* view = root->findChild<ReceiverScannerView*>(QStringLiteral("scannerMain"));
  auto* table = view ? view->findChild<QTableView*>(QStringLiteral("scannerTable")) : nullptr;
  if (!table || row >= table->model()->rowCount()) return QStringLiteral("<no row>");
  return table->model()->index(row, 0).data(ReceiverScannerDataSource::kAlertMarkRole).toString();
}
}  // namespace

// The first case follows one alert through its life in a single run: raised by a falling battery,
// acknowledged by a click, cleared by a fresh battery, with the screens compared after each step
// and the log at the end. Its steps depend on each other and cannot be reordered. The second case
// needs no rack and looks at the bar alone.
class TstAlertScreens : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { VyConsole::setSink([](const QString&) {}); }
  // Qt Test calls this after each test function, also when a failed check left it early. The alert
  // center is a process-wide singleton, so its settings go back to the defaults here and do not
  // carry over into the next case.
  void cleanup() {
    resetGlobalSelections();
    AlertCenter::instance().setSettings(AlertSettings{}, false);
  }

  void batteryDropRaisesAlertOnEveryScreenAndAcknowledgeStopsFlashing();
  void eventLogButtonAsksForTheLog();
};

void TstAlertScreens::batteryDropRaisesAlertOnEveryScreenAndAcknowledgeStopsFlashing() {
  ViewRig rig(QStringLiteral("01:synq8,05:synq7"));
  QVERIFY(rig.started());
  // The rack document names the same two addresses and models as the simulated rack above. It is
  // global, and the end of the test replaces it with an empty one.
  rackManager().replaceWithUnsaved(sampleRackDocument({{1, QStringLiteral("synq8")}, {5, QStringLiteral("synq7")}}));
  Home home;
  home.resize(1400, 830);
  home.show();
  QVERIFY(QTest::qWaitForWindowExposed(&home));
  // The console's own start-up scan finds the two channels.
  auto* arrangement = home.findChild<DeviceArrangementPage*>();
  QVERIFY(arrangement);
  QTRY_VERIFY_WITH_TIMEOUT(arrangement->scanner()->scanFinished(), 30000);
  QCOMPARE(OrvikWirelessSystem::instance().getFoundChannelCount(), 2);

  AlertCenter& alerts = AlertCenter::instance();
  QSignalSpy raised(&alerts, &AlertCenter::alertRaised);
  // As the program does at its start: alerts go into the show log.
  QDir(ShowLog::defaultFolder()).removeRecursively();
  // The log starts on a folder that was just removed. The Event Log and the CLI are compared
  // further down with the exact list of this run's alerts, so entries left by an earlier run would
  // break both comparisons.
  ShowLog::instance().start();
  recordAlertsInShowLog();
  // Collects the alert entries as they are recorded. This list is the reference for what the Event
  // Log window and rfdesk-cli have to show later.
  QList<ShowLogEntry> logged;
  connect(&ShowLog::instance(), &ShowLog::recorded, this, [&logged](const ShowLogEntry& e) {
    if (e.kind == ShowLogKind::alert) logged << e;
  });
  auto* bar = home.alertBar();
  QVERIFY(bar);
  QCOMPARE(bar->countText(), QStringLiteral("No active alerts"));

  // The rack slot of 05 polls on the first tab.
  RxChannelWidget* slot = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT(([&] {
                             for (RxChannelWidget* w : home.findChildren<RxChannelWidget*>())
                               if (w->getAddress() == ChannelId::onFirstLine(5)) slot = w;
                             return slot != nullptr;
                           }()),
                           5000);
  QVERIFY(slot->alertMark());

  home.setHomeTabIndex(kMonitorTab);
  // Both channels get a tile: 05 is the one whose battery drops, 01 the control that must stay
  // without a mark.
  gMonitorProvider().setSelectedAddressList({ChannelId::onFirstLine(1), ChannelId::onFirstLine(5)});
  auto* page = home.findChild<MonitorPage*>();
  QVERIFY(page);
  MonitorChannelWidget* tile = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT(([&] {
                             for (MonitorChannelWidget* t : page->tiles())
                               if (t->address() == ChannelId::onFirstLine(5)) tile = t;
                             return tile != nullptr;
                           }()),
                           5000);
  OrvikChannelNotifier* holder = rig.holder(5);
  QVERIFY(holder);
  // A healthy channel first: readings with a full battery raise nothing.
  QTRY_VERIFY_WITH_TIMEOUT(holder->adcReadingCount >= 5 && holder->batteryLevel >= 3, 10000);
  // Zero at this point ties the alert counted below to the battery change and not to the start-up.
  QCOMPARE(raised.count(), 0);
  QVERIFY(!tile->alertMark()->mark());

  rig.server.setTransmitterBattery(5, 0.15);  // the receiver shows 1 of 5
  QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 10000);
  const AlertEvent event = raised.first().first().value<AlertEvent>();
  QCOMPARE(event.kind, AlertKind::lowBattery);
  QCOMPARE(event.address, 5);
  QCOMPARE(event.text, QStringLiteral("Low battery 1/5"));

  // The bar on every tab: count and the newest in words.
  QCOMPARE(bar->countText(), QStringLiteral("1 alert"));
  // Only the beginning is compared, because the time after "since" differs from run to run.
  QVERIFY2(bar->newestText().startsWith(QString::fromUtf8("05 CH 05 \u2014 Low battery 1/5 since ")),
           qPrintable(bar->newestText()));
  QVERIFY(bar->isVisible());
  home.setHomeTabIndex(0);
  QVERIFY(bar->isVisible());
  // A widget on a tab page that is not in front reports isVisible() as false, so the Monitor tab
  // has to be back before the tile's visibility is checked. The slot sits on another tab, which is
  // why only its mark is compared.
  home.setHomeTabIndex(kMonitorTab);

  // Marks, flashing: the tile, the slot and the scanner row of 05 (row 1); 01 has none.
  const AlertMark flashing{AlertKind::lowBattery, true};
  QCOMPARE(tile->alertMark()->mark(), std::optional<AlertMark>(flashing));
  QVERIFY(tile->alertMark()->isVisible());
  QCOMPARE(slot->alertMark()->mark(), std::optional<AlertMark>(flashing));
  QCOMPARE(scannerMark(&home, 1), QStringLiteral("lowBattery flashing"));
  QCOMPARE(scannerMark(&home, 0), QString());
  for (MonitorChannelWidget* t : page->tiles())
    if (t->address() == ChannelId::onFirstLine(1)) QVERIFY(!t->alertMark()->mark());
  QVERIFY(AlertBlink::instance().isRunning());
  // The blink may be in either phase here, so the test notes the present one and waits for the
  // opposite instead of expecting lit or dark.
  const bool litBefore = tile->alertMark()->isLit();
  QTRY_VERIFY_WITH_TIMEOUT(tile->alertMark()->isLit() != litBefore, 3000);  // it does flash

  auto* acknowledge = bar->findChild<QPushButton*>(QStringLiteral("acknowledgeAllButton"));
  QVERIFY(acknowledge && acknowledge->isEnabled());
  QSignalSpy acknowledged(&alerts, &AlertCenter::alertAcknowledged);
  QTest::mouseClick(acknowledge, Qt::LeftButton);
  // mouseClick delivers its events before it returns, so this and the checks below compare at
  // once, without a timeout.
  QCOMPARE(acknowledged.count(), 1);

  // Steady now, still shown: the battery is still flat.
  const AlertMark steady{AlertKind::lowBattery, false};
  QCOMPARE(tile->alertMark()->mark(), std::optional<AlertMark>(steady));
  QCOMPARE(slot->alertMark()->mark(), std::optional<AlertMark>(steady));
  QCOMPARE(scannerMark(&home, 1), QStringLiteral("lowBattery"));
  QVERIFY(!AlertBlink::instance().isRunning());
  // Acknowledging must leave the mark lit. Had the blinking merely stopped in its dark phase, the
  // alert would be active but unseen.
  QVERIFY(tile->alertMark()->isLit());
  QVERIFY(!acknowledge->isEnabled());
  QCOMPARE(bar->countText(), QStringLiteral("1 alert"));

  // A fresh battery clears it, and every mark goes.
  QSignalSpy cleared(&alerts, &AlertCenter::alertCleared);
  // Clearing takes a new reading from the receiver, so the next line waits for the signal, unlike
  // the checks after the click.
  rig.server.setTransmitterBattery(5, 1.0);
  QTRY_COMPARE_WITH_TIMEOUT(cleared.count(), 1, 10000);
  QVERIFY(!tile->alertMark()->mark());
  QVERIFY(!tile->alertMark()->isVisible());
  QVERIFY(!slot->alertMark()->mark());
  QCOMPARE(scannerMark(&home, 1), QString());
  QCOMPARE(bar->countText(), QStringLiteral("No active alerts"));

  // The show log has the alert's life: raised, acknowledged, cleared.
  QStringList states;
  for (const ShowLogEntry& e : std::as_const(logged)) {
    QCOMPARE(e.address, 5);
    QCOMPARE(e.subject, QStringLiteral("Low battery"));
    states << e.state;
  }
  QCOMPARE(states, (QStringList{QStringLiteral("raised"), QStringLiteral("acknowledged"), QStringLiteral("cleared")}));
  QStringList texts;
  for (const ShowLogEntry& e : std::as_const(logged)) texts << e.text;

  // The Event Log shows them, and after the log is written rfdesk-cli reads them back.
  EventLogWindow* window = EventLogWindow::showWindow(&home);
  QTRY_VERIFY_WITH_TIMEOUT(window->isLoaded(), 10000);
  QStringList shown;
  for (int row = 0; row < window->model()->rowCount(); ++row)
    if (const ShowLogEntry& e = window->model()->shownEntry(row); e.kind == ShowLogKind::alert) shown << e.text;
  // The comparison includes the order: the window's rows have to list the alerts in the order they
  // were recorded.
  QCOMPARE(shown, texts);
  delete window;
  // The CLI runs as a process of its own, so the log is stopped before it is asked to read.
  ShowLog::instance().stop();
  const CliRun cli = runCli({QStringLiteral("log"), QStringLiteral("--json"), QStringLiteral("--address"),
                             QStringLiteral("05")});
  QCOMPARE(cli.exitCode, 0);
  QStringList read;
  // The CLI prints one JSON object a line. A line that does not parse becomes an empty object, has
  // no kind and is skipped, so the list comes out short and the comparison below fails.
  for (const QString& line : cli.out.split(u'\n', Qt::SkipEmptyParts))
    if (const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object(); o.value("kind").toString() == u"alert")
      read << o.value("text").toString();
  QCOMPARE(read, texts);
  // The lambda writes into a list local to this function, while its context, the test object,
  // lives on. The connection must therefore end before the list does.
  QObject::disconnect(&ShowLog::instance(), &ShowLog::recorded, this, nullptr);
  rackManager().replaceWithUnsaved({});
}

// The bar stands alone here, without a Home around it: a click has to give exactly one request
// signal, and opening the window is left to whoever is connected.
void TstAlertScreens::eventLogButtonAsksForTheLog() {
  AlertBar bar;
  bar.show();
  QSignalSpy asked(&bar, &AlertBar::eventLogRequested);
  auto* button = bar.findChild<QPushButton*>(QStringLiteral("eventLogButton"));
  QVERIFY(button);
  QCOMPARE(button->text(), QStringLiteral("Event Log"));
  QTest::mouseClick(button, Qt::LeftButton);
  QCOMPARE(asked.count(), 1);
}

QTEST_MAIN(TstAlertScreens)
#include "tst_alert_screens.moc"
