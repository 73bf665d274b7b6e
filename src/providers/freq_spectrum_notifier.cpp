#include "providers/freq_spectrum_notifier.h"

#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_helper.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/free_channel_upload_plan.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "utils/vy_log.h"
#include "utils/vy_shared_preferences.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {
const VyLogger& logger() {
  static const VyLogger instance = VyLog::getLogger();
  return instance;
}
QString mhz(double f) { return QString::number(f, 'f', 3); }

// Gives the busy address back however the analysis ends, unless somebody else took it meanwhile (or it is gone).
class BusyHold {
 public:
  BusyHold(QPointer<Observable<int>> busy, int address) : _busy(std::move(busy)), _address(address) {
    if (_busy) _busy->set(address);
  }
  ~BusyHold() { release(); }
  void release() {
    if (_busy && _busy->value() == _address) _busy->set(0);
  }
  BusyHold(const BusyHold&) = delete;
  BusyHold& operator=(const BusyHold&) = delete;

 private:
  QPointer<Observable<int>> _busy;
  int _address;
};
}  // namespace

FreqSpectrumNotifier::FreqSpectrumNotifier(QObject* parent) : QObject(parent) {}

// The address is held as a number and logged as one ("5", not "05").
QString FreqSpectrumNotifier::_tag() const { return QString::number(address); }

void FreqSpectrumNotifier::_changeChartState(SpectrumChartState state) {
  chartState = state;
  Q_EMIT changed();
}

QCoro::Task<> FreqSpectrumNotifier::initWithAddress(int newAddress) {
  const QPointer<FreqSpectrumNotifier> self(this);
  if (newAddress == address) co_return;
  address = newAddress;
  // Cursor and peaks index the old grid.
  cursorIndex = -1;
  peakCursor = -1;
  peakIndexList.clear();
  if (QPointer<OrvikChannel> ch = OrvikWirelessSystem::instance().getChannel(address)) {
    co_await ch->guaranteedGetFrequencyRange();
    if (!self || address != newAddress) co_return;
    if (ch) {
      startFrequency = ch->startFrequency;
      endFrequency = ch->endFrequency;
      maxGroup = ch->maxGroup;
    }
  }
  spotList = SpectrumGrid::createSpotList(startFrequency, endFrequency);
  co_await QCoro::sleepFor(100ms);
  if (self) Q_EMIT changed();
}

// ---- sweep ----

QCoro::Task<> FreqSpectrumNotifier::runSpectrum(QPointer<OrvikChannelNotifier> holder, bool continuous, int stepKHz) {
  const QPointer<FreqSpectrumNotifier> self(this);
  if (!holder || !OrvikProviders::instance().getChannelProvider(address)) {
    logger().warning(_tag() + QStringLiteral(" runSpectrum - no channel entry"));
    co_return;
  }
  logger().info(_tag() + QStringLiteral(" runSpectrum step = ") + QString::number(stepKHz) + QStringLiteral(" kHz ") +
                (continuous ? QStringLiteral("Continuous") : QString()));
  elapsedSeconds = 0;
  silentFrom.reset();
  _changeChartState(SpectrumChartState::running);
  _runClock.start();

  std::optional<double> start;
  if (selectedFrequency > 0 && selectedFrequency < holder->maxFrequency) start = selectedFrequency;

  auto onPoint = [self, stepKHz](FrequencyStrength point) {
    if (!self) return;
    const double level = std::max(0.0, point.strength);
    self->selectedLevel = level;
    self->selectedFrequency = point.frequency;
    self->cursorIndex = self->_updateFrequencyStrength(stepKHz, point.frequency, level);
    self->elapsedSeconds = int(self->_runClock.elapsed() / 1000);
    Q_EMIT self->changed();
  };
  co_await holder->startScanSpectrum(continuous, stepKHz, start, onPoint);
  if (!self) co_return;
  if (holder) silentFrom = holder->sweepSilentFrom;
  _updatePeakIndexMap();
  _changeChartState(SpectrumChartState::finish);
  logger().info(_tag() + QStringLiteral(") runSpectrum finished"));
}

