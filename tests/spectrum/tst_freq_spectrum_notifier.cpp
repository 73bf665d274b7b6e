// The spectrum tab's holder and the RF monitor against the simulated rack: runs that resume, a cursor that really
// tunes the receiver, the free-channel analysis and its upload to the matching receivers.

#include "../first_line.h"
#include "../providers/provider_test_support.h"

#include "coordination/compatibility_engine.h"
#include "providers/freq_monitor_notifier.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/global_provider.h"

#include <bit>
#include <memory>

namespace {
// 01, 02 and 04 match each other; 03 is another family and 05 the same family on another band.
const QString kRack = QStringLiteral("01:synq8@470-472,02:synq8@470-472,03:synq7,04:synq8@470-472,05:synq8");

struct SpectrumRig : SimRig {
  SpectrumRig() : SimRig(kRack) {}
  bool ready(QList<int> addresses = {1}) {
    if (!started() || !scan(addresses)) return false;
    QCoro::waitFor(spectrum.initWithAddress(1));
    QCoro::waitFor(holder(1)->initForSpectrumHome());
    return spectrum.spotList.size() == 81 && holder(1)->sqLevel == 2;
  }
  int tunedKHz(int address) const { return server.channelState(address)->settings.steps * 25; }
  FreqSpectrumNotifier spectrum;
};

int unmeasured(const QList<SpectrumSpot>& spots) {
  return int(std::count_if(spots.begin(), spots.end(),
                           [](const SpectrumSpot& s) { return s.level == SpectrumGrid::kUnmeasured; }));
}
}  // namespace

