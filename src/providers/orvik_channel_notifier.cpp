/*
 * Keeps the screens' copy of one receiver's settings and levels. The init coroutines read settings
 * through the OrvikChannel, copy them into fields and let changed tell the listeners. Level
 * polling is a chain: startMonitoring arms a single-shot timer, its tick starts one reading, and
 * the end of that reading arms the next tick while a requester remains. Holder and channel can
 * both go during a wait, so the coroutines hold guarded pointers and test them afterwards. dispose
 * ends the chain and silences the signal.
 */
#include "providers/orvik_channel_notifier.h"

#include "orvik_connect/orvik_wireless_system.h"
#include "utils/app_session.h"
#include "utils/vy_log.h"

#include <QCoro/QCoroTimer>

const VyLogger& OrvikChannelNotifier::_logger() { return logger(); }

OrvikChannelNotifier::OrvikChannelNotifier(QPointer<OrvikChannel> channelRef, QObject* parent)
    : QObject(parent), channelRef(std::move(channelRef)) {
  // The parameter hides the member of the same name and has been moved from, so the member must be
  // named through this.
  if (this->channelRef) {
    _channelAddress = this->channelRef->address;
    _line = this->channelRef->line;
  }
  // Single shot, because the next tick is armed only when a reading has ended; a slow receiver
  // therefore never has two polls queued.
  _adcTimer.setSingleShot(true);
  _adcTimer.setTimerType(Qt::PreciseTimer);
  connect(&_adcTimer, &QTimer::timeout, this, &OrvikChannelNotifier::_onAdcTimer);
  _correctionTimer.setSingleShot(true);
  _correctionTimer.setInterval(1000);
  connect(&_correctionTimer, &QTimer::timeout, this, [this] {
    _cancelCorrectionTimer();
    _corretFrequency();
  });
  _releaseTimer.setSingleShot(true);
  _releaseTimer.setInterval(kReleaseDelayMs);
  connect(&_releaseTimer, &QTimer::timeout, this, [this] {
    disconnect(_strengthSubscription);
    _strengthSubscription = {};
  });
}

OrvikChannelNotifier::~OrvikChannelNotifier() = default;

// Until an init function fills address, log lines carry the address taken over in the constructor.
QString OrvikChannelNotifier::_tag() const { return address.isEmpty() ? _channelAddress : address; }

namespace {
// Shared by all holders: a pairing or location check of one receiver must hold back the polling of
// the others on its line.
struct ClassWideBusy {
  Observable<ChannelId> checkingLocationAddress;
  Observable<ChannelId> synqingAddress;
  OrvikLevelReadings levelReadings;
};

ClassWideBusy& classWideBusy() {
  return AppSession::current().single<ClassWideBusy>([] { return new ClassWideBusy(); });
}
}  // namespace

Observable<ChannelId>& OrvikChannelNotifier::checkingLocationAddress() {
  return classWideBusy().checkingLocationAddress;
}
Observable<ChannelId>& OrvikChannelNotifier::synqingAddress() { return classWideBusy().synqingAddress; }
OrvikLevelReadings& OrvikChannelNotifier::levelReadings() { return classWideBusy().levelReadings; }

bool OrvikChannelNotifier::isSynqing() const {
  // Compares the whole id, so only the receiver being paired answers true; the polling tick
  // compares just the line.
  const ChannelId pairing = synqingAddress().value();
  return !pairing.isNone() && channelRef && channelRef->id() == pairing;
}

void OrvikChannelNotifier::_notifyListenersIfNotDisposed() {
  if (!isDisposed) Q_EMIT changed();
}

// ---- initialisation -------------------------------------------------------------------------------------------

void OrvikChannelNotifier::_takeFlags(const OrvikChannel& ch) {
  isUserDefinedFrequency = ch.isUserDefinedFrequency;
  isMute = ch.isMute;
  isEncryption = ch.isEncryption;
}

// False means that the holder or the channel went during the read, and the caller must then touch
// neither.
QCoro::Task<bool> OrvikChannelNotifier::_readFrequencyRange(QPointer<OrvikChannel> ch) {
  const QPointer<OrvikChannelNotifier> self(this);
  co_await ch->guaranteedGetFrequencyRange();
  if (!self || !ch) co_return false;
  minFrequency = ch->startFrequency;
  maxFrequency = ch->endFrequency;
  co_return true;
}

