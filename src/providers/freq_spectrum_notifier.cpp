/*
 * Sweeps a receiver across its band into a grid of levels, moves a cursor over that grid, measures
 * which channels of a group are free and hands chosen ones out to other receivers. The long jobs
 * are coroutines on one object: they share spotList, report, chartState and analysisState, report
 * progress through changed(), and are stopped by a state or flag they look at between awaits. Call
 * initWithAddress first, because the grid and the channel lookups depend on the address; an upload
 * needs the report an analysis left behind. Sweep and analysis both read the receiver's tuning
 * before moving it and restore it afterwards.
 */
#include "providers/freq_spectrum_notifier.h"

#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_helper.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/free_channel_upload_plan.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "providers/receiver_tuning.h"
#include "show_log/show_log.h"
#include "utils/vy_log.h"
#include "utils/vy_shared_preferences.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <memory>
#include <utility>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {
// Three decimals of a MHz value show whole kHz, so 518.2 is written as 518.200.
QString mhz(double f) { return QString::number(f, 'f', 3); }

// Gives the busy address back however the analysis ends, unless somebody else took it meanwhile (or it is gone).
class BusyHold {
 public:
  // A null busy pointer is accepted, and the hold then does nothing. The pointer is also checked
  // again on release, since the observable may be deleted while the analysis is suspended.
  BusyHold(QPointer<Observable<ChannelId>> busy, ChannelId id) : _busy(std::move(busy)), _id(id) {
    if (_busy) _busy->set(id);
  }
  ~BusyHold() { release(); }
  // Comparing the value with the own id keeps this from clearing a claim another channel has set
  // in the meantime. The analysis calls it early on its normal way out, and the destructor covers
  // the early returns.
  void release() {
    if (_busy && _busy->value() == _id) _busy->set(ChannelId());
  }
  // A copy would release the address when it went out of scope, while the original still counted
  // on holding it.
  BusyHold(const BusyHold&) = delete;
  BusyHold& operator=(const BusyHold&) = delete;

 private:
  QPointer<Observable<ChannelId>> _busy;
  ChannelId _id;
};
}  // namespace

FreqSpectrumNotifier::FreqSpectrumNotifier(QObject* parent) : QObject(parent) {}

// The address is held as a number and logged as one ("5", not "05").
QString FreqSpectrumNotifier::_tag() const { return QString::number(address); }

// Assigns before emitting, so a slot that reads chartState during changed() finds the new value.
void FreqSpectrumNotifier::_changeChartState(SpectrumChartState state) {
  chartState = state;
  Q_EMIT changed();
}

// Loads the band limits of the new address and rebuilds an empty grid from them. Asking for the
// address already held returns at once, without a signal.
QCoro::Task<> FreqSpectrumNotifier::initWithAddress(int newAddress) {
  // The notifier can be deleted while a coroutine is suspended. The QPointer lives in the
  // coroutine frame and turns null then, so after an await it has to be checked before any member
  // is touched; the other coroutines here do the same.
  const QPointer<FreqSpectrumNotifier> self(this);
  if (newAddress == address) co_return;
  address = newAddress;
  // Cursor and peaks index the old grid.
  cursorIndex = -1;
  peakCursor = -1;
  peakIndexList.clear();
  if (QPointer<OrvikChannel> ch = OrvikWirelessSystem::instance().getChannel(channelId())) {
    co_await ch->guaranteedGetFrequencyRange();
    // A second call may have changed the address during the await. The older call then gives up,
    // so that it doesn't put its own band over the newer one.
    if (!self || address != newAddress) co_return;
    if (ch) {
      startFrequency = ch->startFrequency;
      endFrequency = ch->endFrequency;
      maxGroup = ch->maxGroup;
    }
  }
  // With no channel for the address, the limits held before are used for the grid.
  spotList = SpectrumGrid::createSpotList(startFrequency, endFrequency);
  co_await QCoro::sleepFor(100ms);
  if (self) Q_EMIT changed();
}

// ---- sweep ----

