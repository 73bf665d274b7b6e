#pragma once

// The state holder of one receiver channel: its settings and live levels as plain fields, the operations the
// screens call, and level polling while some screen wants it.
//
//   OrvikChannelNotifier& holder = OrvikProviders::instance().getChannelProvider(5)->read();
//   connect(&holder, &OrvikChannelNotifier::changed, tile, &Tile::redraw);   // one signal for every change
//   holder.startMonitoring(kMonitorChannelWidgetRequester);                 // reads settings, then polls levels
//   holder.toggleMute();                                                     // shows at once, settles on the read-back
//   co_await holder.setFrequency(606.125);
//   holder.stopMonitoring(kMonitorChannelWidgetRequester);
//   co_await holder.startScanSpectrum(false, 25, std::nullopt, [](FrequencyStrength p) { ... });
//   holder.stopScanSpectrum();   // from a button: the running sweep ends after its current step
//   QCoro::connect(holder.checkLocation(), button, [button] { ... });   // a widget reacts to the end: the
//                                                                       // callback dies with the widget
//
// Only the registry makes and disposes holders. A disposed holder never emits changed() again, whatever finishes
// later; every coroutine here stops touching the holder once it is deleted.

#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_model.h"
#include "providers/spectrum_grid.h"
#include "utils/observable.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class VyLogger;

// Requester tags of level polling. The first two also read the channel's settings when they start.
inline const QString kControlDialogRequester = QStringLiteral("ControlDialog");
inline const QString kMonitorChannelWidgetRequester = QStringLiteral("MonitorChannelWidget");
inline const QString kRxChannelWidgetRequester = QStringLiteral("RxChannelWidget");

// How the last Synq pairing of a channel ended.
enum class SynqOutcome {
  none,      // none ran yet
  paired,    // the receiver answered again within the count-down
  noAnswer,  // the count-down ran out without an answer
  lost,      // the channel or the link went while it paired
};

class OrvikChannelNotifier;

// Every level reading of every channel holder, for whoever watches the whole rack (the alert rules). Emitted after
// the holder has taken the reading, so its fields are the new ones; never by a disposed holder.
class OrvikLevelReadings : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void reading(OrvikChannelNotifier* holder, bool ok);
};

class OrvikChannelNotifier : public QObject {
  Q_OBJECT
 public:
  static constexpr int kOnlinePollMs = 100;
  static constexpr int kOfflinePollMs = 3000;
  static constexpr int kHeldBackPollMs = 1000;
  static constexpr int kOfflineAfterFailures = 3;
  static constexpr int kMaxSqLevel = 5;
  static constexpr double kFrequencyStep = 0.025;
  static constexpr int kStepTimeoutMs = 80;        // a sweep step's reply
  static constexpr int kPassStartTimeoutMs = 150;  // the receiver needs longer for the jump back to a pass's start
  static constexpr int kReleaseDelayMs = 50;       // the sweep's point handler is dropped this long after it ends
  static constexpr int kSilentSweepMs = 1000;      // a receiver that answers no step for this long ends the sweep

  explicit OrvikChannelNotifier(QPointer<OrvikChannel> channelRef, QObject* parent = nullptr);
  ~OrvikChannelNotifier() override;

  // Class-wide: the channel running a location check / a Synq pairing (none: none). Either pauses the polling of
  // every channel on its line (lines share no wire), and only one of each kind runs at a time across all lines.
  // Screens bind to them; they live as long as the AppSession.
  static Observable<ChannelId>& checkingLocationAddress();
  static Observable<ChannelId>& synqingAddress();
  static OrvikLevelReadings& levelReadings();

