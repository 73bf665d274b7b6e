// The registry of state holders, the scan entry points, the global selections and the Monitor list.

#include "../first_line.h"
#include "provider_test_support.h"

#include "models/receiver.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/global_provider.h"
#include "providers/monitor_notifier.h"
#include "providers/tv_channel_notifier.h"

#include <QSignalSpy>

#include <algorithm>

namespace {
OrvikProviders& providers() { return OrvikProviders::instance(); }
OrvikWirelessSystem& wireless() { return OrvikWirelessSystem::instance(); }

// The select-all box: -1 none, 0 false, 1 true.
int tri(const std::optional<bool>& value) { return value ? int(*value) : -1; }

QList<int> rowAddresses() {
  QList<int> addresses;
  for (const auto& row : providers().chInfoListProvider().value()) addresses << row->address.toInt();
  return addresses;
}
}  // namespace

class TstProviderRegistry : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() {
    gHomeTabProvider().set(0);
    gMonitorProvider().setSortBy(MonitorSortBy::address);
    gMonitorProvider().setSelectedAddressList({});
  }

  void globalSelectionsStartEmpty() {
    // Nothing is persisted: every run starts from these.
    QCOMPARE(gSelectedAddressProvider().value(), ChannelId());
    QCOMPARE(gBusyAddressProvider().value(), ChannelId());
    QCOMPARE(gHomeTabProvider().value(), 0);
    QCOMPARE(gFrAnTabProvider().value(), 0);
    QCOMPARE(gCtrlDialogAddressProvider().value(), ChannelId());
    QCOMPARE(gPassChLineColorProvider().value(), 0xC813EF1Du);
    QCOMPARE(gNoPassChLineColorProvider().value(), 0xC8E71717u);
    QCOMPARE(&gMonitorProvider(), &gMonitorProvider());
    QCOMPARE(gMonitorProvider().sortBy, MonitorSortBy::address);
    QCOMPARE(tri(gMonitorProvider().tristateValue), -1);
    QVERIFY(gMonitorProvider().addressList.isEmpty());
    QCOMPARE(&gTvChannelProvider(), &gTvChannelProvider());
    QCOMPARE(providers().scanProgressProvider().value().progress, 0.0);

    QList<QPair<ChannelId, ChannelId>> heard;
    QObject context;
    gBusyAddressProvider().listen(&context,
                                  [&](ChannelId previous, ChannelId next) { heard << qMakePair(previous, next); });
    gBusyAddressProvider().set(onA(7));
    gBusyAddressProvider().set(onA(7));
    gBusyAddressProvider().set(ChannelId());
    QCOMPARE(heard, (QList<QPair<ChannelId, ChannelId>>{{ChannelId(), onA(7)}, {onA(7), ChannelId()}}));
  }

  void channelEntriesAreSharedAndDroppedWhenTheChannelGoes() {
    SimRig rig(QStringLiteral("01:synq8,05:synq7"));
    QVERIFY2(rig.started(), qPrintable(rig.server.errorString()));
    QVERIFY(rig.scan({1, 5}));

    QVERIFY(!providers().getChannelProvider(2));  // never found: nothing made
    ProviderEntry<OrvikChannelNotifier>* first = providers().getChannelProvider(5);
    QVERIFY(first);
    QVERIFY(!first->peek());  // made at the first read
    OrvikChannelNotifier& holder = first->read();
    QCOMPARE(providers().getChannelProvider(5), first);
    QCOMPARE(&providers().getChannelProvider(5)->read(), &holder);
    QCOMPARE(holder.channelRef.data(), wireless().getChannel(5).data());

    // The channel goes behind the registry's back (a new scan, a link error): the stale entry is dropped.
    QPointer<OrvikChannelNotifier> stale = &holder;
    wireless().clearScanResult();
    QVERIFY(!stale->channelRef);
    QVERIFY(!providers().getChannelProvider(5));
    QTRY_VERIFY(stale.isNull());

    QVERIFY(rig.scan({5}));
    ProviderEntry<OrvikChannelNotifier>* again = providers().getChannelProvider(5);
    QVERIFY(again);
    QCOMPARE(again->read().channelRef.data(), wireless().getChannel(5).data());
  }

  void startScanWaitsOnlyAfterAClosedLink() {
    SimRig rig(QStringLiteral("03:synq8,17:synq7"));
    QVERIFY(rig.started());
    QList<double> progress;
    QObject context;
    providers().scanProgressProvider().watch(&context,
                                             [&](const OrvikScanStatus& status) { progress << status.progress; });
    QVERIFY(!wireless().connection());

    // No link open: the scan begins at once.
    QCoro::Task<bool> scan = providers().startScan();
    QVERIFY(wireless().isScanning());
    QCOMPARE(progress.value(0), 0.01);
    QVERIFY(QCoro::waitFor(std::move(scan)));
    QCOMPARE(rowAddresses(), (QList<int>{3, 17}));
    QCOMPARE(progress.last(), 1.0);
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QCOMPARE(gMonitorProvider().addressList, onA({3, 17}));  // the Monitor list took the found channels

    // The link the last scan kept is closed first; the port gets 300 ms before it is opened again.
    QVERIFY(wireless().connection());
    ProviderEntry<OrvikChannelNotifier>* entry = providers().getChannelProvider(3);
    QPointer<OrvikChannelNotifier> previous = &entry->read();
    progress.clear();
    QElapsedTimer clock;
    clock.start();
    scan = providers().startScan();
    QVERIFY(!wireless().isScanning());
    QCOMPARE(progress, QList<double>{0.01});
    QVERIFY(rowAddresses().isEmpty());
    QVERIFY(previous->isDisposed);
    // A second scan, while the first waits and while it runs, leaves everything alone.
    QVERIFY(!QCoro::waitFor(providers().startScan()));
    QTRY_VERIFY(wireless().isScanning());
    QVERIFY2(clock.elapsed() >= 270, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!QCoro::waitFor(providers().startScan()));
    QVERIFY(QCoro::waitFor(std::move(scan)));
    QCOMPARE(rowAddresses(), (QList<int>{3, 17}));
  }

  void stopScanEndsTheScanEarly() {
    SimRig rig(QStringLiteral("03:synq8,40:synq7"));
    QVERIFY(rig.started());
    QCoro::Task<bool> scan = providers().startScan();
    QTRY_COMPARE_WITH_TIMEOUT(rowAddresses(), QList<int>{3}, 5000);
    providers().stopScan();
    QVERIFY(QCoro::waitFor(std::move(scan)));
    QCOMPARE(providers().scanProgressProvider().value().progress, 1.0);
    QCOMPARE(rowAddresses(), QList<int>{3});  // 40 was never reached

    // Stopped while it waits for the closed port to settle: it never opens the port again.
    QSignalSpy ended(&providers(), &OrvikProviders::scanEnded);
    scan = providers().startScan();
    QVERIFY(providers().isScanRunning());
    providers().stopScan();
    QVERIFY(!QCoro::waitFor(std::move(scan)));
    QCOMPARE(ended.size(), 1);
    QVERIFY(!providers().isScanRunning());
    QVERIFY(!wireless().isScanning());
    QVERIFY(!wireless().connection());
    QVERIFY(rowAddresses().isEmpty());
  }

  void clearAllChannelsDisposesHoldersAndKeepsSweepEntries() {
    SimRig rig(QStringLiteral("01:synq8,05:synq7"));
    QVERIFY(rig.started());
    QVERIFY(rig.scan({1, 5}));
    ProviderEntry<FreqSpectrumNotifier>* spectrum = &providers().getSpectrumProvider(5);
    ProviderEntry<FreqMonitorNotifier>* rfMonitor = &providers().getRfMonitorProvider(5);
    QCOMPARE(&providers().getSpectrumProvider(5), spectrum);
    QPointer<OrvikChannelNotifier> h1 = &providers().getChannelProvider(1)->read();
    QPointer<OrvikChannelNotifier> h5 = &providers().getChannelProvider(5)->read();
    h1->startMonitoring(kRxChannelWidgetRequester);

    QVERIFY(providers().clearAllChannels());  // the scan's link was open
    QVERIFY(h1->isDisposed && h5->isDisposed);
    QVERIFY(!h1->isPolling());
    QVERIFY(!wireless().connection());
    QVERIFY(providers().chInfoListProvider().value().isEmpty());
    QCOMPARE(&providers().getSpectrumProvider(5), spectrum);
    QCOMPARE(&providers().getRfMonitorProvider(5), rfMonitor);
    QTRY_VERIFY(h1.isNull() && h5.isNull());
    QVERIFY(!providers().clearAllChannels());  // nothing open any more
  }

  void disposeChannelProviderThroughTheRackDocument() {
    SimRig rig(QStringLiteral("01:synq8,05:synq7"));
    QVERIFY(rig.started());
    QVERIFY(rig.scan({1, 5}));
    QPointer<OrvikChannelNotifier> h1 = &providers().getChannelProvider(1)->read();
    QPointer<OrvikChannelNotifier> h5 = &providers().getChannelProvider(5)->read();
    h5->startMonitoring(kRxChannelWidgetRequester);

    Receiver receiver(QStringLiteral("Rack A"), 2);
    QVERIFY(receiver.setChannel(0, ChannelId::onFirstLine(5)));
    receiver.cancelAllChannel(providers().channelDisposer(), 0);
    QVERIFY(h5->isDisposed);
    QVERIFY(!h5->isPolling());
    QVERIFY(!h1->isDisposed);
    QTRY_VERIFY(h5.isNull());
    // Again, and for an address nobody asked for: nothing happens.
    providers().disposeChannelProvider(5);
    providers().disposeChannelProvider(9);
    QVERIFY(h1);
    QVERIFY(providers().getChannelProvider(5));  // the channel is still there: a fresh holder
  }

  void updateSelectedAddressList_data() {
    QTest::addColumn<QList<int>>("shown");     // the Monitor list before
    QTest::addColumn<QList<int>>("unticked");  // scanner rows whose box is clear
    QTest::addColumn<QList<int>>("expected");
    QTest::addColumn<bool>("notified");
    QTest::newRow("same rows, dragged order kept")
        << QList<int>{5, 1, 2} << QList<int>{} << QList<int>{5, 1, 2} << false;
    QTest::newRow("one row unticked") << QList<int>{1, 2, 5} << QList<int>{2} << QList<int>{1, 5} << true;
    QTest::newRow("as many, but others") << QList<int>{7, 8, 9} << QList<int>{} << QList<int>{1, 2, 5} << true;
  }
  void updateSelectedAddressList() {
    QFETCH(QList<int>, shown);
    QFETCH(QList<int>, unticked);
    QFETCH(QList<int>, expected);
    QFETCH(bool, notified);
    SimRig rig(QStringLiteral("01:synq8,02:synq8,05:synq7"));
    QVERIFY(rig.started());
    QVERIFY(rig.scan({1, 2, 5}));
    // A scan the registry ran before keeps reporting found channels to it; start from no rows.
    providers().chInfoListProvider().setAndNotify({});
    for (OrvikChannel* ch :
         {wireless().getChannel(1).data(), wireless().getChannel(2).data(), wireless().getChannel(5).data()})
      providers()._didFoundChannel(ch);
    for (const auto& row : providers().chInfoListProvider().value())
      row->isSelected.set(!unticked.contains(row->address.toInt()));
    gMonitorProvider().setSelectedAddressList(onA(shown));

    QSignalSpy spy(&gMonitorProvider(), &MonitorNotifier::changed);
    providers().updateSelectedAddressList();
    QCOMPARE(gMonitorProvider().addressList, onA(expected));
    QCOMPARE(spy.count(), notified ? 1 : 0);
  }

  // ---- the Monitor list ----

  void monitorCheckBoxValue_data() {
    QTest::addColumn<bool>("found");
    QTest::addColumn<QList<int>>("list");
    QTest::addColumn<int>("expected");  // -1 none, 0 false, 1 true
    QTest::newRow("nothing found") << false << QList<int>{1} << -1;
    QTest::newRow("nothing found, empty") << false << QList<int>{} << -1;
    QTest::newRow("none listed") << true << QList<int>{} << 0;
    QTest::newRow("all listed") << true << QList<int>{5, 1, 2} << 1;
    QTest::newRow("some listed") << true << QList<int>{2} << -1;
  }
  void monitorCheckBoxValue() {
    QFETCH(bool, found);
    QFETCH(QList<int>, list);
    QFETCH(int, expected);
    SimRig rig(QStringLiteral("01:synq8,02:synq8,05:synq7"));
    QVERIFY(rig.started());
    if (found) QVERIFY(rig.scan({1, 2, 5}));
    gMonitorProvider().setSelectedAddressList(onA(list));
    QCOMPARE(tri(gMonitorProvider().tristateValue), expected);
  }

  void monitorListDrivesPollingOnlyOnTheMonitorTab() {
    SimRig rig(QStringLiteral("01:synq8,02:synq8,05:synq7"));
    QVERIFY(rig.started());
    QVERIFY(rig.scan({1, 2, 5}));
    providers().chInfoListProvider().setAndNotify({});
    for (int a : {1, 2, 5}) providers()._didFoundChannel(wireless().getChannel(a).data());
    MonitorNotifier& monitor = gMonitorProvider();
    auto holder = [&](int a) -> OrvikChannelNotifier& { return providers().getChannelProvider(a)->read(); };
    // Who the Monitor list asked to poll (polling itself begins once the tile's settings are read).
    auto polling = [&] {
      QList<int> on;
      for (int a : {1, 2, 5})
        if (holder(a).monitoringRequesters.contains(kMonitorChannelWidgetRequester)) on << a;
      return on;
    };

    // Not on the Monitor tab: list changes start and stop nothing.
    monitor.addToAddressList(onA(2));
    monitor.selectAll();
    QCOMPARE(polling(), QList<int>{});

    gHomeTabProvider().set(MonitorNotifier::kMonitorTab);
    QSignalSpy spy(&monitor, &MonitorNotifier::changed);
    monitor.selectAll();
    QCOMPARE(monitor.addressList, onA({1, 2, 5}));
    QCOMPARE(tri(monitor.tristateValue), 1);
    QCOMPARE(polling(), (QList<int>{1, 2, 5}));
    QTRY_VERIFY_WITH_TIMEOUT(holder(1).isPolling() && holder(2).isPolling() && holder(5).isPolling(), 5000);
    for (const auto& row : providers().chInfoListProvider().value()) QVERIFY(row->isSelected.value());

    monitor.removeAddressFromList(onA(2));
    QCOMPARE(polling(), (QList<int>{1, 5}));
    QCOMPARE(tri(monitor.tristateValue), -1);
    monitor.addToAddressList(onA(2));
    QCOMPARE(monitor.addressList, onA({1, 5, 2}));
    QCOMPARE(polling(), (QList<int>{1, 2, 5}));

    monitor.unselectAll();
    QVERIFY(monitor.addressList.isEmpty());
    QCOMPARE(tri(monitor.tristateValue), 0);
    QCOMPARE(polling(), QList<int>{});
    for (const auto& row : providers().chInfoListProvider().value()) QVERIFY(!row->isSelected.value());
    QCOMPARE(spy.count(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(!holder(1).isPolling() && !holder(2).isPolling() && !holder(5).isPolling(), 5000);
  }

  void monitorSortSwitching() {
    MonitorNotifier monitor;
    QCOMPARE(monitorSortByText(MonitorSortBy::manual), QStringLiteral("MonitorSortBy.manual"));
    QSignalSpy spy(&monitor, &MonitorNotifier::changed);

    // A drag in address mode: switch to manual (which sorts), then move the tile and hand the list over.
    monitor.setSelectedAddressList(onA({5, 1, 3}));
    monitor.setSortBy(MonitorSortBy::manual);
    QCOMPARE(monitor.addressList, onA({1, 3, 5}));
    QList<ChannelId> dragged = monitor.addressList;
    dragged.move(2, 0);
    monitor.setSelectedAddressList(dragged);
    QCOMPARE(monitor.sortBy, MonitorSortBy::manual);
    QCOMPARE(monitor.addressList, onA({5, 1, 3}));
    QCOMPARE(spy.count(), 3);

    monitor.setSortBy(MonitorSortBy::manual);  // the same mode: nothing
    QCOMPARE(spy.count(), 3);
    monitor.setSortBy(MonitorSortBy::address);
    QCOMPARE(monitor.addressList, onA({1, 3, 5}));
    QCOMPARE(spy.count(), 4);
  }

  // Each line's channels have holders of their own, also at the same address; a line that goes leaves the others'
  // holders, rows and polling alone.
  void linesKeepTheirOwnHolders() {
    MultiSimRig rig({QStringLiteral("05:synq8,07:synq7"), QStringLiteral("05:synq8,09:synq6")});
    QVERIFY(rig.started());
    const ChannelId a5(0, 5), a7(0, 7), b5(1, 5), b9(1, 9);
    QVERIFY(rig.scan({a5, a7, b5, b9}));

    const QPointer<OrvikChannelNotifier> onA = rig.holder(a5), onB = rig.holder(b5);
    QVERIFY(onA && onB);
    QVERIFY(onA != onB);
    QCOMPARE(onA->channelRef->id(), a5);
    QCOMPARE(onB->channelRef->id(), b5);
    QCOMPARE(rig.holder(a5), onA.data());  // the same holder for every reader
    QCOMPARE(providers().getChannelProvider(5)->id(), a5);  // a bare address is the first line
    QVERIFY(!providers().getChannelProvider(ChannelId(1, 7)));
    QVERIFY(!providers().getChannelProvider(ChannelId(0, 9)));
    QList<ChannelId> rows;
    for (const auto& row : providers().chInfoListProvider().value()) rows << row->id();
    std::sort(rows.begin(), rows.end());
    QCOMPARE(rows, (QList<ChannelId>{a5, a7, b5, b9}));

    // Both lines poll, each on its own rack.
    onA->startMonitoring(QStringLiteral("test"));
    onB->startMonitoring(QStringLiteral("test"));
    FrameTap tapA(*rig.servers[0]), tapB(*rig.servers[1]);
    QTRY_VERIFY(tapA.count(QStringLiteral("%05N")) >= 3 && tapB.count(QStringLiteral("%05N")) >= 3);

    // A location check on B holds back B's polling only: A polls on beside it.
    const QPointer<OrvikChannelNotifier> onB9 = rig.holder(b9);
    QVERIFY(onB9);
    onB9->startMonitoring(QStringLiteral("test"));
    {
      StartedTasks tasks;
      tasks.add(onB->checkLocation());
      QTRY_COMPARE(OrvikChannelNotifier::checkingLocationAddress().value(), ChannelId(1, 5));
      QTest::qWait(300);  // a reading of 09 under way when the check began ends
      const double fromA = tapA.now(), fromB = tapB.now();
      QTRY_VERIFY(tapA.count(QStringLiteral("%05N"), fromA) >= 5);
      QCOMPARE(OrvikChannelNotifier::checkingLocationAddress().value(), ChannelId(1, 5));  // still checking
      QCOMPARE(tapB.count(QStringLiteral("%09N"), fromB), 0);
    }
    QCOMPARE(OrvikChannelNotifier::checkingLocationAddress().value(), ChannelId());
    onB9->stopMonitoring(QStringLiteral("test"));

    // Line B's port goes.
    ProviderEntry<FreqSpectrumNotifier>* spectrumB = &providers().getSpectrumProvider(b5);
    QSignalSpy changed(&providers(), &OrvikProviders::channelProvidersChanged);
    rig.servers[1]->unplug();
    QVERIFY(providers().clearLine(1));
    QVERIFY(!providers().clearLine(1));
    QVERIFY(changed.size() >= 1);
    QTRY_VERIFY(!onB);
    QVERIFY(!providers().getChannelProvider(b5));
    QCOMPARE(&providers().getSpectrumProvider(b5), spectrumB);  // measuring holders outlive their line
    rows.clear();
    for (const auto& row : providers().chInfoListProvider().value()) rows << row->id();
    std::sort(rows.begin(), rows.end());
    QCOMPARE(rows, (QList<ChannelId>{a5, a7}));

    QVERIFY(onA);
    QVERIFY(!onA->isDisposed);
    const qint64 readings = onA->adcReadingCount;
    const int framesOnA = tapA.count(QStringLiteral("%05N"));
    QTRY_VERIFY(onA->adcReadingCount >= readings + 3);
    // A reading under way when the frames were counted ends without a new frame: wait for the frames too.
    QTRY_VERIFY(tapA.count(QStringLiteral("%05N")) >= framesOnA + 3);
    QVERIFY(!onA->isOffline);
    onA->stopMonitoring(QStringLiteral("test"));
  }
};

QTEST_GUILESS_MAIN(TstProviderRegistry)
#include "tst_provider_registry.moc"