QCoro::Task<> FreqSpectrumNotifier::runSpectrum(QPointer<OrvikChannelNotifier> holder, bool continuous, int stepKHz) {
  // The order here is tuning read, sweep, tuning restored, run recorded, peaks found, state set to
  // finish. Points arrive through onPoint while the coroutine waits for startScanSpectrum.
  const QPointer<FreqSpectrumNotifier> self(this);
  if (!holder || !OrvikProviders::instance().getChannelProvider(channelId())) {
    logger().warning(_tag() + QStringLiteral(" runSpectrum - no channel entry"));
    co_return;
  }
  logger().info(_tag() + QStringLiteral(" runSpectrum step = ") + QString::number(stepKHz) + QStringLiteral(" kHz ") +
                (continuous ? QStringLiteral("Continuous") : QString()));
  elapsedSeconds = 0;
  silentFrom.reset();
  // Has to be cleared before the state becomes running, because stopSpectrum sets it from that
  // moment on; clearing it later could lose a stop.
  _stopBeforeSweep = false;
  _changeChartState(SpectrumChartState::running);
  _runClock.start();
  // Lives until the coroutine ends, so it covers the way back to the old tuning and the early
  // returns as well as the sweep itself.
  const OrvikChannelNotifier::MeasuringHold measuring(holder);
  // Where the receiver is before the sweep moves it; it goes back there when the sweep ends.
  const std::optional<ReceiverTuning> before = co_await ReceiverTuning::read(holder);
  if (!self) co_return;
  // A stop pressed while the tuning was read comes before the sweep has a flag to clear: honour it here.
  if (!holder || _stopBeforeSweep) {
    // The sweep has not begun at this point, so there is no tuning to restore and no run to
    // record.
    _changeChartState(SpectrumChartState::finish);
    co_return;
  }

  std::optional<double> start;
  // Picks up at the last measured or selected frequency. Zero means there is none, and a value at
  // or above the maximum leaves no room to sweep: with a maximum of 608, a resume at 607.9 is
  // passed on, while 608 leaves start empty.
  if (_resumeFrequency > 0 && _resumeFrequency < holder->maxFrequency) start = _resumeFrequency;

  // The range this run measured, for its line in the show log.
  auto measured = std::make_shared<std::pair<double, double>>(0, 0);
  // A continuous run starts each pass again at the band's bottom: the first point lower than the one before ends a
  // pass, and the pass is handed on whole before that point overwrites it.
  auto previous = std::make_shared<double>(-1);
  // Since previous begins at -1, the first point can't end a pass. If a continuous run delivers
  // 607.975 and then 470.000, the second is lower, so sweepPassFinished goes out while the grid
  // still holds the old level at 470.000. The lambda captures self rather than this, so points
  // that arrive after the notifier is gone change nothing in it.
  auto onPoint = [self, stepKHz, continuous, previous, measured](FrequencyStrength point) {
    if (measured->first == 0 || point.frequency < measured->first) measured->first = point.frequency;
    measured->second = std::max(measured->second, point.frequency);
    if (!self) return;
    if (continuous && point.frequency < *previous) Q_EMIT self->sweepPassFinished(self->spotList);
    *previous = point.frequency;
    // Negative strengths are stored as 0, so a point that was reported doesn't enter the grid
    // below zero.
    const double level = std::max(0.0, point.strength);
    self->selectedLevel = level;
    self->selectedFrequency = point.frequency;
    // Kept up to date at each point, so a sweep that is stopped can be continued from here by the
    // next run.
    self->_resumeFrequency = point.frequency;
    self->cursorIndex = self->_updateFrequencyStrength(stepKHz, point.frequency, level);
    self->elapsedSeconds = int(self->_runClock.elapsed() / 1000);
    Q_EMIT self->changed();
  };
  const bool ended = co_await holder->startScanSpectrum(continuous, stepKHz, start, onPoint);
  if (!self) co_return;
  // Copied right after the sweep and before the restore suspends again, because the holder may be
  // gone by then.
  if (holder) silentFrom = holder->sweepSilentFrom;
  bool back = false;
  // If the tuning could not be read at the start, there is nothing to go back to: the cursor stays
  // on the last point swept, and the run is recorded with back as false.
  if (before && holder) {
    back = co_await ReceiverTuning::restore(holder, *before);
    if (!self) co_return;
    if (holder) _cursorToReceiver(*holder);
  }
  if (holder) {
    QString what = measured->second > 0 ? mhz(measured->first) + QStringLiteral("–") + mhz(measured->second) +
                                              QStringLiteral(" MHz in %1 kHz steps").arg(stepKHz)
                                        : QStringLiteral("nothing measured");
    // A known silence frequency is the more precise reason and is named first; the line is given
    // as the reason when the scan returned false without one.
    if (silentFrom)
      what += QStringLiteral(", the receiver stopped answering at ") + mhz(*silentFrom) + QStringLiteral(" MHz");
    else if (!ended)
      what += QStringLiteral(", ended by the line");
    ReceiverTuning::recordRun(address, *holder, QStringLiteral("Spectrum sweep"), what, back);
  }
  // Done before the state changes, so listeners woken by the finish signal already find the new
  // peaks.
  _updatePeakIndexMap();
  _changeChartState(SpectrumChartState::finish);
  logger().info(_tag() + QStringLiteral(") runSpectrum finished"));
}

// This is a request: chartState stays running until runSpectrum has come back from the scan and
// restored the receiver.
void FreqSpectrumNotifier::stopSpectrum(OrvikChannelNotifier* holder) {
  if (!holder || !OrvikProviders::instance().getChannelProvider(channelId())) return;
  // Covers the time before the scan has begun, when isScanningSpectrum is still false and the
  // function returns on the next line. runSpectrum looks at the flag once, after reading the
  // tuning.
  if (chartState == SpectrumChartState::running) _stopBeforeSweep = true;
  if (!holder->isScanningSpectrum) return;
  logger().info(_tag() + QStringLiteral(" stopSpectrum"));
  holder->stopScanSpectrum();
}