void FreqSpectrumNotifier::stopSpectrum(OrvikChannelNotifier* holder) {
  if (!holder || !OrvikProviders::instance().getChannelProvider(address)) return;
  if (!holder->isScanningSpectrum) return;
  logger().info(_tag() + QStringLiteral(" stopSpectrum"));
  holder->stopScanSpectrum();
}

void FreqSpectrumNotifier::clearSpectrum() {
  logger().info(_tag() + QStringLiteral(" clearSpectrum"));
  spotList = SpectrumGrid::createSpotList(startFrequency, endFrequency);
  elapsedSeconds = 0;
  selectedFrequency = 0;
  selectedLevel = SpectrumGrid::kUnmeasured;
  silentFrom.reset();
  _changeChartState(SpectrumChartState::none);
  clearAnalysisReport();
}

QString FreqSpectrumNotifier::silenceText() const {
  if (!silentFrom) return {};
  return OrvikHelper::toStringAddress(address) + QStringLiteral(" stopped answering at ") + mhz(*silentFrom) +
         QStringLiteral(" MHz");
}

QString FreqSpectrumNotifier::sweepGapNote() const {
  QStringList lines;
  if (silentFrom) lines << silenceText();
  const QString gaps = SpectrumGrid::gapText(SpectrumGrid::gaps(spotList));
  if (!gaps.isEmpty()) lines << gaps;
  return lines.join(u'\n');
}

int FreqSpectrumNotifier::_updateFrequencyStrength(int stepKHz, double frequency, double level) {
  return SpectrumGrid::updateFrequencyStrength(spotList, startFrequency, stepKHz, frequency, level);
}

void FreqSpectrumNotifier::_updatePeakIndexMap() {
  // The peak cursor stays: goNextPeak walks on from it, wrapping to the top when it lies beyond the new list.
  if (std::optional<QList<int>> peaks = SpectrumGrid::peakIndexes(spotList)) peakIndexList = *peaks;
}

// ---- cursor ----

QCoro::Task<bool> FreqSpectrumNotifier::_setFrequecyToChannel(double frequency) {
  ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(address);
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
  index = std::clamp(index, 0, int(spotList.size()) - 1);
  if (index == cursorIndex) {
    logger().debug(QStringLiteral("selectSpotOnChart - cursor Index Not Change : ") + QString::number(index));
    co_return;
  }
  const SpectrumSpot spot = spotList[index];
  const bool tuned = co_await _setFrequecyToChannel(spot.frequency);
  if (!self || !tuned) co_return;
  cursorIndex = index;
  selectedFrequency = spot.frequency;
  selectedLevel = spot.level;
  Q_EMIT changed();
}

QCoro::Task<> FreqSpectrumNotifier::selectFrequency(double frequency) {
  const QPointer<FreqSpectrumNotifier> self(this);
  const bool tuned = co_await _setFrequecyToChannel(frequency);
  if (!self || !tuned) co_return;
  cursorIndex = -1;
  selectedFrequency = frequency;
  selectedLevel = SpectrumGrid::kUnmeasured;
  Q_EMIT changed();
}

QCoro::Task<> FreqSpectrumNotifier::trySelectFrequency(double frequency) {
  frequency = std::clamp(frequency, startFrequency, std::max(startFrequency, endFrequency));
  const int index = SpectrumGrid::findIndexWithFrequency(spotList, frequency);
  if (index >= 0)
    co_await selectSpotOnChart(index);
  else if (SpectrumGrid::toKHz(frequency) != SpectrumGrid::toKHz(selectedFrequency))
    co_await selectFrequency(frequency);
}

QCoro::Task<> FreqSpectrumNotifier::goRightFrequency(int stepKHz) {
  co_await trySelectFrequency(selectedFrequency + stepKHz / 1000.0);
}

QCoro::Task<> FreqSpectrumNotifier::goLeftFrequency(int stepKHz) {
  co_await trySelectFrequency(selectedFrequency - stepKHz / 1000.0);
}

