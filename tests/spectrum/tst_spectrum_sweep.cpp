// The sweep on a scripted link: which frequencies it writes, in which order, where it starts and ends.

#include "../providers/provider_test_support.h"

#include "providers/orvik_channel_notifier.h"

#include <QElapsedTimer>

#include <memory>

namespace {
// A channel with a known band on a link that answers every frequency write with a synq8 level reply whose raw RF
// depends on the frequency, except for the frequencies in `silent`.
struct SweepRig {
  explicit SweepRig(double start = 470.0, double end = 470.25) {
    link = std::make_unique<FakeLink>();
    channel = std::make_unique<OrvikChannel>(QStringLiteral("01"), link.get());
    channel->model = OrvikModel::synq8;
    channel->rfLowA = 40;
    channel->rfHighA = 200;
    channel->startFrequency = start;
    channel->endFrequency = end;
    holder = std::make_unique<OrvikChannelNotifier>(channel.get());
    holder->address = QStringLiteral("01");
    link->respond = [this](const QString& frame) -> std::optional<QString> {
      if (!frame.startsWith(QLatin1String("#01E"))) return std::nullopt;
      const int kHz = frame.mid(4).toInt(nullptr, 16) * 25;
      if (silent.contains(kHz)) return std::nullopt;
      const int raw = 40 + (kHz / 25) % 100;
      return QStringLiteral("$0105%1%2").arg(raw, 2, 16, QChar(u'0')).arg(QStringLiteral("1205")).toUpper();
    };
  }
  ~SweepRig() {
    holder.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Frequencies written, in kHz, in order.
  QList<int> written() const {
    QList<int> out;
    for (const QString& f : link->written)
      if (f.startsWith(QLatin1String("#01E"))) out << f.mid(4).toInt(nullptr, 16) * 25;
    return out;
  }

  QList<int> silent;
  QList<FrequencyStrength> points;
  std::unique_ptr<FakeLink> link;
  std::unique_ptr<OrvikChannel> channel;
  std::unique_ptr<OrvikChannelNotifier> holder;
};
}  // namespace

class TstSpectrumSweep : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void singleRunWrites_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("start");  // 0: none
    QTest::addColumn<QList<int>>("frequencies");
    // The first write of a pass settles the receiver on its start; the pass then measures it again.
    QTest::newRow("25 kHz lands on the top edge")
        << 25 << 0.0
        << QList<int>{470000, 470000, 470025, 470050, 470075, 470100, 470125, 470150, 470175, 470200, 470225, 470250};
    QTest::newRow("100 kHz adds the top edge") << 100 << 0.0 << QList<int>{470000, 470000, 470100, 470200, 470250};
    QTest::newRow("125 kHz ends on it") << 125 << 0.0 << QList<int>{470000, 470000, 470125, 470250};
    QTest::newRow("resumes where it stopped") << 100 << 470.1 << QList<int>{470100, 470100, 470200, 470250};
    QTest::newRow("a start beyond the band is the top") << 50 << 480.0 << QList<int>{470250, 470250};
  }
  void singleRunWrites() {
    QFETCH(int, step);
    QFETCH(double, start);
    QFETCH(QList<int>, frequencies);
    SweepRig rig;
    const std::optional<double> from = start > 0 ? std::optional<double>(start) : std::nullopt;
    const bool ok = QCoro::waitFor(
        rig.holder->startScanSpectrum(false, step, from, [&rig](FrequencyStrength p) { rig.points << p; }));
    QVERIFY(ok);
    QCOMPARE(rig.written(), frequencies);
    QCOMPARE(rig.points.size(), frequencies.size());
    QCOMPARE(rig.points.last().frequency, frequencies.last() / 1000.0);
    // synq8: raw 40 is 6 dBuV, and 160 counts span 34 dB.
    const double raw = 40 + (frequencies.last() / 25) % 100;
    QCOMPARE(rig.points.last().strength, (raw - 40) / 160.0 * 34 + 6);
    QVERIFY(!rig.holder->isScanningSpectrum);
    QCOMPARE(rig.holder->frequency, frequencies.last() / 1000.0);
    QVERIFY(rig.holder->isUserDefinedFrequency);
  }

  void failedStepEmitsNothingAndTheRunGoesOn() {
    SweepRig rig;
    rig.silent = {470100};
    QVERIFY(QCoro::waitFor(
        rig.holder->startScanSpectrum(false, 100, std::nullopt, [&rig](FrequencyStrength p) { rig.points << p; })));
    QCOMPARE(rig.written(), (QList<int>{470000, 470000, 470100, 470200, 470250}));
    QList<double> got;
    for (const FrequencyStrength& p : rig.points) got << p.frequency;
    QCOMPARE(got, (QList<double>{470.0, 470.0, 470.2, 470.25}));
  }

  // The line refuses frequencies outside what a receiver can be tuned to; those steps are skipped, the rest of the
  // band is swept to its end.
  void refusedStepsAreSkipped_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<QList<int>>("frequencies");
    QTest::newRow("below the writable range") << 469.9 << 470.1 << QList<int>{470000, 470025, 470050, 470075, 470100};
    QTest::newRow("above it") << 951.9 << 952.1 << QList<int>{951900, 951900, 951925, 951950, 951975, 952000};
  }
  void refusedStepsAreSkipped() {
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(QList<int>, frequencies);
    SweepRig rig(start, end);
    QVERIFY(QCoro::waitFor(
        rig.holder->startScanSpectrum(false, 25, std::nullopt, [&rig](FrequencyStrength p) { rig.points << p; })));
    QCOMPARE(rig.written(), frequencies);
    QCOMPARE(rig.points.size(), frequencies.size());
    QVERIFY(!rig.holder->sweepSilentFrom);
  }

  // A continuous sweep of a band the line refuses wholly has nothing to repeat: it ends instead of spinning, and
  // fails, as nothing was measured.
  void continuousSweepOfARefusedBandEnds() {
    SweepRig rig(400.0, 402.0);
    QVERIFY(!QCoro::waitFor(rig.holder->startScanSpectrum(true, 25, std::nullopt, {})));
    QVERIFY(rig.written().isEmpty());
    QVERIFY(!rig.holder->isScanningSpectrum);
  }

  // A receiver that answers no step for a second ends the sweep, single or continuous, and the holder says where
  // it fell silent; a step that misses now and then does not.
  void silentReceiverEndsTheSweep_data() {
    QTest::addColumn<bool>("continuous");
    QTest::newRow("single") << false;
    QTest::newRow("continuous") << true;
  }
  void silentReceiverEndsTheSweep() {
    QFETCH(bool, continuous);
    SweepRig rig(470.0, 474.0);
    for (int kHz = 470500; kHz <= 474000; kHz += 25) rig.silent << kHz;
    rig.silent << 470100;  // a lone miss before
    QElapsedTimer clock;
    clock.start();
    QVERIFY(QCoro::waitFor(
        rig.holder->startScanSpectrum(continuous, 25, std::nullopt, [&rig](FrequencyStrength p) { rig.points << p; })));
    QCOMPARE(rig.holder->sweepSilentFrom, std::optional<double>(470.5));
    QCOMPARE(rig.points.last().frequency, 470.475);
    // A second of 80 ms time-outs, not the 140 silent steps to the band's end.
    const QList<int> written = rig.written();
    const qsizetype afterSilence = written.size() - written.indexOf(470500);
    QVERIFY2(afterSilence >= 5 && afterSilence <= 20, qPrintable(QString::number(afterSilence)));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));

    // The next run starts without the old silence.
    rig.silent.clear();
    QVERIFY(QCoro::waitFor(rig.holder->startScanSpectrum(false, 125, std::nullopt, {})));
    QVERIFY(!rig.holder->sweepSilentFrom);
  }

  void continuousPassesRestartAtTheBottomUntilStopped() {
    SweepRig rig;
    int seen = 0;
    OrvikChannelNotifier& sweep = *rig.holder;
    const bool ok = QCoro::waitFor(sweep.startScanSpectrum(true, 100, std::nullopt, [&](FrequencyStrength) {
      if (++seen == 9) sweep.stopScanSpectrum();
    }));
    QVERIFY(ok);
    // Two passes: each starts with the settling write; a stopped run does not add the top edge.
    QCOMPARE(rig.written(), (QList<int>{470000, 470000, 470100, 470200, 470000, 470000, 470100, 470200, 470000}));
  }

  void stopEndsAfterTheCurrentStep() {
    SweepRig rig(470.0, 472.0);
    OrvikChannelNotifier& sweep = *rig.holder;
    const bool ok = QCoro::waitFor(sweep.startScanSpectrum(false, 25, std::nullopt, [&](FrequencyStrength p) {
      if (p.frequency >= 470.5) sweep.stopScanSpectrum();
    }));
    QVERIFY(ok);
    QCOMPARE(rig.written().last(), 470500);
  }

  void goneChannelRunsNothing() {
    SweepRig rig;
    rig.channel.reset();
    QVERIFY(!QCoro::waitFor(rig.holder->startScanSpectrum(false, 25, std::nullopt, {})));
    QVERIFY(!rig.holder->isScanningSpectrum);
  }

  void disposeEndsTheSweepAndClosesTheStream() {
    SweepRig rig(470.0, 472.0);
    OrvikChannelNotifier& holder = *rig.holder;
    const bool ok = QCoro::waitFor(holder.startScanSpectrum(false, 25, std::nullopt, [&](FrequencyStrength p) {
      rig.points << p;
      if (p.frequency >= 470.1) holder.dispose();
    }));
    QVERIFY(ok);
    QVERIFY(!holder.isScanningSpectrum);
    // The step under way when the holder went was the last one, and nobody heard of anything after it.
    QCOMPARE(rig.written().last(), 470100);
    QCOMPARE(rig.points.last().frequency, 470.1);
    QVERIFY(!QCoro::waitFor(holder.startScanSpectrum(false, 25, std::nullopt, [&](FrequencyStrength p) {
      rig.points << p;
    })));
    QCOMPARE(rig.points.last().frequency, 470.1);
  }

  void handlerIsReleasedShortlyAfterTheSweep() {
    SweepRig rig;
    OrvikChannelNotifier& holder = *rig.holder;
    int first = 0, second = 0;
    QVERIFY(QCoro::waitFor(holder.startScanSpectrum(false, 125, std::nullopt, [&](FrequencyStrength) { ++first; })));
    // A restart within the release delay hands the points to the new caller only.
    QVERIFY(QCoro::waitFor(holder.startScanSpectrum(false, 125, std::nullopt, [&](FrequencyStrength) { ++second; })));
    QCOMPARE(first, 4);
    QCOMPARE(second, 4);
    QTest::qWait(OrvikChannelNotifier::kReleaseDelayMs * 3);
    Q_EMIT holder.strengthStream({470.0, 10.0});
    QCOMPARE(second, 4);
  }
};

QTEST_GUILESS_MAIN(TstSpectrumSweep)
#include "tst_spectrum_sweep.moc"