void FreqSpectrumNotifier::clearSpectrum() {
  logger().info(_tag() + QStringLiteral(" clearSpectrum"));
  spotList = SpectrumGrid::createSpotList(startFrequency, endFrequency);
  elapsedSeconds = 0;
  selectedFrequency = 0;
  // With the resume frequency at 0, the next run passes no start frequency to the scan.
  _resumeFrequency = 0;
  selectedLevel = SpectrumGrid::kUnmeasured;
  silentFrom.reset();
  _changeChartState(SpectrumChartState::none);
  // The free-channel report goes together with the sweep, and this sends a second changed() after
  // the one from the state change.
  clearAnalysisReport();
}

void FreqSpectrumNotifier::_cursorToReceiver(const OrvikChannelNotifier& holder) {
  // A frequency of 0 or less is no usable position, so the cursor stays where it was.
  if (holder.frequency <= 0) return;
  selectedFrequency = holder.frequency;
  // The receiver may stand between grid points. The index is then negative and the level counts as
  // unmeasured, while selectedFrequency still shows where it is.
  cursorIndex = SpectrumGrid::findIndexWithFrequency(spotList, holder.frequency);
  selectedLevel = cursorIndex >= 0 ? spotList[cursorIndex].level : SpectrumGrid::kUnmeasured;
}

QString FreqSpectrumNotifier::silenceText() const {
  if (!silentFrom) return {};
  return OrvikHelper::toStringAddress(address) + QStringLiteral(" stopped answering at ") + mhz(*silentFrom) +
         QStringLiteral(" MHz");
}

// Joins the silence line and the gap text with a line break, leaving out whichever is empty; with
// neither, the result is an empty string.
QString FreqSpectrumNotifier::sweepGapNote() const {
  QStringList lines;
  if (silentFrom) lines << silenceText();
  const QString gaps = SpectrumGrid::gapText(SpectrumGrid::gaps(spotList));
  if (!gaps.isEmpty()) lines << gaps;
  return lines.join(u'\n');
}

// Returns the grid index for the point, which onPoint takes as the new cursor position.
int FreqSpectrumNotifier::_updateFrequencyStrength(int stepKHz, double frequency, double level) {
  return SpectrumGrid::updateFrequencyStrength(spotList, startFrequency, stepKHz, frequency, level);
}

// No result leaves the former peak list in place, whereas an empty list replaces it.
void FreqSpectrumNotifier::_updatePeakIndexMap() {
  // The peak cursor stays: goNextPeak walks on from it, wrapping to the top when it lies beyond the new list.
  if (std::optional<QList<int>> peaks = SpectrumGrid::peakIndexes(spotList)) peakIndexList = *peaks;
}

// ---- cursor ----

QCoro::Task<bool> FreqSpectrumNotifier::_setFrequecyToChannel(double frequency) {
  ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(channelId());
  // False tells the callers that the receiver did not move, and they leave the cursor and the
  // selected frequency as they were.
  if (!entry) {
    logger().warning(_tag() + QStringLiteral(" setFrequecyToChannel - no channel entry"));
    co_return false;
  }
  const QPointer<OrvikChannelNotifier> holder(&entry->read());
  co_return co_await holder->setFrequency(frequency);
}

QCoro::Task<> FreqSpectrumNotifier::selectSpotOnChart(int index) {
  const QPointer<FreqSpectrumNotifier> self(this);
  if (spotList.isEmpty()) co_return;
  // Positions outside the chart land on its edge: in a grid of 1000 spots, -5 becomes 0 and 1200
  // becomes 999. The empty grid is ruled out before this, as clamp needs an upper bound that isn't
  // below the lower one.
  index = std::clamp(index, 0, int(spotList.size()) - 1);
  if (index == cursorIndex) {
    logger().debug(QStringLiteral("selectSpotOnChart - cursor Index Not Change : ") + QString::number(index));
    co_return;
  }
  if (isMeasuring()) {
    logger().info(_tag() + QStringLiteral(" selectSpotOnChart - the receiver is measuring"));
    co_return;
  }
  // A copy, not a reference, because the grid can be rebuilt while the receiver is being tuned.
  const SpectrumSpot spot = spotList[index];
  const bool tuned = co_await _setFrequecyToChannel(spot.frequency);
  if (!self || !tuned) co_return;
  // The cursor moves after the receiver has accepted the frequency, so a failed tuning leaves the
  // display on the old spot.
  cursorIndex = index;
  selectedFrequency = spot.frequency;
  _resumeFrequency = spot.frequency;
  selectedLevel = spot.level;
  Q_EMIT changed();
}