QCoro::Task<> FreqSpectrumNotifier::goTopPeak() {
  if (peakIndexList.isEmpty()) {
    logger().info(_tag() + QStringLiteral(" peaks is empty"));
    co_return;
  }
  peakCursor = int(peakIndexList.size()) - 1;
  co_await _selectPeak();
}

QCoro::Task<> FreqSpectrumNotifier::goNextPeak() {
  if (peakIndexList.isEmpty()) {
    logger().info(_tag() + QStringLiteral(" peaks is empty"));
    co_return;
  }
  peakCursor = SpectrumGrid::nextPeakCursor(peakCursor, int(peakIndexList.size()));
  co_await _selectPeak();
}

QCoro::Task<> FreqSpectrumNotifier::_selectPeak() {
  const int index = peakIndexList.value(peakCursor, -1);
  if (index < 0 || index >= spotList.size()) co_return;
  co_await selectSpotOnChart(index);
}

// ---- analysis ----

QCoro::Task<> FreqSpectrumNotifier::setAnalysisGroup(int group) {
  logger().info(_tag() + QStringLiteral(" > setAnalysisGroup ") + QString::number(group));
  analysisGroup = group;
  Q_EMIT changed();
  co_await _updateChannelsWithCurrentAddress();
}

QCoro::Task<> FreqSpectrumNotifier::_updateChannelsWithCurrentAddress() {
  const QPointer<FreqSpectrumNotifier> self(this);
  QPointer<OrvikChannel> ch = OrvikWirelessSystem::instance().getChannel(address);
  if (!ch) co_return;
  const int group = analysisGroup;
  const int count = co_await ch->getMaxChannel(group, true);
  if (!self || group != analysisGroup) co_return;
  analysisChannelCount = count;
  clearAnalysisReport();
}

void FreqSpectrumNotifier::clearAnalysisReport() {
  report.reset();
  passCount = 0;
  analyzedCount = 0;
  uploadProgress = 0;
  analysisState = FreeChannelAnalysisState::none;
  Q_EMIT changed();
}

QCoro::Task<bool> FreqSpectrumNotifier::analyzeFreeChannels(QPointer<OrvikChannelNotifier> holder,
                                                            QPointer<Observable<int>> busyController) {
  const QPointer<FreqSpectrumNotifier> self(this);
  QPointer<OrvikChannel> ch = OrvikWirelessSystem::instance().getChannel(address);
  if (!holder || !ch) {
    logger().warning(_tag() + QStringLiteral(" analyzeFreeChannels - no channel"));
    co_return false;
  }
  uploadProgress = 0;
  passCount = 0;
  analyzedCount = 0;
  BusyHold busy(busyController, address);
  analysisState = FreeChannelAnalysisState::analysing;
  Q_EMIT changed();

  co_await ch->guaranteedGetFrequencyRange();
  if (!self) co_return false;
  const int group = analysisGroup;
  if (ch && holder) {
    report = AnalysisReport::newReport(address, group, analysisChannelCount, *ch);
    const int sqLevel = holder->sqLevel;
    const double threshold = FreeChannelRule::threshold(sqLevel);
    const bool twoAntennas = ch->model == OrvikModel::synq8 || ch->model == OrvikModel::synq6;
    for (int i = 1; i <= analysisChannelCount && analysisState == FreeChannelAnalysisState::analysing; ++i) {
      co_await holder->setGroupAndChannel(group, i);
      if (!self) co_return false;
      if (!holder || !ch || !ch->canSend()) break;  // the link went: what was measured stays
      // An if rather than ?: around the awaits, which gcc 12 has mis-built.
      double level;
      if (twoAntennas)
        level = co_await _analyzeForModel8(holder, group, i);
      else
        level = co_await _analyzeForModel7(holder, group, i);
      if (!self) co_return false;
      if (!ch || !report) break;
      const double frequency = ch->frequency;
      report->channels.append({i, frequency, level, 0});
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
      ++analyzedCount;
      Q_EMIT changed();
    }
  }
  busy.release();
  analysisState = FreeChannelAnalysisState::analyzed;
  if (holder) holder->setAntenna(OrvikAntenna::phase);
  Q_EMIT changed();
  co_return true;
}