class TstFreqSpectrumNotifier : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() { gBusyAddressProvider().set(ChannelId()); }

  void stoppedRunResumesAndClearStartsOver() {
    SpectrumRig rig;
    QVERIFY(rig.ready());
    FreqSpectrumNotifier& s = rig.spectrum;
    OrvikChannelNotifier* holder = rig.holder(1);
    LogTap log;
    // Whole messages: this holder logs its address as the number it keeps.
    auto logged = [&log](const QString& message) {
      int n = 0;
      for (const LogTap::Line& line : log.find(message)) n += line.text.endsWith(u' ' + message) ? 1 : 0;
      return n;
    };
    QList<SpectrumChartState> states;
    QList<double> firstOfRun;
    double lastMeasured = 0;
    bool firstPoint = false;
    QObject::connect(&s, &FreqSpectrumNotifier::changed, &s, [&] {
      if (states.isEmpty() || states.last() != s.chartState) {
        states << s.chartState;
        firstPoint = s.chartState == SpectrumChartState::running;
      } else if (firstPoint && s.chartState == SpectrumChartState::running) {
        firstOfRun << s.selectedFrequency;
        firstPoint = false;
      }
      if (s.chartState == SpectrumChartState::running && s.selectedFrequency > 0) lastMeasured = s.selectedFrequency;
      if (s.chartState == SpectrumChartState::running && s.selectedFrequency >= 470.9 && firstOfRun.size() == 1)
        s.stopSpectrum(holder);
    });
    // Where the receiver is before: every run ends with it back there, and the cursor shows it.
    const SimChannelSettings home = rig.server.channelState(1)->settings;
    auto backHome = [&] {
      const SimChannelSettings now = rig.server.channelState(1)->settings;
      return now.userDefined == home.userDefined && now.steps == home.steps && now.group == home.group &&
             now.channel == home.channel && SpectrumGrid::toKHz(s.selectedFrequency) == home.steps * 25;
    };

    QCoro::waitFor(s.runSpectrum(holder, false, 100));
    QCOMPARE(s.chartState, SpectrumChartState::finish);
    QVERIFY(backHome());
    const double stoppedAt = lastMeasured;
    QVERIFY(stoppedAt >= 470.9 && stoppedAt < 472.0);
    // 100 kHz steps fill four spots each, up to where it stopped; the rest is still unmeasured.
    const int filledTo = SpectrumGrid::findIndexWithFrequency(s.spotList, stoppedAt) + 4;
    for (int i = 0; i < s.spotList.size(); ++i)
      QVERIFY2((s.spotList[i].level == SpectrumGrid::kUnmeasured) == (i >= filledTo), qPrintable(QString::number(i)));
    QCOMPARE(s.cursorIndex, SpectrumGrid::findIndexWithFrequency(s.spotList, home.steps * 25 / 1000.0));

    QCoro::waitFor(s.runSpectrum(holder, false, 100));
    QCOMPARE(firstOfRun, (QList<double>{470.0, stoppedAt}));
    QCOMPARE(unmeasured(s.spotList), 0);
    QCOMPARE(lastMeasured, 472.0);  // the top edge is measured last
    QVERIFY(backHome());
    for (const SpectrumSpot& spot : s.spotList) QVERIFY(spot.level >= 0);

    s.clearSpectrum();
    QCOMPARE(unmeasured(s.spotList), 81);
    QCOMPARE(s.chartState, SpectrumChartState::none);
    QCoro::waitFor(s.runSpectrum(holder, false, 125));
    QCOMPARE(firstOfRun.last(), 470.0);

    SKIP_LOG_TEXT_CHECKS();
    QCOMPARE(logged(QStringLiteral("1 runSpectrum step = 100 kHz ")), 2);
    QCOMPARE(logged(QStringLiteral("1 runSpectrum step = 125 kHz ")), 1);
    QCOMPARE(logged(QStringLiteral("1 stopSpectrum")), 1);
    QCOMPARE(logged(QStringLiteral("1 clearSpectrum")), 1);
    QCOMPARE(logged(QStringLiteral("1) runSpectrum finished")), 3);
  }

  // A continuous run hands on each pass it finished, whole, for the waterfall; a single run hands on none.
  void continuousRunHandsOnEachFinishedPass() {
    SpectrumRig rig;
    QVERIFY(rig.ready());
    FreqSpectrumNotifier& s = rig.spectrum;
    OrvikChannelNotifier* holder = rig.holder(1);
    QList<QList<SpectrumSpot>> passes;
    QObject::connect(&s, &FreqSpectrumNotifier::sweepPassFinished, &s, [&](const QList<SpectrumSpot>& spots) {
      passes << spots;
      if (passes.size() == 3) s.stopSpectrum(holder);
    });
    QCoro::waitFor(s.runSpectrum(holder, false, 100));
    QCOMPARE(passes.size(), 0);

    s.clearSpectrum();
    QCoro::waitFor(s.runSpectrum(holder, true, 100));
    QCOMPARE(passes.size(), 3);
    for (const QList<SpectrumSpot>& pass : passes) {
      QCOMPARE(pass.size(), 81);
      QCOMPARE(unmeasured(pass), 0);  // the band's top edge included
    }
  }

  void cursorTunesTheReceiver() {
    SpectrumRig rig;
    QVERIFY(rig.ready());
    FreqSpectrumNotifier& s = rig.spectrum;
    for (int i = 0; i < s.spotList.size(); ++i)
      s.spotList[i].level = 5 + (i == 10 ? 10 : i == 40 ? 30 : i == 70 ? 20 : 0);
    s.peakIndexList = *SpectrumGrid::peakIndexes(s.spotList);
    QCOMPARE(s.peakIndexList, (QList<int>{10, 70, 40}));

    QList<int> walk;
    for (int i = 0; i < 4; ++i) {
      QCoro::waitFor(s.goNextPeak());
      walk << s.cursorIndex;
      QCOMPARE(rig.tunedKHz(1), SpectrumGrid::toKHz(s.spotList[s.cursorIndex].frequency));
    }
    QCOMPARE(walk, (QList<int>{40, 70, 10, 40}));
    QCOMPARE(s.selectedLevel, 35.0);

    QCoro::waitFor(s.trySelectFrequency(480.0));  // beyond the band: the last spot
    QCOMPARE(s.cursorIndex, 80);
    QCOMPARE(rig.tunedKHz(1), 472000);

    QCoro::waitFor(s.goLeftFrequency(100));
    QCOMPARE(s.cursorIndex, 76);
    QCOMPARE(rig.tunedKHz(1), 471900);

    QCoro::waitFor(s.trySelectFrequency(471.010));  // between grid lines: tuned, no spot
    QCOMPARE(s.cursorIndex, -1);
    QCOMPARE(s.selectedLevel, SpectrumGrid::kUnmeasured);
    QCOMPARE(rig.tunedKHz(1), 471000);  // the receiver tunes in whole 25 kHz steps

    QCoro::waitFor(s.goTopPeak());
    QCOMPARE(s.cursorIndex, 40);
  }

  void analysisMeasuresEveryChannelAgainstTheSquelch() {
    SpectrumRig rig;
    QVERIFY(rig.ready());
    FreqSpectrumNotifier& s = rig.spectrum;
    QCoro::waitFor(s.setAnalysisGroup(1));
    QCOMPARE(s.analysisChannelCount, 16);
    QList<ChannelId> busySeen;
    gBusyAddressProvider().watch(&s, [&](ChannelId v) { busySeen << v; });

    QVERIFY(QCoro::waitFor(s.analyzeFreeChannels(rig.holder(1), gBusyAddressProvider())));
    QCOMPARE(busySeen, (QList<ChannelId>{onA(1), ChannelId()}));
    QCOMPARE(s.analysisState, FreeChannelAnalysisState::analyzed);
    QCOMPARE(s.analyzedCount, 16);
    QVERIFY(s.report);
    QCOMPARE(s.report->channels.size(), 16);
    QCOMPARE(s.report->model, OrvikModel::synq8);
    int free = 0, loud = 0;
    for (int i = 0; i < 16; ++i) {
      const AnalyzedChannelInfo& info = s.report->channels[i];
      QCOMPARE(info.channel, i + 1);
      QVERIFY2(info.frequency >= 470.0 && info.frequency <= 472.0, qPrintable(QString::number(info.frequency)));
      QVERIFY(info.strength < FreeChannelRule::kFailedLevel);
      (info.strength < 19.6 ? free : loud) += 1;
    }
    QCOMPARE(s.passCount, free);
    // The rack's own transmitters sit on some of these presets; the rest of 470-472 is quiet.
    QVERIFY2(loud >= 1 && free >= 8, qPrintable(QStringLiteral("%1 free, %2 loud").arg(free).arg(loud)));
    QCOMPARE(rig.holder(1)->antenna, OrvikAntenna::phase);

    s.updateFoundChannelWhenSqChanged_dBuV(FreeChannelRule::threshold(5));
    QCOMPARE(s.passCount, 16 - int(std::count_if(s.report->channels.begin(), s.report->channels.end(),
                                                 [](const AnalyzedChannelInfo& c) { return c.strength >= 40.0; })));
  }

  void stoppedAnalysisKeepsWhatItMeasured() {
    SpectrumRig rig;
    QVERIFY(rig.ready());
    FreqSpectrumNotifier& s = rig.spectrum;
    QCoro::waitFor(s.setAnalysisGroup(1));
    QObject::connect(&s, &FreqSpectrumNotifier::changed, &s, [&] {
      if (s.analyzedCount == 5 && s.analysisState == FreeChannelAnalysisState::analysing) s.stopUploadReport();
    });
    QVERIFY(QCoro::waitFor(s.analyzeFreeChannels(rig.holder(1), gBusyAddressProvider())));
    QCOMPARE(s.analysisState, FreeChannelAnalysisState::analyzed);
    QCOMPARE(s.analyzedCount, 5);
    QCOMPARE(s.report->channels.size(), 5);
    QCOMPARE(gBusyAddressProvider().value(), ChannelId());
  }

  void analysisOutlivesItsBusyController() {
    SpectrumRig rig;
    QVERIFY(rig.ready());
    FreqSpectrumNotifier& s = rig.spectrum;
    QCoro::waitFor(s.setAnalysisGroup(1));
    // The screen that started it, and the value it passed, go while it runs.
    auto busy = std::make_unique<Observable<ChannelId>>();
    QObject::connect(&s, &FreqSpectrumNotifier::changed, &s, [&] {
      if (s.analyzedCount == 3) busy.reset();
    });
    QVERIFY(QCoro::waitFor(s.analyzeFreeChannels(rig.holder(1), *busy)));
    QVERIFY(!busy);
    QCOMPARE(s.analysisState, FreeChannelAnalysisState::analyzed);
    QCOMPARE(s.analyzedCount, 16);
  }

  void unreadSquelchFindsNothingFree() {
    SpectrumRig rig;
    QVERIFY(rig.ready());
    FreqSpectrumNotifier& s = rig.spectrum;
    QCoro::waitFor(s.setAnalysisGroup(1));
    rig.holder(1)->sqLevel = -1;
    QVERIFY(QCoro::waitFor(s.analyzeFreeChannels(rig.holder(1), gBusyAddressProvider())));
    QCOMPARE(s.analyzedCount, 16);
    QCOMPARE(s.passCount, 0);
  }

  void uploadGoesToMatchingReceiversInFoundOrder() {
    // The measured rule alone: the 2 MHz band's channels lie closer than any carrier spacing allows.
    const FreeChannelImdCheck measuredOnly(false);
    SpectrumRig rig;
    QVERIFY(rig.ready({1, 2, 3, 4, 5}));
    FreqSpectrumNotifier& s = rig.spectrum;
    QCoro::waitFor(s.setAnalysisGroup(1));
    QVERIFY(QCoro::waitFor(s.analyzeFreeChannels(rig.holder(1), gBusyAddressProvider())));
    QList<AnalyzedChannelInfo> chosen;
    for (const AnalyzedChannelInfo& c : s.report->channels)
      if (c.strength < 19.6 && chosen.size() < 2) chosen << c;
    QCOMPARE(chosen.size(), 2);
    FrameTap tap(rig.server);

    QCoro::waitFor(s.uploadReport(chosen, 3));
    QCOMPARE(s.analysisState, FreeChannelAnalysisState::uploaded);
    QCOMPARE(s.uploadProgress, 1.0);
    QMap<int, int> assigned;  // channel -> address
    for (const AnalyzedChannelInfo& c : s.report->channels)
      if (!c.assignedAddress.isNone()) assigned[c.channel] = c.assignedAddress.address;
    QCOMPARE(assigned, (QMap<int, int>{{chosen[0].channel, 1}, {chosen[1].channel, 2}}));
    // 01 measured and took a channel: the cursor and the read-out show where it is now.
    QCOMPARE(SpectrumGrid::toKHz(s.selectedFrequency), SpectrumGrid::toKHz(chosen[0].frequency));
    QCOMPARE(s.cursorIndex, SpectrumGrid::findIndexWithFrequency(s.spotList, chosen[0].frequency));
    for (int i = 0; i < 2; ++i) {
      const SimChannelState st = *rig.server.channelState(i + 1);
      QCOMPARE(st.settings.group, 1);
      QCOMPARE(st.settings.channel, chosen[i].channel);
      QCOMPARE(st.squelchLevel(), 3);
    }
    // Every receiver is read before anything is written; nothing is written to those that take no channel: 03 is
    // another model, 05 another band, and 04 matches but nothing is left for it.
    for (const char* other : {"#03", "#04", "#05"}) QCOMPARE(tap.count(QLatin1String(other)), 0);
    QVERIFY(tap.count(QStringLiteral("%04")) > 0);
    QCOMPARE(rig.server.channelState(4)->squelchLevel(), 2);
    QVERIFY(s.lastUpload);
    QCOMPARE(s.lastUpload->plan.keeping, onA({3, 4, 5}));
    QCOMPARE(s.lastUpload->keptReason(onA(3)), QStringLiteral("another model (synq7)"));
    QCOMPARE(s.lastUpload->keptReason(onA(4)), QStringLiteral("no channel left for it"));
    QVERIFY(s.lastUpload->keptReason(onA(5)).startsWith(QLatin1String("another band (")));

    // A second upload starts from no assignments; a stop while the first receiver is being set keeps just that one.
    QObject::connect(rig.holder(1), &OrvikChannelNotifier::changed, &s, [&s] {
      if (s.analysisState == FreeChannelAnalysisState::uploading) s.stopUploadReport();
    });
    QCoro::waitFor(s.uploadReport(chosen, 3));
    QCOMPARE(s.analysisState, FreeChannelAnalysisState::uploaded);
    QCOMPARE(s.uploadProgress, 1.0);
    int count = 0;
    for (const AnalyzedChannelInfo& c : s.report->channels) count += c.assignedAddress.isNone() ? 0 : 1;
    QCOMPARE(count, 1);
  }

  // Two receivers of another family stay on air, and their 2T3 falls on a channel that measures free. With the check
  // on that channel never goes out and the rack ends up compatible; switched off, it goes out as measured.
  void uploadRefusesAFreeChannelOnTheRacksProducts_data() {
    QTest::addColumn<bool>("check");
    QTest::newRow("check on") << true;
    QTest::newRow("check off") << false;
  }
  void uploadRefusesAFreeChannelOnTheRacksProducts() {
    QFETCH(bool, check);
    const FreeChannelImdCheck imdCheck(check);
    SimRackConfig config;
    config.rack = *parseSimRack(
        QStringLiteral("01:synq8@470-510,02:synq8@470-510,03:synq8@470-510,04:synq7@470-510,05:synq7@470-510"));
    const int onProductKHz = SimPresetTable(SimFamily::of(SimModel::synq8), config.rack[0].band).steps(1, 4) * 25;
    config.rack[3].userFrequencyKHz = onProductKHz + 700;
    config.rack[4].userFrequencyKHz = onProductKHz + 1400;  // 2 x (f + 700) - (f + 1400) = f
    SimRig rig(config);
    QVERIFY(rig.started() && rig.scan({1, 2, 3, 4, 5}));
    FreqSpectrumNotifier s;
    QCoro::waitFor(s.initWithAddress(1));
    QCoro::waitFor(rig.holder(1)->initForSpectrumHome());
    QCoro::waitFor(s.setAnalysisGroup(1));
    QVERIFY(QCoro::waitFor(s.analyzeFreeChannels(rig.holder(1), gBusyAddressProvider())));
    const double threshold = FreeChannelRule::threshold(rig.holder(1)->sqLevel);
    QList<AnalyzedChannelInfo> chosen;
    for (const AnalyzedChannelInfo& c : s.report->channels)
      if (c.strength < threshold) chosen << c;
    // 01-03 and their transmitters sit on channels 1-3, so channel 4, on the product, is the first one free.
    QStringList levels;
    for (const AnalyzedChannelInfo& c : s.report->channels) levels << QString::number(c.strength, 'f', 1);
    QVERIFY2(chosen.size() >= 4 && chosen.first().channel == 4, qPrintable(levels.join(u' ')));
    QCOMPARE(SpectrumGrid::toKHz(chosen.first().frequency), onProductKHz);

    QCoro::waitFor(s.uploadReport(chosen, 3));
    QCOMPARE(s.analysisState, FreeChannelAnalysisState::uploaded);
    QMap<int, int> taken;  // address -> channel
    for (const AnalyzedChannelInfo& c : s.report->channels)
      if (!c.assignedAddress.isNone()) taken[c.assignedAddress.address] = c.channel;
    for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
      const SimChannelState st = *rig.server.channelState(it.key());
      QCOMPARE(st.settings.group, 1);
      QCOMPARE(st.settings.channel, it.value());
      QCOMPARE(st.squelchLevel(), 3);
    }
    if (!check) {
      QCOMPARE(taken, (QMap<int, int>{{1, 4}, {2, chosen[1].channel}, {3, chosen[2].channel}}));
      return;
    }
    QVERIFY(!taken.isEmpty());
    QVERIFY(!taken.values().contains(4));
    // Everything on air afterwards, as the receivers are tuned, passes the check.
    QList<Carrier> air;
    for (int a = 1; a <= 5; ++a) air << Carrier{rig.server.channelState(a)->settings.steps * 25, false};
    const QList<Conflict> conflicts = CompatibilityEngine().conflicts(air);
    QVERIFY2(conflicts.isEmpty(), qPrintable(QStringLiteral("%1 conflicts, first %2 on %3 kHz")
                                                 .arg(conflicts.size())
                                                 .arg(conflicts.isEmpty() ? QString() : imdKindName(conflicts[0].kind))
                                                 .arg(conflicts.isEmpty() ? 0 : air[conflicts[0].victim].kHz)));
  }

  // A sweep, an analysis and an RF monitor run each give the receiver back on the preset or the frequency of its
  // own it had before, whether they end by themselves or are stopped.
  void measuringRunsPutTheReceiverBack_data() {
    QTest::addColumn<QString>("run");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("ownFrequency");
    for (const char* run : {"sweep", "analysis", "rf monitor"})
      for (bool stopped : {false, true})
        for (bool own : {false, true})
          QTest::newRow(qPrintable(QStringLiteral("%1%2, %3").arg(QLatin1String(run),
                                                                  stopped ? QStringLiteral(" stopped") : QString(),
                                                                  own ? QStringLiteral("own frequency") : QStringLiteral("preset"))))
              << QString::fromLatin1(run) << stopped << own;
  }
  void measuringRunsPutTheReceiverBack() {
    QFETCH(QString, run);
    QFETCH(bool, stopped);
    QFETCH(bool, ownFrequency);
    SimRackConfig config;
    config.rack = *parseSimRack(QStringLiteral("01:synq8@470-472"));
    config.rack[0].group = 1;
    config.rack[0].channel = 5;
    if (ownFrequency) config.rack[0].userFrequencyKHz = 471375;
    SimRig rig(config);
    QVERIFY(rig.started() && rig.scan({1}));
    OrvikChannelNotifier* holder = rig.holder(1);
    QCoro::waitFor(holder->initForSpectrumHome());
    const SimChannelSettings before = rig.server.channelState(1)->settings;
    QCOMPARE(before.userDefined, ownFrequency);
    FrameTap tap(rig.server);

    if (run == QLatin1String("rf monitor")) {
      FreqMonitorNotifier m;
      QCoro::waitFor(m.initWithAddress(1));
      // Something moves the receiver during the run; the run's end puts it back.
      QObject::connect(&m, &FreqMonitorNotifier::changed, &m, [&m, holder, stopped] {
        if (m.spotsA().size() == 2) holder->setFrequency(470.5);
        if (m.spotsA().size() == (stopped ? 4 : 6)) m.stopSpectrum();
      });
      QCoro::waitFor(m.runRfMonitor());
      QCOMPARE(m.chartState, SpectrumChartState::finish);
    } else if (run == QLatin1String("sweep")) {
      FreqSpectrumNotifier s;
      QCoro::waitFor(s.initWithAddress(1));
      QObject::connect(&s, &FreqSpectrumNotifier::changed, &s, [&s, holder, stopped] {
        if (stopped && s.chartState == SpectrumChartState::running && s.selectedFrequency >= 471.0) s.stopSpectrum(holder);
      });
      QCoro::waitFor(s.runSpectrum(holder, false, 100));
      QCOMPARE(s.chartState, SpectrumChartState::finish);
      QCOMPARE(SpectrumGrid::toKHz(s.selectedFrequency), before.steps * 25);  // the read-out shows where it is
    } else {
      FreqSpectrumNotifier s;
      QCoro::waitFor(s.initWithAddress(1));
      QCoro::waitFor(s.setAnalysisGroup(2));  // not the group it is on
      QObject::connect(&s, &FreqSpectrumNotifier::changed, &s, [&s, stopped] {
        if (stopped && s.analyzedCount == 3 && s.analysisState == FreeChannelAnalysisState::analysing)
          s.stopUploadReport();
      });
      QVERIFY(QCoro::waitFor(s.analyzeFreeChannels(holder, gBusyAddressProvider())));
      QCOMPARE(s.analyzedCount, stopped ? 3 : s.analysisChannelCount);
    }
    QVERIFY(tap.count(QStringLiteral("#01")) > 0);  // it was moved
    const SimChannelSettings after = rig.server.channelState(1)->settings;
    QCOMPARE(after.userDefined, before.userDefined);
    QCOMPARE(after.steps, before.steps);
    if (!ownFrequency) QCOMPARE((QList<int>{after.group, after.channel}), (QList<int>{1, 5}));
    QCOMPARE(SpectrumGrid::toKHz(holder->frequency), before.steps * 25);
  }

  // Eight receivers of one family and a group whose channels are one spacing apart, so third-order products of two
  // channels land on others. Switched off, the screen lets every receiver take a channel; on, it hands out the
  // largest set a brute force finds, the receivers left over keep their tuning, no two receivers share a frequency,
  // and nothing handed out takes part in a conflict of the rack afterwards.
  void denseRackUploadHandsOutTheLargestCompatibleSet_data() {
    QTest::addColumn<bool>("check");
    QTest::newRow("screen on") << true;
    QTest::newRow("screen off") << false;
  }
  void denseRackUploadHandsOutTheLargestCompatibleSet() {
    QFETCH(bool, check);
    const FreeChannelImdCheck imdCheck(check);
    SimRackConfig config;
    config.rack = *parseSimRack(QStringLiteral("01:synq8,02:synq8,03:synq8,04:synq8,05:synq8,06:synq8,07:synq8,08:synq8"));
    config.evenPresets = true;
    SimRig rig(config);
    const QList<int> all{1, 2, 3, 4, 5, 6, 7, 8};
    QVERIFY(rig.started() && rig.scan(all));
    FreqSpectrumNotifier s;
    QCoro::waitFor(s.initWithAddress(1));
    QCoro::waitFor(rig.holder(1)->initForSpectrumHome());
    QCoro::waitFor(s.setAnalysisGroup(2));
    QCOMPARE(s.analysisChannelCount, 13);
    QVERIFY(QCoro::waitFor(s.analyzeFreeChannels(rig.holder(1), gBusyAddressProvider())));
    const double threshold = FreeChannelRule::threshold(rig.holder(1)->sqLevel);
    QList<AnalyzedChannelInfo> chosen;
    for (const AnalyzedChannelInfo& c : s.report->channels)
      if (c.strength < threshold) chosen << c;
    QVERIFY2(chosen.size() >= 10, qPrintable(QString::number(chosen.size())));
    QMap<int, SimChannelSettings> before;
    for (int a : all) before[a] = rig.server.channelState(a)->settings;

    QCoro::waitFor(s.uploadReport(chosen, 3));
    QCOMPARE(s.analysisState, FreeChannelAnalysisState::uploaded);
    QVERIFY(s.lastUpload && s.lastUpload->planned);
    QMap<int, int> taken;  // address -> channel
    for (const AnalyzedChannelInfo& c : s.report->channels)
      if (!c.assignedAddress.isNone()) taken[c.assignedAddress.address] = c.channel;
    // Each receiver took a channel of the group, or nothing was written to it.
    QSet<int> steps;
    for (int a : all) {
      const SimChannelSettings now = rig.server.channelState(a)->settings;
      if (taken.contains(a)) {
        QCOMPARE((QList<int>{now.group, now.channel, int(now.userDefined)}), (QList<int>{2, taken[a], 0}));
      } else {
        QVERIFY2(now == before[a], qPrintable(QStringLiteral("%1 moved").arg(a)));
        // Same model and band as the others: the only reason to keep one is that the set ran out.
        QCOMPARE(s.lastUpload->keptReason(onA(a)), QStringLiteral("no channel left for it"));
      }
      steps.insert(now.steps);
    }
    QCOMPARE(steps.size(), all.size());  // no two on one frequency
    if (!check) {
      QCOMPARE(taken.size(), 8);
      QCOMPARE(taken.keys(), all);
      return;
    }

    // Brute force: every subset of the free channels; with n handed out the first n receivers (found order) move
    // and the others stay where they were.
    const CompatibilityEngine engine;
    auto involvesNew = [&engine](const QList<Carrier>& air, qsizetype fixedCount) {
      for (const Conflict& c : engine.conflicts(air)) {
        bool involves = c.victim >= fixedCount;
        for (int k = 0; k < c.sourceCount; ++k) involves = involves || c.sources[k] >= fixedCount;
        if (involves) return true;
      }
      return false;
    };
    const int n = int(chosen.size());
    int largest = 0;
    for (int mask = 1; mask < (1 << n); ++mask) {
      const int size = std::popcount(unsigned(mask));
      if (size > all.size() || size <= largest) continue;
      QList<Carrier> air;
      for (qsizetype r = size; r < all.size(); ++r) air << Carrier{before[all[r]].steps * 25, true};
      const qsizetype fixedCount = air.size();
      for (int i = 0; i < n; ++i)
        if (mask & (1 << i)) air << Carrier{SpectrumGrid::toKHz(chosen[i].frequency), false};
      if (!involvesNew(air, fixedCount)) largest = size;
    }
    QVERIFY2(largest >= 1 && largest < 8, qPrintable(QString::number(largest)));
    QCOMPARE(int(taken.size()), largest);
    // The first `largest` receivers in found order took them.
    QCOMPARE(taken.keys(), all.mid(0, largest));
    // The rack as it is now: nothing handed out takes part in a conflict.
    QList<Carrier> air;
    for (int a : all)
      if (!taken.contains(a)) air << Carrier{rig.server.channelState(a)->settings.steps * 25, true};
    const qsizetype fixedCount = air.size();
    for (int a : taken.keys()) air << Carrier{rig.server.channelState(a)->settings.steps * 25, false};
    QVERIFY(!involvesNew(air, fixedCount));
    // Every free channel left out says why, in words.
    for (const AnalyzedChannelInfo& c : chosen)
      QCOMPARE(s.lastUpload->reasonForChannel(c.channel).isEmpty(), taken.values().contains(c.channel));
  }

  void uploadOfNothingStillEnds() {
    SpectrumRig rig;
    QVERIFY(rig.ready({1, 2}));
    FreqSpectrumNotifier& s = rig.spectrum;
    QCoro::waitFor(s.uploadReport({}, 2));  // no report: nothing changes
    QCOMPARE(s.analysisState, FreeChannelAnalysisState::none);
    s.report = AnalysisReport::newReport(1, 1, 16, *OrvikWirelessSystem::instance().getChannel(1));
    QCoro::waitFor(s.uploadReport({}, 2));
    QCOMPARE(s.analysisState, FreeChannelAnalysisState::uploaded);
  }

  void rfMonitorPrunesToThirtyToSixtySeconds() {
    SimRig rig(QStringLiteral("05:synq7"));
    QVERIFY(rig.started() && rig.scan({5}));
    // Each look at the clock moves it on 1.5 s, so 45 s pass in a few real seconds.
    double now = 1'700'000'000.0;
    const auto previous = FreqMonitorNotifier::setClock([&now] { return now += 1.5; });
    FreqMonitorNotifier rf;
    QCoro::waitFor(rf.initWithAddress(5));
    LogTap log;
    QList<double> spans;
    QObject::connect(&rf, &FreqMonitorNotifier::changed, &rf, [&] {
      if (rf.spotsA().isEmpty()) return;
      spans << rf.spotsA().last().x() - rf.spotsA().first().x();
      if (rf.lastTime - rf.startTime >= 45) rf.stopSpectrum();
    });
    QCoro::waitFor(rf.runRfMonitor());
    FreqMonitorNotifier::setClock(previous);
    for (double span : spans) QVERIFY2(span < 60, qPrintable(QString::number(span)));
    QVERIFY2(spans.last() >= 30 && spans.last() < 60, qPrintable(QString::number(spans.last())));
    QCOMPARE(rf.spotsA().size(), rf.spotsB().size());
    QCOMPARE(rf.chartState, SpectrumChartState::finish);
    SKIP_LOG_TEXT_CHECKS();
    QCOMPARE(log.count(QStringLiteral(" 5) runSpectrum remove old spots.")), 1);
  }

  void rfMonitorKeepsOneOrTwoLines() {
    SimRig rig(QStringLiteral("01:synq8,05:synq7"));
    QVERIFY(rig.started() && rig.scan({1, 5}));
    FreqMonitorNotifier one, two;
    QCoro::waitFor(one.initWithAddress(1));
    QCoro::waitFor(two.initWithAddress(5));
    QVERIFY(!one.showsTwoAntennas);
    QVERIFY(two.showsTwoAntennas);
    QTimer::singleShot(700, &one, [&] {
      one.stopSpectrum();
      two.stopSpectrum();
    });
    auto a = one.runRfMonitor();
    auto b = two.runRfMonitor();
    QCoro::waitFor(std::move(a));
    QCoro::waitFor(std::move(b));
    QCOMPARE(one.chartState, SpectrumChartState::finish);
    QVERIFY2(one.spotsA().size() >= 3, qPrintable(QString::number(one.spotsA().size())));
    QCOMPARE(one.spotsB().size(), 0);
    QVERIFY(two.spotsA().size() >= 3);
    QCOMPARE(two.spotsA().size(), two.spotsB().size());
    QCOMPARE(one.cursorIndex, one.spotsA().size() - 1);
    for (const QPointF& p : one.spotsA()) QVERIFY(p.x() >= one.startTime && p.x() <= one.lastTime && p.y() >= 0);

    QCoro::waitFor(one.selectSpotOnChart(0));
    QCOMPARE(one.cursorTime, one.spotsA().first().x());
    QCoro::waitFor(one.selectSpotOnChart(-1));
    QCoro::waitFor(one.selectSpotOnChart(int(one.spotsA().size())));
    QCOMPARE(one.cursorIndex, 0);
    one.clearSpectrum();
    QCOMPARE(one.spotsA().size(), 0);
    QCOMPARE(one.chartState, SpectrumChartState::none);
  }
};

QTEST_GUILESS_MAIN(TstFreqSpectrumNotifier)
#include "tst_freq_spectrum_notifier.moc"