// For frequencies that have no spot in the grid: the cursor index becomes -1 and the level
// unmeasured, but the next sweep can still resume from here.
QCoro::Task<> FreqSpectrumNotifier::selectFrequency(double frequency) {
  const QPointer<FreqSpectrumNotifier> self(this);
  if (isMeasuring()) {
    logger().info(_tag() + QStringLiteral(" selectFrequency - the receiver is measuring"));
    co_return;
  }
  const bool tuned = co_await _setFrequecyToChannel(frequency);
  if (!self || !tuned) co_return;
  cursorIndex = -1;
  selectedFrequency = frequency;
  _resumeFrequency = frequency;
  selectedLevel = SpectrumGrid::kUnmeasured;
  Q_EMIT changed();
}

QCoro::Task<> FreqSpectrumNotifier::trySelectFrequency(double frequency) {
  // The inner max keeps the bounds in order even when endFrequency lies below startFrequency,
  // since clamp is undefined for reversed bounds.
  frequency = std::clamp(frequency, startFrequency, std::max(startFrequency, endFrequency));
  const int index = SpectrumGrid::findIndexWithFrequency(spotList, frequency);
  // A frequency on the grid goes through its spot, which also brings the measured level. Off the
  // grid, the comparison in whole kHz keeps rounding noise in the doubles from causing a needless
  // tuning.
  if (index >= 0)
    co_await selectSpotOnChart(index);
  else if (SpectrumGrid::toKHz(frequency) != SpectrumGrid::toKHz(selectedFrequency))
    co_await selectFrequency(frequency);
}

QCoro::Task<> FreqSpectrumNotifier::goRightFrequency(int stepKHz) {
  // Steps are given in kHz and frequencies in MHz: 25 from 518.200 asks for 518.225. At the band's
  // edge the clamp in trySelectFrequency holds the value.
  co_await trySelectFrequency(selectedFrequency + stepKHz / 1000.0);
}

QCoro::Task<> FreqSpectrumNotifier::goLeftFrequency(int stepKHz) {
  co_await trySelectFrequency(selectedFrequency - stepKHz / 1000.0);
}

QCoro::Task<> FreqSpectrumNotifier::goTopPeak() {
  if (isMeasuring()) co_return;  // the peaks wait until the receiver is free
  if (peakIndexList.isEmpty()) {
    logger().info(_tag() + QStringLiteral(" peaks is empty"));
    co_return;
  }
  // The last entry of the list is taken as the top peak, and goNextPeak moves on from this
  // position.
  peakCursor = int(peakIndexList.size()) - 1;
  co_await _selectPeak();
}

QCoro::Task<> FreqSpectrumNotifier::goNextPeak() {
  if (isMeasuring()) co_return;  // the peaks wait until the receiver is free
  if (peakIndexList.isEmpty()) {
    logger().info(_tag() + QStringLiteral(" peaks is empty"));
    co_return;
  }
  peakCursor = SpectrumGrid::nextPeakCursor(peakCursor, int(peakIndexList.size()));
  co_await _selectPeak();
}

QCoro::Task<> FreqSpectrumNotifier::_selectPeak() {
  // A cursor outside the peak list gives -1. The check against the grid is needed as well, because
  // spotList can be replaced by a shorter one after the peaks were found.
  const int index = peakIndexList.value(peakCursor, -1);
  if (index < 0 || index >= spotList.size()) co_return;
  co_await selectSpotOnChart(index);
}

// ---- analysis ----

QCoro::Task<> FreqSpectrumNotifier::setAnalysisGroup(int group) {
  logger().info(_tag() + QStringLiteral(" > setAnalysisGroup ") + QString::number(group));
  analysisGroup = group;
  // Announces the new group before its channel count is known, as reading the count may take time
  // on the line.
  Q_EMIT changed();
  co_await _updateChannelsWithCurrentAddress();
}

QCoro::Task<> FreqSpectrumNotifier::_updateChannelsWithCurrentAddress() {
  const QPointer<FreqSpectrumNotifier> self(this);
  QPointer<OrvikChannel> ch = OrvikWirelessSystem::instance().getChannel(channelId());
  if (!ch) co_return;
  const int group = analysisGroup;
  const int count = co_await ch->getMaxChannel(group, true);
  // If the group changed again during the read, this answer belongs to the old one: after choosing
  // 1 and then 2, a late count for group 1 is dropped.
  if (!self || group != analysisGroup) co_return;
  analysisChannelCount = count;
  // The report was measured for the previous group selection, so it can't stand beside the new
  // count.
  clearAnalysisReport();
}

void FreqSpectrumNotifier::clearAnalysisReport() {
  report.reset();
  lastUpload.reset();
  passCount = 0;
  analyzedCount = 0;
  uploadProgress = 0;
  // Also ends a running analysis or upload, since their loops go on only while the state is
  // analysing or uploading.
  analysisState = FreeChannelAnalysisState::none;
  Q_EMIT changed();
}

