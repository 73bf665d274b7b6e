// Every change made through a channel's state holder (the screens and rfdesk-cli both go through it) reaches the
// show log with the value before and after; so do the link's errors.

#include "../providers/provider_test_support.h"

#include "orvik_connect/orvik_wireless_system.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/global_provider.h"
#include "providers/show_log_hooks.h"
#include "show_log/show_log.h"

#include <QSignalSpy>

#include <functional>

namespace {
using Op = std::function<void(OrvikChannelNotifier&)>;

const QString kRack = QStringLiteral("01:synq8");
// Where the rack's receiver is tuned when the tests begin (SimRackConfig below puts it there).
const QString kStartTuning = QStringLiteral("group 02 channel 03 (*)");

// A rack whose receiver 01 starts on kStartTuning with squelch 2.
SimRackConfig startConfig(const QString& rack) {
  SimRackConfig config;
  config.rack = *parseSimRack(rack);
  for (SimChannelSetup& ch : config.rack) ch.squelchLevel = 2;
  config.rack.first().group = 2;
  config.rack.first().channel = 3;
  return config;
}

// Receiver 01 found by a scan, with what the control dialog reads first; null when the rack did not come up.
OrvikChannelNotifier* readHolder(SimRig& rig) {
  if (!rig.started() || !rig.scan({1})) return nullptr;
  OrvikChannelNotifier* h = rig.holder(1);
  if (!h) return nullptr;
  QCoro::waitFor(h->startMonitoring(kControlDialogRequester));
  h->stopMonitoring(kControlDialogRequester);
  return h;
}

// `pattern` with "(*)" at its end stands for any frequency in brackets: "group 02 channel 03 (470.150 MHz)".
bool matches(const QString& text, const QString& pattern) {
  if (!pattern.endsWith(u"(*)")) return text == pattern;
  return text.startsWith(pattern.chopped(2)) && text.endsWith(QStringLiteral(" MHz)"));
}

// The change entries among what the log was told.
QList<ShowLogEntry> changes(const QSignalSpy& spy) {
  QList<ShowLogEntry> found;
  for (const QList<QVariant>& args : spy) {
    const ShowLogEntry e = args.first().value<ShowLogEntry>();
    if (e.kind == ShowLogKind::change) found << e;
  }
  return found;
}
}  // namespace

Q_DECLARE_METATYPE(Op)