// Copies what the channel object already holds, without asking the receiver, and does so once per
// holder.
QCoro::Task<> OrvikChannelNotifier::initForScanList() {
  if (isScanListInitialized) co_return;
  isScanListInitialized = true;
  const QPointer<OrvikChannel> ch = channelRef;
  if (!ch) {
    _logger().warning(QStringLiteral("initForScanList - no channel"));
    co_return;
  }
  address = ch->address;
  _takeFlags(*ch);
  frequency = ch->frequency;
  group = ch->group;
  channel = ch->channel;
  // The table builds its rows first; the notification comes after.
  QTimer::singleShot(50, this, &OrvikChannelNotifier::_notifyListenersIfNotDisposed);
}

// Has no once-only flag, so each call reads the band and the frequency anew. The plan upload
// relies on this for its band check.
QCoro::Task<> OrvikChannelNotifier::initForSpectrumHome() {
  const QPointer<OrvikChannelNotifier> self(this);
  const QPointer<OrvikChannel> ch = channelRef;
  if (!ch) {
    _logger().warning(_tag() + QStringLiteral(" initForSpectrumHome - no channel"));
    co_return;
  }
  model = ch->model;
  address = ch->address;
  const bool rangeRead = co_await _readFrequencyRange(ch);
  if (!rangeRead) co_return;
  _notifyListenersIfNotDisposed();
  co_await ch->readFrequency();
  if (!self || !ch) co_return;
  frequency = ch->frequency;
  _logger().info(QStringLiteral("initForSpectrumHome: Frequency = ") + QString::number(frequency));
  co_await _refreshSQ(ch);
}

QCoro::Task<> OrvikChannelNotifier::_initForControlDialog(QPointer<OrvikChannel> ch) {
  const QPointer<OrvikChannelNotifier> self(this);
  // Each read that fails leaves what it would have filled as it was.
  // Results go through a variable before they are tested: a co_await inside a condition has been mis-built by
  // gcc 12 (a crash in a Release build).
  const bool nameRead = co_await ch->readName();
  if (!self || !ch) co_return;
  if (nameRead) name = ch->name;
  const bool frequencyRead = co_await ch->readFrequency();
  if (!self || !ch) co_return;
  if (frequencyRead) frequency = ch->frequency;
  const bool flagsRead = co_await ch->readFirmwareVersion();
  if (!self || !ch) co_return;
  if (flagsRead) _takeFlags(*ch);
  model = ch->model;
  const bool presetRead = co_await ch->readGroupAndChannel();
  if (!self || !ch) co_return;
  if (presetRead) {
    group = ch->group;
    channel = ch->channel;
  }
  // Shows the name, frequency and preset now, without waiting for the squelch, EQ and range reads
  // below.
  _notifyListenersIfNotDisposed();
  co_await _refreshSQ(ch);
  if (!self || !ch) co_return;
  const bool eqRead = co_await ch->readEQ();
  if (!self || !ch) co_return;
  if (eqRead) {
    eqLevel = ch->eqLevel;
    eqMax = ch->eqMax;
  }
  const bool rangeRead = co_await _readFrequencyRange(ch);
  if (!rangeRead) co_return;
  _notifyListenersIfNotDisposed();
  if (group > 0) {
    // The channel bound of the group, for channel up and down; needs a re-tune, so it comes a little later.
    const int forGroup = group;
    // With this as context the call is dropped if the holder goes within the 100 ms; the channel
    // can go separately, hence its own test. The group is captured by value, so a later change of
    // the field does not alter the request.
    QTimer::singleShot(100, this, [ch, forGroup] {
      if (ch) ch->getMaxChannel(forGroup, false);
    });
  }
}

QCoro::Task<> OrvikChannelNotifier::_initForMonitor(QPointer<OrvikChannel> ch) {
  const QPointer<OrvikChannelNotifier> self(this);
  model = ch->model;
  const bool flagsRead = co_await ch->readFirmwareVersion();
  if (!self || !ch) co_return;
  if (flagsRead) _takeFlags(*ch);
  co_await ch->readName();
  if (!self || !ch) co_return;
  name = ch->name;
  _notifyListenersIfNotDisposed();
  // Not awaited, so polling can begin while the squelch is still being read.
  _refreshSQ(ch);
}

QCoro::Task<> OrvikChannelNotifier::_refreshSQ(QPointer<OrvikChannel> ch) {
  const QPointer<OrvikChannelNotifier> self(this);
  if (!ch) co_return;
  const bool read = co_await ch->readSquelch();
  if (!self || !ch) co_return;
  // A failed read says nothing about the receiver's level: keep ours (a location check restores it later).
  if (!read) co_return;
  // Both ends of the range are valid: with sqMax 10, a level of 10 is kept, while 11 or -1 is
  // replaced by 0.
  if (ch->sqLevel < 0 || ch->sqLevel > ch->sqMax)
    co_await setSqLevel(0, true);
  else
    co_await setSqLevel(ch->sqLevel, false);
}

// ---- monitoring -----------------------------------------------------------------------------------------------