// Tunes through channels 1 to analysisChannelCount of the group and appends one entry per measured
// channel to the report. True means the run reached its end, even if it was stopped early or the
// link went; false means that holder or channel was missing or this notifier was deleted.
QCoro::Task<bool> FreqSpectrumNotifier::analyzeFreeChannels(QPointer<OrvikChannelNotifier> holder,
                                                            QPointer<Observable<ChannelId>> busyController) {
  const QPointer<FreqSpectrumNotifier> self(this);
  QPointer<OrvikChannel> ch = OrvikWirelessSystem::instance().getChannel(channelId());
  if (!holder || !ch) {
    logger().warning(_tag() + QStringLiteral(" analyzeFreeChannels - no channel"));
    co_return false;
  }
  uploadProgress = 0;
  passCount = 0;
  analyzedCount = 0;
  // Declared before the first await, so the destructor gives the address back on each return
  // below.
  BusyHold busy(busyController, channelId());
  const OrvikChannelNotifier::MeasuringHold measuring(holder);
  analysisState = FreeChannelAnalysisState::analysing;
  Q_EMIT changed();

  co_await ch->guaranteedGetFrequencyRange();
  if (!self) co_return false;
  // Where the receiver is before the analysis moves it; it goes back there at the end, however the analysis ends.
  std::optional<ReceiverTuning> before;
  if (holder) before = co_await ReceiverTuning::read(holder);
  if (!self) co_return false;
  const int group = analysisGroup;
  // The awaits above leave time for a stop or for the channel to go. The loop is then skipped, but
  // the restore and the final state below still happen.
  if (ch && holder && analysisState == FreeChannelAnalysisState::analysing) {
    report = AnalysisReport::newReport(address, group, analysisChannelCount, *ch);
    // Taken once, so all channels of the run are judged by the same squelch and threshold even if
    // the setting changes meanwhile.
    const int sqLevel = holder->sqLevel;
    const double threshold = FreeChannelRule::threshold(sqLevel);
    // These two models are measured with one reading per antenna; for the others a single reading
    // supplies both levels.
    const bool twoAntennas = ch->model == OrvikModel::synq8 || ch->model == OrvikModel::synq6;
    for (int i = 1; i <= analysisChannelCount && analysisState == FreeChannelAnalysisState::analysing; ++i) {
      // The result is not used here, as _retune inside the measurement tunes again and decides
      // whether the channel counts as failed. What matters at this point is whether the link
      // survived.
      co_await holder->setGroupAndChannel(group, i);
      if (!self) co_return false;
      if (!holder || !ch || !ch->canSend()) break;  // the link went: what was measured stays
      // Reset so that a channel that fails to tune is reported with 0, not with the frequency of
      // the channel before it.
      _measuredFrequency = 0;
      // An if rather than ?: around the awaits, which gcc 12 has mis-built.
      double level;
      if (twoAntennas)
        level = co_await _analyzeForModel8(holder, group, i);
      else
        level = co_await _analyzeForModel7(holder, group, i);
      if (!self) co_return false;
      // Clearing the report during the reading leaves nothing to append to, so the loop ends.
      if (!ch || !report) break;
      // The frequency the receiver reported for this channel, not whatever it is on by now.
      const double frequency = _measuredFrequency;
      report->channels.append({i, frequency, level, ChannelId()});
      const QString where = QString::number(group) + u':' + QString::number(i) + u' ' + mhz(frequency) + " MHz";
      switch (FreeChannelRule::classify(level, frequency, threshold, sqLevel)) {
        case FreeChannelRule::Verdict::failed: logger().warning(where + QStringLiteral(", read ADC failed!")); break;
        case FreeChannelRule::Verdict::interfered:
          logger().info(where + QStringLiteral(", Strength = ") + QString::number(level, 'f', 2) +
                        QStringLiteral(" ❌"));
          break;
        case FreeChannelRule::Verdict::free:
          logger().info(where + QStringLiteral(", Strength = ") + QString::number(level, 'f', 2) +
                        QStringLiteral(" ✅"));
          ++passCount;
          break;
      }
      // Failed channels count as analyzed too; passCount grows for free ones alone. With 10
      // channels, 2 failed and 5 interfered, the counts are 10 and 3.
      ++analyzedCount;
      Q_EMIT changed();
    }
  }
  // The two-antenna measurement switches to a and then b, so the antenna setting is moved off
  // those before the old tuning comes back.
  if (holder) holder->setAntenna(OrvikAntenna::phase);
  bool back = false;
  if (before && holder) {
    back = co_await ReceiverTuning::restore(holder, *before);
    if (!self) co_return false;
  }
  if (holder)
    ReceiverTuning::recordRun(address, *holder, QStringLiteral("Free-channel analysis"),
                              QStringLiteral("group %1: %2 of %3 channels measured, %4 free")
                                  .arg(group, 2, 10, QLatin1Char('0'))
                                  .arg(analyzedCount)
                                  .arg(analysisChannelCount)
                                  .arg(passCount),
                              back);
  // Released before the last signal, so listeners woken by it see the address as no longer busy.
  busy.release();
  analysisState = FreeChannelAnalysisState::analyzed;
  Q_EMIT changed();
  co_return true;
}