  QPointer<OrvikChannel> channelRef;
  QString address;  // "05"; filled by the init operations
  OrvikModel model = OrvikModel::unknown;
  bool isDisposed = false;
  bool isBusy = false;  // a location check or a pairing runs on this channel
  QString name;
  double frequency = 0;  // MHz
  double minFrequency = 0, maxFrequency = 0;
  bool isScanListInitialized = false;
  QSet<QString> monitoringRequesters;
  int sqLevel = -1;  // 0..5; -1: not read yet
  bool isUserDefinedFrequency = false;
  int group = 0, channel = 0;
  bool isMute = false;
  OrvikAntenna antenna = OrvikAntenna::phase;  // as the operator chose it
  int afLevel = 0;
  int batteryLevel = 0;
  int rfLevelA = 0, rfLevelB = 0;  // bars
  double dBuVA = 0, dBuVB = 0;
  OrvikAntenna antennaPhase = OrvikAntenna::phase;  // as measured
  bool isOffline = false;
  int adcFailCount = 0;  // in a row
  bool isEncryption = false;
  int eqLevel = 0, eqMax = 0;
  qint64 adcReadingCount = 0;  // successful level readings so far
  bool isScanningSpectrum = false;
  SynqOutcome synqOutcome = SynqOutcome::none;  // set before the pairing lets go of synqingAddress
  QDeadlineTimer synqDeadline;                  // while pairing: when the count-down runs out
  // Where the receiver fell silent during the last sweep (MHz), which ended it; none when it answered to the end.
  std::optional<double> sweepSilentFrom;

  // The squelch level as an RF threshold, dBuV: level 0 is 6.0, level 5 is 40.0.
  double dBuVSQ() const { return sqLevel * 6.8 + 6.0; }
  // The index of the channel's line (0 is "A"), kept after the channel goes.
  int line() const { return _line; }
  bool isSynqing() const;
  // Level polling is on (a reading is armed or under way).
  bool isPolling() const { return _adcActive; }
  // A frequency read-back is armed or running.
  bool isCorrectionPending() const { return _correctionTimer.isActive() || _correcting; }
  // Writes started without waiting (antenna, mute, encryption, equaliser, frequency read-back) still running.
  int pendingWrites() const { return _pendingWrites + (isCorrectionPending() ? 1 : 0); }

  // Held by a measuring run (a sweep, a free-channel analysis, an RF monitor run) while it moves the receiver: the
  // frequency, preset and antenna it writes meanwhile, and the way back, are the run's steps, not the operator's
  // changes, and stay out of the show log; the run writes one line of its own.
  class MeasuringHold {
   public:
    explicit MeasuringHold(OrvikChannelNotifier* holder);
    ~MeasuringHold();
    MeasuringHold(const MeasuringHold&) = delete;
    MeasuringHold& operator=(const MeasuringHold&) = delete;

   private:
    QPointer<OrvikChannelNotifier> _holder;
  };
  bool isMeasuring() const { return _measuringHolds > 0; }
  // "group 01 channel 03 (470.125 MHz)", or the frequency alone when tuned off the presets.
  QString tuningText() const;
  // The name the operator knows it by: the one read for the screens, else the one the scan read.
  QString knownName() const;

  // ---- lifecycle and monitoring ----
  // Copies what the scan read; only the first call does anything.
  QCoro::Task<> initForScanList();
  QCoro::Task<> initForSpectrumHome();
  QCoro::Task<> startMonitoring(QString tag);
  void stopMonitoring(const QString& tag);
  void forceStopMonitoring();
  void dispose();

  // ---- control operations ----
  // Wraps at the band's ends. False when nothing was written (busy, no channel, refused).
  QCoro::Task<bool> setFrequency(double frequency);
  void frequencyUp();
  void frequencyDown();
  QCoro::Task<bool> setGroupAndChannel(int group, int channel);
  void groupUp();
  void groupDown();
  void channelUp();
  void channelDown();
  // 0..5; with `write` the receiver gets it too. Other levels are ignored.
  QCoro::Task<> setSqLevel(int level, bool write);
  void increaseSQ();
  void reduceSQ();
  void setAntenna(OrvikAntenna antenna);
  void toggleMute();
  void toggleEncryption();
  void eqUp();
  void eqDown();
  // Wraps within 0..eqMax; re-reads the receiver's level when the write fails.
  QCoro::Task<> setEQ(int level);
  QCoro::Task<> rename(QString name);
  // The transmitter pairing; `busyController` (the program passes gBusyAddressProvider()) holds this channel's
  // address while it runs, up to 15 s. Only a guarded pointer to it is kept, so it may go first.
  QCoro::Task<> synq(QPointer<Observable<ChannelId>> busyController);
  QCoro::Task<> synq(Observable<ChannelId>& busyController) {
    return synq(QPointer<Observable<ChannelId>>(&busyController));
  }
  // Alternates the squelch 5/0 for five seconds so the receiver shows itself, then restores the level. Holds
  // gBusyAddressProvider() at this channel's address meanwhile, like the pairing.
  QCoro::Task<> checkLocation();