QCoro::Task<> OrvikChannelNotifier::startMonitoring(QString tag) {
  const QPointer<OrvikChannelNotifier> self(this);
  const QPointer<OrvikChannel> ch = channelRef;
  if (!ch) {
    _logger().warning(QStringLiteral("startMonitoring - ") + tag + QStringLiteral(", but cannot get channel."));
    co_return;
  }
  // Nobody sees a disposed holder any more; polling it would only load the line.
  if (isDisposed) co_return;
  // The settings are read only when a tag is new. It is inserted before the reads, so a second
  // start with the same tag does not repeat them, and a stop during them can be noticed by the
  // tag's absence.
  if (!monitoringRequesters.contains(tag)) {
    monitoringRequesters.insert(tag);
    if (tag == kControlDialogRequester)
      co_await _initForControlDialog(ch);
    else if (tag == kMonitorChannelWidgetRequester)
      co_await _initForMonitor(ch);
    if (!self) co_return;
    // The requester may have stopped while its settings were read.
    if (!monitoringRequesters.contains(tag)) co_return;
  }
  // A further requester joins the chain that is already running instead of starting another.
  if (!_adcActive) {
    _logger().info(_tag() + QStringLiteral(" startMonitoring - ") + tag);
    _startUpdateAdc();
  }
}

void OrvikChannelNotifier::stopMonitoring(const QString& tag) {
  if (!channelRef) {
    _logger().warning(_tag() + QStringLiteral(" stopMonitoring - ") + tag +
                      QStringLiteral(", but cannot get channel."));
    return;
  }
  _logger().info(_tag() + QStringLiteral(" stopMonitoring - ") + tag);
  monitoringRequesters.remove(tag);
  // Polling goes on while any other tag remains, for example when the control dialog closes but
  // the tile is still shown.
  if (monitoringRequesters.isEmpty()) _stopUpdateAdc();
}

void OrvikChannelNotifier::forceStopMonitoring() {
  _logger().info(_tag() + QStringLiteral(" force stop Monitoring"));
  // With the tags gone, a later startMonitoring counts as a first one and reads the settings
  // again.
  monitoringRequesters.clear();
  _stopUpdateAdc();
}

void OrvikChannelNotifier::_startUpdateAdc() {
  if (_adcActive) return;
  _logger().debug(_tag() + QStringLiteral(" startUpdateAdc"));
  _adcActive = true;
  _updateAdcAfter(kOnlinePollMs);
}

void OrvikChannelNotifier::_updateAdcAfter(int ms) {
  _logger().debug(_tag() + QStringLiteral(" updateAdc After ") + QString::number(ms) + QStringLiteral(" ms"));
  // Starting a running QTimer restarts it, so a pending tick is replaced and the chain cannot
  // double.
  _adcTimer.start(ms);
}

void OrvikChannelNotifier::_onAdcTimer() {
  if (!_adcActive) return;
  // A restart while a reading was under way: that reading re-arms when it ends.
  if (_adcReading) return;
  const ChannelId pairing = synqingAddress().value();
  const ChannelId checking = checkingLocationAddress().value();
  // Only the line counts, whatever the address: pairing B:05 holds back B:07 but not A:05.
  const bool pairingHere = !pairing.isNone() && pairing.line == _line;
  const bool checkingHere = !checking.isNone() && checking.line == _line;
  if (isBusy || pairingHere || checkingHere || OrvikWirelessSystem::instance().isScanning()) {
    _logger().debug(_tag() + QStringLiteral(" SKIP UpdateAdc"));
    // The tick is put off rather than dropped, so polling resumes by itself once the line is free.
    _updateAdcAfter(kHeldBackPollMs);
    return;
  }
  const QPointer<OrvikChannel> ch = channelRef;
  if (!ch) {
    _adcActive = false;  // the chain ends; nothing left to read
    return;
  }
  _updateAdc(ch);
}