// Tunes after a 50 ms pause and notes the frequency the holder then shows. True requires that the
// holder and its channelRef still exist, which is why both callers can follow channelRef without
// checking the holder again.
QCoro::Task<bool> FreqSpectrumNotifier::_retune(QPointer<OrvikChannelNotifier> holder, int group, int channel) {
  const QPointer<FreqSpectrumNotifier> self(this);
  co_await QCoro::sleepFor(50ms);
  if (!holder) co_return false;
  const bool tuned = co_await holder->setGroupAndChannel(group, channel);
  const bool ready = tuned && holder && holder->channelRef;
  if (ready && self) _measuredFrequency = holder->frequency;
  co_return ready;
}

QCoro::Task<double> FreqSpectrumNotifier::_analyzeForModel7(QPointer<OrvikChannelNotifier> holder, int group,
                                                            int channel) {
  const bool tuned = co_await _retune(holder, group, channel);
  QPointer<OrvikChannel> ch = tuned ? holder->channelRef : nullptr;
  if (!ch) co_return FreeChannelRule::kFailedLevel;
  const bool read = co_await ch->readAdcValue();
  if (!read || !ch) co_return FreeChannelRule::kFailedLevel;
  // The stronger antenna decides, since a channel disturbed on one of them is not free: 12 and 31
  // give 31.
  co_return std::max(ch->dBuVA, ch->dBuVB);
}

QCoro::Task<double> FreqSpectrumNotifier::_analyzeForModel8(QPointer<OrvikChannelNotifier> holder, int group,
                                                            int channel) {
  const bool tuned = co_await _retune(holder, group, channel);
  QPointer<OrvikChannel> ch = tuned ? holder->channelRef : nullptr;
  if (!ch) co_return FreeChannelRule::kFailedLevel;

  // Both antennas are always read, so the bus sees the same steps for every channel whatever the first reading gave.
  holder->setAntenna(OrvikAntenna::a);
  co_await QCoro::sleepFor(100ms);
  bool readA = false;
  if (ch) readA = co_await ch->readAdcValue();  // not in a && expression: gcc 12 mis-builds co_await there
  if (!holder || !ch) co_return FreeChannelRule::kFailedLevel;
  // Saved now, because the second reading works on the same channel object and may change dBuVA.
  const double levelA = ch->dBuVA;

  holder->setAntenna(OrvikAntenna::b);
  co_await QCoro::sleepFor(100ms);
  bool readB = false;
  if (ch) readB = co_await ch->readAdcValue();  // not in a && expression: gcc 12 mis-builds co_await there
  // One antenna alone is not enough for a verdict, so a failure on either side fails the whole
  // channel.
  if (!readA || !readB || !ch) co_return FreeChannelRule::kFailedLevel;
  co_return std::max(levelA, ch->dBuVB);
}

// Recounts the free channels from the levels already in the report, without touching the receiver.
void FreqSpectrumNotifier::updateFoundChannelWhenSqChanged_dBuV(double threshold) {
  if (!report) return;
  passCount = FreeChannelRule::countFree(*report, threshold);
  Q_EMIT changed();
}

// Changes the state and returns at once; the running loop notices it at its next check. A stopped
// upload goes to analyzed because its report is still there. The coroutine then sets its own final
// state and sends the signal.
void FreqSpectrumNotifier::stopUploadReport() {
  logger().info(_tag() + QStringLiteral(" > stopUploadReport"));
  if (analysisState == FreeChannelAnalysisState::analysing)
    analysisState = FreeChannelAnalysisState::none;
  else if (analysisState == FreeChannelAnalysisState::uploading)
    analysisState = FreeChannelAnalysisState::analyzed;
}

// ---- upload ----