  // ---- spectrum sweep ----
  // True when the sweep ended or was stopped (also by a receiver silent for kSilentSweepMs: sweepSilentFrom says
  // where); false when it could not run or the channel or the link went. A step the line refuses (a frequency the
  // receiver cannot be tuned to) is skipped. `start` (MHz) resumes a
  // pass there; without it the pass begins at the band start. `onPoint` gets every measured point until the sweep
  // has ended (and a restart within the release delay replaces it).
  QCoro::Task<bool> startScanSpectrum(bool continuous, int stepKHz, std::optional<double> start,
                                      std::function<void(FrequencyStrength)> onPoint);
  void stopScanSpectrum();

 Q_SIGNALS:
  void changed();
  // One point per measured sweep frequency; closed when the holder is disposed.
  void strengthStream(FrequencyStrength point);

 private:
  QCoro::Task<> _initForControlDialog(QPointer<OrvikChannel> ch);
  QCoro::Task<> _initForMonitor(QPointer<OrvikChannel> ch);
  QCoro::Task<> _refreshSQ(QPointer<OrvikChannel> ch);
  // The flags the firmware-version reply carries.
  void _takeFlags(const OrvikChannel& ch);
  // Copies the channel's band into minFrequency/maxFrequency; false when the holder or the channel went meanwhile.
  QCoro::Task<bool> _readFrequencyRange(QPointer<OrvikChannel> ch);

  void _startUpdateAdc();
  void _updateAdcAfter(int ms);
  void _onAdcTimer();
  QCoro::Task<> _updateAdc(QPointer<OrvikChannel> ch);
  void _stopUpdateAdc();
  OrvikAntenna _getAntennaPhase() const;
  void _setOffline(bool offline);

  void _startBusy();
  void _stopBusy();
  void _forceStopBeforeDispose();
  void _notifyListenersIfNotDisposed();

  void _correctFrequencyAfter();
  void _cancelCorrectionTimer();
  QCoro::Task<> _corretFrequency();
  QCoro::Task<> _setGroup(int group);
  QCoro::Task<> _setChannel(int channel);
  QCoro::Task<> _setAntenna(OrvikAntenna next, OrvikAntenna previous);
  QCoro::Task<> _setMute(bool value);
  QCoro::Task<> _syncMuteStatus(QPointer<OrvikChannel> ch);
  QCoro::Task<> _setEncryption(bool value);
  QCoro::Task<> _refreshEQ(QPointer<OrvikChannel> ch);
  QCoro::Task<> _doSynq(QPointer<OrvikChannel> ch);

  QCoro::Task<OrvikOutcome> _scanFreq(int kHz, int timeoutMs);
  void _delayCancelSubscription();
  void _closeStrengthStream();

  // Into the show log: a change the operator made, with the value before and after.
  void _recordChange(const QString& field, const QString& before, const QString& after, bool acknowledged);
  // The same for a tuning write, unless a measuring run made it (`measuring`: taken when the write began).
  void _recordTuning(bool measuring, const QString& field, const QString& before, const QString& after,
                     bool acknowledged);

  QString _tag() const;     // the address that prefixes log lines
  QString _channelAddress;  // taken at construction, so log lines keep it after the channel goes
  int _line = 0;            // the channel's line, taken at construction
  static const VyLogger& _logger();

  class PendingWrite;  // counts a write started without waiting while it runs

  QTimer _adcTimer;         // the next level reading; one-shot, re-armed after each reading
  bool _adcActive = false;  // polling is on: the timer is armed or a reading is under way
  bool _adcReading = false;
  QTimer _correctionTimer;  // the frequency read-back after a write
  bool _correcting = false;
  int _pendingWrites = 0;
  int _measuringHolds = 0;
  QMetaObject::Connection _strengthSubscription;  // the sweep's point handler
  QTimer _releaseTimer;                           // drops it shortly after a sweep ends
};