QCoro::Task<bool> FreqSpectrumNotifier::_retune(QPointer<OrvikChannelNotifier> holder, int group, int channel) {
  co_await QCoro::sleepFor(50ms);
  if (!holder) co_return false;
  const bool tuned = co_await holder->setGroupAndChannel(group, channel);
  const bool ready = tuned && holder && holder->channelRef;
  co_return ready;
}

QCoro::Task<double> FreqSpectrumNotifier::_analyzeForModel7(QPointer<OrvikChannelNotifier> holder, int group,
                                                            int channel) {
  const bool tuned = co_await _retune(holder, group, channel);
  QPointer<OrvikChannel> ch = tuned ? holder->channelRef : nullptr;
  if (!ch) co_return FreeChannelRule::kFailedLevel;
  const bool read = co_await ch->readAdcValue();
  if (!read || !ch) co_return FreeChannelRule::kFailedLevel;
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
  const double levelA = ch->dBuVA;

  holder->setAntenna(OrvikAntenna::b);
  co_await QCoro::sleepFor(100ms);
  bool readB = false;
  if (ch) readB = co_await ch->readAdcValue();  // not in a && expression: gcc 12 mis-builds co_await there
  if (!readA || !readB || !ch) co_return FreeChannelRule::kFailedLevel;
  co_return std::max(levelA, ch->dBuVB);
}