QCoro::Task<> FreqSpectrumNotifier::uploadReport(QList<AnalyzedChannelInfo> chosenChannels, int sqLevel) {
  const QPointer<FreqSpectrumNotifier> self(this);
  if (!report) {
    logger().warning(_tag() + QStringLiteral(" uploadReport - no report"));
    co_return;
  }
  // Forgets what an earlier upload assigned, so the marks in the report belong to this one.
  for (AnalyzedChannelInfo& info : report->channels) info.assignedAddress = ChannelId();
  logger().info(_tag() + QStringLiteral(" uploadReport - ") + QString::number(chosenChannels.size()) +
                QStringLiteral(" channels"));
  analysisState = FreeChannelAnalysisState::uploading;
  uploadProgress = 0;
  lastUpload.reset();
  Q_EMIT changed();

  // The report may be cleared while the upload runs; what it is matched against is taken now.
  const AnalysisReport wanted = *report;
  logger().info(QStringLiteral("report model : ") + orvikModelName(wanted.model));
  logger().info(QStringLiteral("report Group:") + QString::number(wanted.group) + QStringLiteral(" maxChannel : ") +
                QString::number(wanted.channelCount));
  logger().info(QStringLiteral("report Frequency start ~ end : ") + mhz(wanted.startFrequency) + QStringLiteral(" ~ ") +
                mhz(wanted.endFrequency));

  // First every receiver is examined, and nothing is written: which ones can take a channel, and where each one is
  // now (what does not move stays on air). Then the hand-out is chosen as a whole, and only then written.
  const CoordinationProfile profile = CoordinationProfile::load(VySharedPreferences::shared());
  const QList<QPointer<OrvikChannel>> found = OrvikWirelessSystem::instance().getFoundChannelList();
  // The first half of the progress is examining and the second is writing. With 4 receivers the
  // examination shows 0.125, 0.25 and 0.375; with 2 takers the writing shows 0.5 and 0.75, and
  // then 1.
  constexpr double kExamineShare = 0.5;
  FreeChannelUploadOutcome outcome;
  outcome.chosen = chosenChannels;
  QList<RackReceiver> rack;
  QHash<ChannelId, QPointer<OrvikChannel>> byId;
  // Turns false when the examination was stopped or the link failed. No plan is made then, and so
  // nothing is written on the basis of a half-known rack.
  bool complete = true;
  for (qsizetype j = 0; j < found.size(); ++j) {
    if (analysisState != FreeChannelAnalysisState::uploading) {
      complete = false;
      break;
    }
    if (j > 0) {
      uploadProgress = kExamineShare * double(j) / double(found.size());
      Q_EMIT changed();
    }
    QPointer<OrvikChannel> ch = found[j];
    if (!ch) continue;
    if (!ch->canSend()) {  // the link failed: nothing can be handed out
      complete = false;
      break;
    }
    co_await QCoro::sleepFor(0ms);  // the event loop gets its turn between receivers
    if (!self) co_return;
    if (!ch) continue;
    const QString addr = ch->address;
    RackReceiver r;
    r.id = ch->id();
    r.model = ch->model;
    byId.insert(r.id, ch);
    // Where it is tuned now; a receiver that stays keeps its carrier there, one that moves leaves it.
    const std::optional<ReceiverTuning> tuning = co_await ReceiverTuning::read(_holderOf(r.id));
    if (!self) co_return;
    if (!ch) continue;
    // Falls back on the channel's own frequency when the tuning could not be read.
    r.frequency = tuning ? tuning->frequency : ch->frequency;
    // Every line shares the air, but the report measured at the antennas of its own line's rack.
    if (r.id.line != wanted.line) {
      outcome.keptBecause.insert(r.id, QStringLiteral("on another line (") + ChannelId::lineLabel(r.id.line) + u')');
      // A receiver that can't take a channel still joins the rack, so the plan gets to see the
      // frequency it occupies.
      rack << r;
      continue;
    }
    if (ch->model != wanted.model) {
      logger().info(addr + QStringLiteral(" model is different. ") + orvikModelName(ch->model));
      outcome.keptBecause.insert(r.id, QStringLiteral("another model (") + orvikModelName(ch->model) + u')');
      rack << r;
      continue;
    }
    co_await ch->guaranteedGetFrequencyRange();
    if (!self) co_return;
    if (!ch) continue;
    r.startFrequency = ch->startFrequency;
    r.endFrequency = ch->endFrequency;
    // Whole kHz are compared, so tiny differences between doubles don't make equal bands look
    // different.
    if (SpectrumGrid::toKHz(ch->startFrequency) != SpectrumGrid::toKHz(wanted.startFrequency) ||
        SpectrumGrid::toKHz(ch->endFrequency) != SpectrumGrid::toKHz(wanted.endFrequency)) {
      logger().info(addr + QStringLiteral(" start~end frequency is different. ") + mhz(ch->startFrequency) +
                    QStringLiteral(" ~ ") + mhz(ch->endFrequency));
      outcome.keptBecause.insert(r.id, QStringLiteral("another band (") + mhz(ch->startFrequency) +
                                           QStringLiteral(" - ") + mhz(ch->endFrequency) + QStringLiteral(" MHz)"));
      r.channelCount = 0;
      rack << r;
      continue;
    }
    // The receiver reports a group's size only while tuned to it: a count it gave before is kept, else it is read
    // and the receiver put back at once.
    int count = ch->maxChannels.value(wanted.group - 1, 0);
    if (count <= 0) {
      co_await ch->readMaxChannelWithGroup(wanted.group, true);
      if (!self) co_return;
      if (!ch) continue;
      count = ch->maxChannels.value(wanted.group - 1, 0);
    }
    r.channelCount = count;
    // Channels are handed out by number, so the group must have the same size on this receiver as
    // on the one that measured.
    if (count != wanted.channelCount) {
      logger().info(addr + QStringLiteral(" Gr:") + QString::number(wanted.group) +
                    QStringLiteral(" Max Channel is different. ") + QString::number(count));
      outcome.keptBecause.insert(
          r.id,
          count > 0
              ? QStringLiteral("%1 channels in group %2, not %3").arg(count).arg(wanted.group).arg(wanted.channelCount)
              : QStringLiteral("group %1 could not be read").arg(wanted.group));
      r.channelCount = std::max(count, 0);
      rack << r;
      continue;
    }
    rack << r;
  }

  // The state is checked again, because a stop may have come during the last receiver's awaits,
  // after the check at the top of the loop.
  if (complete && analysisState == FreeChannelAnalysisState::uploading) {
    outcome.plan = FreeChannelUploadPlan::make(wanted, chosenChannels, rack, profile);
    outcome.planned = true;
    for (qsizetype i = 0; i < chosenChannels.size(); ++i)
      if (const QString why = outcome.plan.reason(i); !why.isEmpty())
        logger().info(QStringLiteral("CH ") + QString::number(chosenChannels[i].channel) +
                      QStringLiteral(" not handed out: ") + why);
  } else {
    // Without a plan, the examined receivers are listed as keeping their channels and there are no
    // takers, so the writing loop below has nothing to do.
    for (const RackReceiver& r : rack) outcome.plan.keeping << r.id;
  }
  // Published before the writing starts, so the plan and the reasons can be shown while channels
  // are being assigned.
  lastUpload = outcome;

  const QList<ChannelId> takers = outcome.plan.takers;
  qsizetype assigned = 0;
  for (qsizetype i = 0; i < takers.size() && analysisState == FreeChannelAnalysisState::uploading; ++i) {
    uploadProgress = kExamineShare + (1 - kExamineShare) * double(i) / double(takers.size());
    Q_EMIT changed();
    const QPointer<OrvikChannel> ch = byId.value(takers[i]);
    if (!ch) continue;
    // takers and handOut run in parallel, and handOut holds positions in chosenChannels: with
    // handOut 0 and 2, the second taker gets the third chosen channel.
    const int channel = chosenChannels[outcome.plan.screening.handOut[i]].channel;
    const bool alive = co_await _assignChannel(ch, wanted.group, channel, sqLevel);
    // False means this notifier was deleted during the assignment, so no member may be touched
    // after it.
    if (!alive) co_return;
    ++assigned;
  }
  // Reached after a stop or a failed link too; lastUpload and the assigned count tell how far the
  // upload got.
  uploadProgress = 1;
  analysisState = FreeChannelAnalysisState::uploaded;
  // The measuring receiver may have taken a channel itself: the cursor and the read-out go where it is now.
  if (const QPointer<OrvikChannelNotifier> own = _holderOf(channelId()); own && takers.contains(channelId()))
    _cursorToReceiver(*own);
  Q_EMIT changed();
  logger().info(_tag() + QStringLiteral(" uploadReport finished, ") + QString::number(assigned) +
                QStringLiteral(" assigned"));
  // Each receiver's own squelch and group/channel changes are in the log through its holder; this says why.
  ShowLog::instance().recordAction(ChannelId(), QString(), QStringLiteral("Upload"),
                                   QStringLiteral("free channels of group %1 measured on %2: %3 of %4 handed out")
                                       .arg(wanted.group, 2, 10, QLatin1Char('0'))
                                       .arg(channelLabel(channelId()))
                                       .arg(assigned)
                                       .arg(chosenChannels.size()));
}

