#pragma once

// The spectrum tab's state of one measuring channel: the swept spectrum on a 25 kHz grid, the cursor, the peaks,
// and the free-channel analysis of one group with its upload to the other receivers.
//
//   FreqSpectrumNotifier& spectrum = OrvikProviders::instance().getSpectrumProvider(5).read();
//   co_await spectrum.initWithAddress(5);
//   co_await spectrum.runSpectrum(channelHolder, false, 25);        // resumes where the last run stopped
//   spectrum.goTopPeak();                                           // tunes the receiver there
//   co_await spectrum.setAnalysisGroup(1);
//   co_await spectrum.analyzeFreeChannels(channelHolder, gBusyAddressProvider());
//   co_await spectrum.uploadReport(freeEntries, channelHolder->sqLevel);

#include "providers/free_channel_analysis.h"
#include "providers/free_channel_upload_plan.h"
#include "providers/spectrum_grid.h"
#include "utils/channel_id.h"
#include "utils/observable.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

enum class SpectrumChartState { none, running, finish };

class OrvikChannel;
class OrvikChannelNotifier;

class FreqSpectrumNotifier : public QObject {
  Q_OBJECT
 public:
  explicit FreqSpectrumNotifier(QObject* parent = nullptr);
  // The registry makes one per channel; its line is known from the start, its address from initWithAddress.
  explicit FreqSpectrumNotifier(ChannelId id, QObject* parent = nullptr) : FreqSpectrumNotifier(parent) { line = id.line; }

  int address = 0;
  int line = 0;  // the line of the address (0 is "A")
  ChannelId channelId() const { return ChannelId(line, address); }
  double startFrequency = 0, endFrequency = 0;  // MHz
  int cursorIndex = -1;                         // -1: the cursor stands on a frequency without a spot
  int peakCursor = -1;
  double selectedFrequency = 0;
  double selectedLevel = SpectrumGrid::kUnmeasured;
  QList<SpectrumSpot> spotList;
  int elapsedSeconds = 0;
  QList<int> peakIndexList;  // by ascending level: the highest last
  SpectrumChartState chartState = SpectrumChartState::none;
  int analysisGroup = 0;
  int maxGroup = 0;
  int analysisChannelCount = 0;
  int analyzedCount = 0;
  int passCount = 0;
  FreeChannelAnalysisState analysisState = FreeChannelAnalysisState::none;
  std::optional<AnalysisReport> report;
  double uploadProgress = 0;
  // The last upload of this report: what it handed out, why the rest was not, which receivers kept their tuning.
  std::optional<FreeChannelUploadOutcome> lastUpload;

  // A sweep or an analysis has the receiver: the cursor, the peaks and the arrows do not tune it meanwhile.
  bool isMeasuring() const {
    return chartState == SpectrumChartState::running || analysisState == FreeChannelAnalysisState::analysing;
  }
  // Where the measuring receiver fell silent during the last run (MHz), which ended it; none when it answered.
  std::optional<double> silentFrom;

  QCoro::Task<> initWithAddress(int address);

  // ---- sweep ----
  QCoro::Task<> runSpectrum(QPointer<OrvikChannelNotifier> channelNotifier, bool continuous, int stepKHz);
  void stopSpectrum(OrvikChannelNotifier* channelNotifier);
  void clearSpectrum();
  // "05 stopped answering at 493.625 MHz" when the receiver fell silent in the last run; else empty.
  QString silenceText() const;
  // What the spectrum lacks: the silence above and the stretches of the band without a level ("not measured:
  // 493.625–542.000 MHz"), a line each; empty when the whole band has levels.
  QString sweepGapNote() const;

  // ---- cursor; each tunes the receiver ----
  QCoro::Task<> selectSpotOnChart(int index);
  QCoro::Task<> selectFrequency(double frequency);
  QCoro::Task<> trySelectFrequency(double frequency);
  QCoro::Task<> goRightFrequency(int stepKHz);
  QCoro::Task<> goLeftFrequency(int stepKHz);
  QCoro::Task<> goTopPeak();
  QCoro::Task<> goNextPeak();

  // ---- free-channel analysis and upload ----
  QCoro::Task<> setAnalysisGroup(int group);
  void clearAnalysisReport();
  // `busyController` holds our address while the analysis runs; only a guarded pointer to it is kept.
  QCoro::Task<bool> analyzeFreeChannels(QPointer<OrvikChannelNotifier> channelNotifier,
                                        QPointer<Observable<ChannelId>> busyController);
  QCoro::Task<bool> analyzeFreeChannels(QPointer<OrvikChannelNotifier> channelNotifier,
                                        Observable<ChannelId>& busyController) {
    return analyzeFreeChannels(std::move(channelNotifier), QPointer<Observable<ChannelId>>(&busyController));
  }
  void updateFoundChannelWhenSqChanged_dBuV(double threshold);
  // Hands `chosenChannels` (report entries, in the order given) to the compatible receivers in found order, one
  // each, with the common squelch level. Every receiver is examined first (nothing is written then, and reading
  // a group's size puts a receiver back at once); the hand-out is then chosen as a whole: with the intermodulation
  // check of the coordination profile on, the largest set compatible with itself and with what stays on air.
  // Receivers that take no channel are left as they were. `lastUpload` tells what was done and why.
  QCoro::Task<> uploadReport(QList<AnalyzedChannelInfo> chosenChannels, int sqLevel);
  // Ends a running analysis or upload before its next step.
  void stopUploadReport();

 Q_SIGNALS:
  void changed();
  // A continuous run measured the band once more: the spots as that pass left them (the waterfall's next line).
  void sweepPassFinished(const QList<SpectrumSpot>& spots);

 private:
  void _changeChartState(SpectrumChartState state);
  int _updateFrequencyStrength(int stepKHz, double frequency, double level);
  void _updatePeakIndexMap();
  QCoro::Task<bool> _setFrequecyToChannel(double frequency);
  QCoro::Task<> _selectPeak();
  QCoro::Task<> _updateChannelsWithCurrentAddress();
  // Waits a moment and tunes the channel again before a measurement; false when that failed or the channel went.
  QCoro::Task<bool> _retune(QPointer<OrvikChannelNotifier> holder, int group, int channel);
  QCoro::Task<double> _analyzeForModel7(QPointer<OrvikChannelNotifier> holder, int group, int channel);
  QCoro::Task<double> _analyzeForModel8(QPointer<OrvikChannelNotifier> holder, int group, int channel);
  // Sends the common squelch and the channel to `ch` while the upload runs, and records it in the report (also
  // when nothing could be sent). False when this holder went meanwhile.
  QCoro::Task<bool> _assignChannel(QPointer<OrvikChannel> ch, int group, int channel, int sqLevel);
  QPointer<OrvikChannelNotifier> _holderOf(ChannelId id) const;
  QString _tag() const;
  // After a run has given the receiver back: the cursor shows where it is now.
  void _cursorToReceiver(const OrvikChannelNotifier& holder);

  QElapsedTimer _runClock;
  bool _stopBeforeSweep = false;  // a stop came while the run was still reading the receiver's tuning
  double _resumeFrequency = 0;    // where the next run starts: the last point measured or the cursor's tuning
  double _measuredFrequency = 0;  // what the receiver reported for the channel the analysis tuned to last
};