void FreqSpectrumNotifier::updateFoundChannelWhenSqChanged_dBuV(double threshold) {
  if (!report) return;
  passCount = FreeChannelRule::countFree(*report, threshold);
  Q_EMIT changed();
}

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
  for (AnalyzedChannelInfo& info : report->channels) info.assignedAddress = 0;
  logger().info(_tag() + QStringLiteral(" uploadReport - ") + QString::number(chosenChannels.size()) +
                QStringLiteral(" channels"));
  analysisState = FreeChannelAnalysisState::uploading;
  uploadProgress = 0;
  Q_EMIT changed();

  // The report may be cleared while the upload runs; what it is matched against is taken now.
  const AnalysisReport wanted = *report;
  logger().info(QStringLiteral("report model : ") + orvikModelName(wanted.model));
  logger().info(QStringLiteral("report Group:") + QString::number(wanted.group) + QStringLiteral(" maxChannel : ") +
                QString::number(wanted.channelCount));
  logger().info(QStringLiteral("report Frequency start ~ end : ") + mhz(wanted.startFrequency) + QStringLiteral(" ~ ") +
                mhz(wanted.endFrequency));

  // With the intermodulation check on, every receiver is examined before any is re-tuned: what a channel may be
  // handed depends on which receivers stay on air. Without it each receiver takes the next channel as it is found.
  const CoordinationProfile profile = CoordinationProfile::load(VySharedPreferences::shared());
  const bool screened = profile.checkFreeChannels;
  const QList<QPointer<OrvikChannel>> found = OrvikWirelessSystem::instance().getFoundChannelList();
  const double examineShare = screened ? 0.5 : 1.0;
  QList<QPointer<OrvikChannel>> takers;
  qsizetype k = 0;  // channels handed out
  for (qsizetype j = 0; j < found.size() && analysisState == FreeChannelAnalysisState::uploading; ++j) {
    if (j > 0) {
      uploadProgress = examineShare * double(j) / double(found.size());
      Q_EMIT changed();
    }
    QPointer<OrvikChannel> ch = found[j];
    if (!ch) continue;
    if (!ch->canSend()) break;  // the link failed: nothing more can be handed out
    // Mismatched receivers are skipped without a wait; the event loop still gets its turn between them.
    co_await QCoro::sleepFor(0ms);
    if (!self) co_return;
    if (!ch) continue;
    const QString addr = ch->address;
    if (ch->model != wanted.model) {
      logger().info(addr + QStringLiteral(" model is different. ") + orvikModelName(ch->model));
      continue;
    }
    co_await ch->guaranteedGetFrequencyRange();
    if (!self) co_return;
    if (!ch) continue;
    if (SpectrumGrid::toKHz(ch->startFrequency) != SpectrumGrid::toKHz(wanted.startFrequency) ||
        SpectrumGrid::toKHz(ch->endFrequency) != SpectrumGrid::toKHz(wanted.endFrequency)) {
      logger().info(addr + QStringLiteral(" start~end frequency is different. ") + mhz(ch->startFrequency) +
                    QStringLiteral(" ~ ") + mhz(ch->endFrequency));
      continue;
    }
    co_await ch->readMaxChannelWithGroup(wanted.group, false);
    if (!self) co_return;
    if (!ch) continue;
    const int count = ch->maxChannels.value(wanted.group - 1, 0);
    if (count != wanted.channelCount) {
      logger().info(addr + QStringLiteral(" Gr:") + QString::number(wanted.group) +
                    QStringLiteral(" Max Channel is different. ") + QString::number(count));
      continue;
    }
    if (takers.size() >= chosenChannels.size()) {
      logger().info(addr + QStringLiteral(" - every chosen channel is handed out"));
      break;
    }
    takers << ch;
    if (screened) continue;
    const bool alive = co_await _assignChannel(ch, wanted.group, chosenChannels[k].channel, sqLevel);
    if (!alive) co_return;
    ++k;
  }

  if (screened && analysisState == FreeChannelAnalysisState::uploading) {
    // What the receivers reported just now: those that take channels and every other one, which stays on air.
    QList<RackReceiver> taking, others;
    const QList<RackReceiver> rack = FreeChannelUploadPlan::knownRack(wanted.group);
    for (const RackReceiver& r : rack) {
      bool takes = false;
      for (const QPointer<OrvikChannel>& t : takers) takes = takes || (t && t->intAddress() == r.address);
      (takes ? taking : others) << r;
    }
    // A taker gone meanwhile is dropped, so takers and their carriers stay paired.
    takers.removeIf([](const QPointer<OrvikChannel>& t) { return t.isNull(); });
    const FreeChannelUploadPlan plan = FreeChannelUploadPlan::withTakers(chosenChannels, taking, others, profile);
    for (qsizetype i = 0; i < chosenChannels.size(); ++i)
      if (plan.screening.imd[i])
        logger().info(QStringLiteral("CH ") + QString::number(chosenChannels[i].channel) +
                      QStringLiteral(" refused, ") + plan.hitText(i));
    const qsizetype handOut = plan.screening.handOut.size();
    for (qsizetype i = 0; i < handOut && analysisState == FreeChannelAnalysisState::uploading; ++i) {
      uploadProgress = examineShare + (1 - examineShare) * double(i) / double(handOut);
      Q_EMIT changed();
      QPointer<OrvikChannel> ch = i < takers.size() ? takers[i] : nullptr;
      if (!ch) continue;
      const bool alive =
          co_await _assignChannel(ch, wanted.group, chosenChannels[plan.screening.handOut[i]].channel, sqLevel);
      if (!alive) co_return;
      ++k;
    }
  }
  uploadProgress = 1;
  analysisState = FreeChannelAnalysisState::uploaded;
  Q_EMIT changed();
  logger().info(_tag() + QStringLiteral(" uploadReport finished, ") + QString::number(k) + QStringLiteral(" assigned"));
}

QCoro::Task<bool> FreqSpectrumNotifier::_assignChannel(QPointer<OrvikChannel> ch, int group, int channel, int sqLevel) {
  const QPointer<FreqSpectrumNotifier> self(this);
  const QString addr = ch ? ch->address : QString();
  const int target = ch ? ch->intAddress() : 0;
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
  if (report)
    for (AnalyzedChannelInfo& info : report->channels)
      if (info.channel == channel) info.assignedAddress = target;
  co_return true;
}