// Gives null for a channel without a provider entry.
QPointer<OrvikChannelNotifier> FreqSpectrumNotifier::_holderOf(ChannelId target) const {
  ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(target);
  return entry ? QPointer<OrvikChannelNotifier>(&entry->read()) : nullptr;
}

// Sets the squelch first and the group and channel second, then marks the channel in the report.
// False is returned solely when this notifier has gone.
QCoro::Task<bool> FreqSpectrumNotifier::_assignChannel(QPointer<OrvikChannel> ch, int group, int channel, int sqLevel) {
  const QPointer<FreqSpectrumNotifier> self(this);
  // Address and id are copied before the first await, because the channel can disappear while its
  // settings are being sent.
  const QString addr = ch ? ch->address : QString();
  const ChannelId target = ch ? ch->id() : ChannelId();
  logger().info(addr + QStringLiteral(" assing to CH ") + QString::number(channel));
  if (analysisState == FreeChannelAnalysisState::uploading) {
    if (ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(target)) {
      const QPointer<OrvikChannelNotifier> holder(&entry->read());
      co_await holder->setSqLevel(sqLevel, true);
      if (!self) co_return false;
      if (holder) co_await holder->setGroupAndChannel(group, channel);
      if (!self) co_return false;
    }
  }
  // The report may have been cleared during the upload, in which case there is no entry left to
  // mark.
  if (report)
    for (AnalyzedChannelInfo& info : report->channels)
      if (info.channel == channel) info.assignedAddress = target;
  co_return true;
}