class TstShowLogRecording : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { qRegisterMetaType<ShowLogEntry>(); }

  void changesCarryTheValueBeforeAndAfter_data() {
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("squelch") << Op([](OrvikChannelNotifier& h) { h.setSqLevel(4, true); }) << "Squelch"
                             << "2" << "4";
    QTest::newRow("mute") << Op([](OrvikChannelNotifier& h) { h.toggleMute(); }) << "Mute" << "off" << "on";
    QTest::newRow("encryption") << Op([](OrvikChannelNotifier& h) { h.toggleEncryption(); }) << "Encryption"
                                << "off" << "on";
    QTest::newRow("antenna") << Op([](OrvikChannelNotifier& h) { h.setAntenna(OrvikAntenna::a); }) << "Antenna"
                             << "diversity" << "A";
    QTest::newRow("equaliser") << Op([](OrvikChannelNotifier& h) { h.setEQ(h.eqLevel == 3 ? 2 : 3); }) << "EQ"
                               << "=" << "=";
    QTest::newRow("name") << Op([](OrvikChannelNotifier& h) { h.rename(QStringLiteral("Lead")); }) << "Name"
                          << "" << "Lead";
    QTest::newRow("frequency") << Op([](OrvikChannelNotifier& h) { h.setFrequency(500.0); }) << "Frequency"
                               << kStartTuning << "500.000 MHz";
    QTest::newRow("group and channel")
        << Op([](OrvikChannelNotifier& h) { h.setGroupAndChannel(1, 2); }) << "Group/channel" << kStartTuning
        << "group 01 channel 02 (*)";
  }

  void changesCarryTheValueBeforeAndAfter() {
    QFETCH(Op, op);
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(QString, after);
    SimRig rig(startConfig(kRack));
    OrvikChannelNotifier* h = readHolder(rig);
    QVERIFY(h);
    const QString name = h->name;
    const int eqBefore = h->eqLevel;

    QSignalSpy spy(&ShowLog::instance(), &ShowLog::recorded);
    op(*h);
    QTRY_COMPARE_WITH_TIMEOUT(changes(spy).size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(h->pendingWrites(), 0, 5000);
    const ShowLogEntry e = changes(spy).first();
    QCOMPARE(e.address, 1);
    QCOMPARE(e.subject, field);
    if (field == u"Name")
      QCOMPARE(e.oldValue, name);
    else if (field == u"EQ")
      QCOMPARE(e.oldValue, QString::number(eqBefore));
    else
      QVERIFY2(matches(e.oldValue, before), qPrintable(e.oldValue));
    if (field == u"EQ")
      QCOMPARE(e.newValue, QString::number(eqBefore == 3 ? 2 : 3));
    else
      QVERIFY2(matches(e.newValue, after), qPrintable(e.newValue));
    QVERIFY(e.acknowledged);
    QCOMPARE(e.channelName, name);  // as it was called when it changed
    // Nothing else changed, so nothing else is in the log (the read-backs are not changes).
    QTest::qWait(300);
    QCOMPARE(changes(spy).size(), 1);
  }

  // A sweep and a free-channel analysis retune the receiver at every step and put it back at the end: none of that
  // is the operator's change; each run leaves one line saying what it did and where the receiver is.
  void measuringRunsLeaveOneLineEach() {
    SimRig rig(startConfig(QStringLiteral("01:synq8@470-472")));
    OrvikChannelNotifier* h = readHolder(rig);
    QVERIFY(h);
    FreqSpectrumNotifier spectrum;
    QCoro::waitFor(spectrum.initWithAddress(1));
    QCoro::waitFor(h->initForSpectrumHome());
    QCoro::waitFor(spectrum.setAnalysisGroup(1));
    QCOMPARE(spectrum.analysisChannelCount, 16);

    QSignalSpy spy(&ShowLog::instance(), &ShowLog::recorded);
    QVERIFY(QCoro::waitFor(spectrum.analyzeFreeChannels(h, gBusyAddressProvider())));
    QCoro::waitFor(spectrum.runSpectrum(h, false, 25));
    QTRY_COMPARE_WITH_TIMEOUT(h->pendingWrites(), 0, 5000);
    QTest::qWait(300);  // the antenna write that ends the analysis has had its reply

    const QList<ShowLogEntry> entries = changes(spy);
    QStringList subjects;
    for (const ShowLogEntry& e : entries) subjects << e.subject;
    QCOMPARE(subjects, (QStringList{QStringLiteral("Free-channel analysis"), QStringLiteral("Spectrum sweep")}));
    const QString analysed = QStringLiteral("group 01: 16 of 16 channels measured, %1 free; back on ")
                                 .arg(spectrum.passCount);
    QVERIFY2(matches(entries.at(0).newValue, analysed + kStartTuning), qPrintable(entries.at(0).newValue));
    QVERIFY2(matches(entries.at(1).newValue, QStringLiteral("470.000–472.000 MHz in 25 kHz steps; back on ") +
                                                 kStartTuning),
             qPrintable(entries.at(1).newValue));
    QCOMPARE(entries.at(0).address, 1);
    QCOMPARE(entries.at(1).address, 1);
    gBusyAddressProvider().set(ChannelId());
  }

  void refusedChangeIsRecordedAsNotAcknowledged() {
    SimRig rig(kRack);
    OrvikChannelNotifier* h = readHolder(rig);
    QVERIFY(h);
    rig.server.setChannelSilent(1, true);
    QSignalSpy spy(&ShowLog::instance(), &ShowLog::recorded);
    h->toggleEncryption();
    QTRY_COMPARE_WITH_TIMEOUT(changes(spy).size(), 1, 5000);
    const ShowLogEntry e = changes(spy).first();
    QCOMPARE(e.subject, QStringLiteral("Encryption"));
    QVERIFY(!e.acknowledged);
    QVERIFY(e.text.contains(QStringLiteral("not acknowledged")));
    QTRY_COMPARE_WITH_TIMEOUT(h->pendingWrites(), 0, 5000);
  }

  void linkErrorsAndScansAreRecorded() {
    recordLinkErrorsInShowLog();
    recordLinkErrorsInShowLog();  // a second call adds no second listener
    QSignalSpy spy(&ShowLog::instance(), &ShowLog::recorded);
    OrvikWirelessSystem::instance()._onReceivedError(QStringLiteral("Input/output error"),
                                                     QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(spy.size(), 1);
    const ShowLogEntry e = spy.first().first().value<ShowLogEntry>();
    QCOMPARE(e.kind, ShowLogKind::linkError);
    QCOMPARE(e.code, 1);

    SimRig rig(kRack);
    QVERIFY(rig.started());
    spy.clear();
    QCoro::waitFor(OrvikProviders::instance().startScan());
    QList<ShowLogEntry> scans;
    for (const QList<QVariant>& args : spy)
      if (const ShowLogEntry s = args.first().value<ShowLogEntry>(); s.kind == ShowLogKind::scan) scans << s;
    QCOMPARE(scans.size(), 2);
    QCOMPARE(scans.at(0).subject, QStringLiteral("started"));
    QCOMPARE(scans.at(1).subject, QStringLiteral("ended"));
    QCOMPARE(scans.at(1).code, 1);
  }
};

QTEST_GUILESS_MAIN(TstShowLogRecording)
#include "tst_show_log_recording.moc"