QCoro::Task<> OrvikChannelNotifier::_updateAdc(QPointer<OrvikChannel> ch) {
  const QPointer<OrvikChannelNotifier> self(this);
  // Set before the first wait and cleared right after it, so a tick that falls within the reading
  // sees it and leaves the re-arming to this coroutine.
  _adcReading = true;
  const bool read = co_await ch->readAdcValue();
  if (!self) co_return;
  _adcReading = false;

  if (read && ch) {
    ++adcReadingCount;
    // Must come before the new levels are taken: on a return from offline it zeroes the level
    // fields and would wipe them.
    _setOffline(false);
    bool differs = false;
    // Copies a value only if it differs, so changed is emitted when something moved, while
    // levelReadings reports each completed reading.
    auto take = [&differs](auto& field, auto value) {
      if (field != value) {
        field = value;
        differs = true;
      }
    };
    take(afLevel, ch->afLevel);
    take(rfLevelA, ch->rfLevelA);
    take(rfLevelB, ch->rfLevelB);
    take(dBuVA, ch->dBuVA);
    take(dBuVB, ch->dBuVB);
    take(batteryLevel, ch->batteryLevel);
    // Has to follow dBuVA and dBuVB, because for some models the antenna is worked out from those
    // two fields.
    take(antennaPhase, _getAntennaPhase());
    if (differs) _notifyListenersIfNotDisposed();
    if (!self) co_return;  // a listener may have dropped the holder
    if (!isDisposed) Q_EMIT levelReadings().reading(this, true);
  } else {
    ++adcFailCount;
    // A success sets the count back to 0, so only an unbroken run of failures reaches the limit.
    // Further failures change nothing, since _setOffline ignores a repeated state.
    if (adcFailCount >= kOfflineAfterFailures) _setOffline(true);
    if (!self) co_return;
    if (!isDisposed) Q_EMIT levelReadings().reading(this, false);
  }
  if (!self) co_return;

  // The interval runs from the end of a reading, not from its start, and depends on whether the
  // receiver answers.
  if (!monitoringRequesters.isEmpty() && _adcActive)
    _updateAdcAfter(isOffline ? kOfflinePollMs : kOnlinePollMs);
  else
    _adcActive = false;  // stopped meanwhile; a later start must be able to begin a new chain
}

void OrvikChannelNotifier::_stopUpdateAdc() {
  if (!_adcActive) return;
  _logger().debug(_tag() + QStringLiteral(" stopUpdateAdc"));
  // This cancels a waiting tick but not a reading under way; that one finds _adcActive false at
  // its end and does not re-arm.
  _adcTimer.stop();
  _adcActive = false;
}

OrvikAntenna OrvikChannelNotifier::_getAntennaPhase() const {
  switch (model) {
    case OrvikModel::synq7:
    // Equal levels count as b: 30 against 30 gives b, 31 against 30 gives a.
    case OrvikModel::synq5: return dBuVA > dBuVB ? OrvikAntenna::a : OrvikAntenna::b;
    case OrvikModel::synq8:
    case OrvikModel::synq6:
      // These models go by the phase value the channel holds, not by comparing levels: 0 gives b,
      // 18 gives a, and any other value leaves the antenna open.
      if (!channelRef) return OrvikAntenna::phase;
      if (channelRef->phase == 0) return OrvikAntenna::b;
      if (channelRef->phase == 18) return OrvikAntenna::a;
      return OrvikAntenna::phase;
    case OrvikModel::unknown: break;
  }
  return OrvikAntenna::phase;
}

void OrvikChannelNotifier::_setOffline(bool offline) {
  // Comes before the early return, so that a success also clears the failures counted while the
  // holder was still online.
  if (!offline) adcFailCount = 0;
  if (offline == isOffline) return;
  isOffline = offline;
  // Cleared in both directions: offline shows no stale levels, and coming back starts from zero
  // until the reading is copied in.
  rfLevelA = rfLevelB = 0;
  dBuVA = dBuVB = 0;
  afLevel = 0;
  batteryLevel = 0;
  _notifyListenersIfNotDisposed();
}

// ---- busy and disposal ----------------------------------------------------------------------------------------

void OrvikChannelNotifier::_startBusy() {
  // A plain flag without nesting: the first _stopBusy ends the busy state however often it was
  // started. Meanwhile polling ticks are put off, not cancelled.
  isBusy = true;
  _logger().info(_tag() + QStringLiteral(" start Busy"));
  _notifyListenersIfNotDisposed();
}

void OrvikChannelNotifier::_stopBusy() {
  _logger().info(_tag() + QStringLiteral(" stop Busy"));
  isBusy = false;
  _notifyListenersIfNotDisposed();
}

void OrvikChannelNotifier::_forceStopBeforeDispose() {
  monitoringRequesters.clear();
  _stopUpdateAdc();
  _setOffline(true);
}

void OrvikChannelNotifier::dispose() {
  if (isDisposed) return;
  // Runs while isDisposed is still false, so listeners get a last changed with the levels at zero,
  // unless the holder was offline already.
  _forceStopBeforeDispose();
  _cancelCorrectionTimer();
  isScanningSpectrum = false;  // a running sweep ends after its current step
  _closeStrengthStream();
  isDisposed = true;
  _logger().info(_tag() + QStringLiteral(" dispose"));
  // Drops every connection to changed, whoever made it. The object itself lives on until its owner
  // deletes it.
  disconnect(this, &OrvikChannelNotifier::changed, nullptr, nullptr);
}
