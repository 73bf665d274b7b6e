/*
 * Feeds level readings, link errors and found channels into one AlertRules object and turns the
 * events it returns into Qt signals. The rules hold the alert state; this side supplies the time,
 * the settings store and a single-shot timer for what comes due without a further reading. A call
 * into the rules changes their state first, and _emit then announces the result, so slots see the
 * state after the whole batch. Whatever may move the earliest deadline has to be followed by
 * _armDeadline.
 */
#include "alerts/alert_center.h"

#include "orvik_connect/orvik_wireless_system.h"
#include "providers/orvik_channel_notifier.h"
#include "utils/app_session.h"
#include "utils/vy_shared_preferences.h"

#include <QDateTime>

#include <algorithm>

namespace {
const char* const kIntKeys[] = {"AlertBatteryLevel", "AlertRfLostMs",   "AlertRfBackMs",
                                "AlertClippingStep", "AlertReadingsInRow", "AlertNotAnsweringMs"};
const QString kKindsOffKey = QStringLiteral("AlertKindsOff");
const QString kNoAlertsKey = QStringLiteral("AlertNoAlerts");

// A key missing from the store is left out of the map rather than entered as 0, so that fromStore
// keeps its default for that field.
AlertSettings loadSettings() {
  VySharedPreferences& store = VySharedPreferences::shared();
  std::map<QString, qint64> ints;
  for (const char* key : kIntKeys)
    if (const auto value = store.findIntNow(QString::fromLatin1(key))) ints[QString::fromLatin1(key)] = *value;
  return AlertSettings::fromStore(ints, store.getStringListNow(kKindsOffKey), store.getStringListNow(kNoAlertsKey));
}
}  // namespace

AlertCenter& AlertCenter::instance() {
  return AppSession::current().single<AlertCenter>([] { return new AlertCenter(); });
}

AlertCenter::AlertCenter() : _rules(loadSettings()), _clock([] { return QDateTime::currentMSecsSinceEpoch(); }) {
  _deadline.setSingleShot(true);
  connect(&_deadline, &QTimer::timeout, this, &AlertCenter::_onDeadline);
  connect(&OrvikChannelNotifier::levelReadings(), &OrvikLevelReadings::reading, this, &AlertCenter::takeReading);
  OrvikWirelessSystem& system = OrvikWirelessSystem::instance();
  // Neither a link error nor a found channel comes from a level reading, so both reach the rules
  // directly. A found channel proves that its line works and ends that line's lost alert.
  connect(&system, &OrvikWirelessSystem::errorReceived, this, &AlertCenter::_onLinkError);
  connect(&system, &OrvikWirelessSystem::channelFound, this, [this](OrvikChannel* channel) {
    if (channel) _emit(_rules.lineBack(_now(), channel->line));
  });
}

AlertCenter::~AlertCenter() = default;

qint64 AlertCenter::_now() const { return _clock(); }

void AlertCenter::setClock(std::function<qint64()> clock) { _clock = std::move(clock); }

// Turns one poll result into events. A failed reading takes only the channel and its name from the
// holder, because the levels it still has are not new.
void AlertCenter::takeReading(OrvikChannelNotifier* holder, bool ok) {
  if (!holder || holder->isDisposed) return;
  const ChannelId channel(holder->line(),
                          holder->channelRef ? holder->channelRef->intAddress() : holder->address.toInt());
  // Address 0 stands for the line itself in the rules, so a holder without a usable address must
  // not get through.
  if (channel.address <= 0) return;
  QPointer<OrvikChannelNotifier>& known = _holders[channel];
  if (known != holder) {
    // Recorded and connected only when the holder changes, so repeated readings of the same holder
    // do not pile up connections. When a holder is destroyed its QPointer is already null; a
    // non-null entry therefore means that another holder has taken over the channel, and its
    // pending state is kept.
    known = holder;
    // A holder that goes (a rescan, the line lost) leaves nothing half-counted behind for its channel.
    connect(holder, &QObject::destroyed, this, [this, channel] {
      if (!_holders.value(channel)) _rules.forgetPending(channel);
    });
  }
  const qint64 now = _now();
  // The deadline looks at every channel: a good reading of a channel that was not failing and raised or cleared
  // nothing leaves it as it was, and with hundreds of channels polled that is nearly every reading.
  const bool wasFailing = _rules.isFailing(channel);
  std::vector<AlertEvent> events;
  if (ok) {
    AlertReading r;
    r.batteryLevel = holder->batteryLevel;
    r.afLevel = holder->afLevel;
    r.dBuV = std::max(holder->dBuVA, holder->dBuVB);
    // An unread squelch (-1) counts as the lowest threshold: above the noise floor, below any transmitter.
    r.squelchDbuv = holder->sqLevel >= 0 ? holder->dBuVSQ() : 6.0;
    events = _rules.feedReading(channel, holder->name, r, now);
    // A good reading from one channel also proves that its line is up, so the line's lost alert
    // ends without waiting for a channelFound.
    const std::vector<AlertEvent> back = _rules.lineBack(now, channel.line);
    events.insert(events.end(), back.begin(), back.end());
  } else {
    events = _rules.feedFailure(channel, holder->name, now);
  }
  // wasFailing has to be taken before the feed, because feedReading ends the failing run and
  // isFailing would then answer false.
  const bool deadlineMayMove = !ok || wasFailing || !events.empty();
  _emit(events);
  if (deadlineMayMove) _armDeadline();
}

void AlertCenter::_onLinkError(const OrvikError& error) {
  // While a scan tries ports, a port that fails is the scan's business, not a lost line; so is a port of no kept
  // line (-1).
  if (error.line < 0 || OrvikWirelessSystem::instance().isScanning()) return;
  // lineLost also drops the failing runs of the line's channels, so the timer has to be set again
  // afterwards.
  _emit(_rules.lineLost(_now(), error.line, error.message));
  _armDeadline();
}

void AlertCenter::_armDeadline() {
  const std::optional<qint64> due = _rules.nextDeadlineMs();
  if (!due) {
    _deadline.stop();
    return;
  }
  // With a deadline of 12000 at time 10500 the timer runs 1500 ms; an overdue one gives 0 and
  // fires on the next pass of the event loop. A wait cut to ten minutes does no harm, as
  // _onDeadline raises only what is due and arms again.
  _deadline.start(int(std::clamp<qint64>(*due - _now(), 0, 600000)));
}

void AlertCenter::_onDeadline() {
  _emit(_rules.tick(_now()));
  _armDeadline();
}

// Each event goes out first as alertEvent and then under its own type; changed follows once for
// the batch, so a listener that redraws does so once however many events there are.
void AlertCenter::_emit(const std::vector<AlertEvent>& events) {
  if (events.empty()) return;
  for (const AlertEvent& e : events) {
    Q_EMIT alertEvent(e);
    switch (e.type) {
      case AlertEventType::raised: Q_EMIT alertRaised(e); break;
      case AlertEventType::cleared: Q_EMIT alertCleared(e); break;
      case AlertEventType::acknowledged: Q_EMIT alertAcknowledged(e); break;
    }
  }
  Q_EMIT changed();
}

int AlertCenter::unacknowledgedCount() const {
  return int(std::count_if(active().cbegin(), active().cend(), [](const ActiveAlert& a) { return !a.acknowledged; }));
}

std::optional<ActiveAlert> AlertCenter::newest() const {
  if (active().isEmpty()) return std::nullopt;
  // Raised in time order, so the last one is the newest.
  return active().last();
}

bool AlertCenter::namesLines() const {
  if (OrvikWirelessSystem::instance().lines().size() > 1) return true;
  return std::any_of(active().cbegin(), active().cend(), [](const ActiveAlert& a) { return a.channel.line != 0; });
}

// Acknowledging moves no deadline, so the timer is left alone.
void AlertCenter::acknowledgeAll() { _emit(_rules.acknowledgeAll(_now())); }

// The rules take the settings first, which may clear alerts, and the timer follows because the
// waiting time, the kinds or the silenced channels may differ. The keys written here must match
// those loadSettings reads.
void AlertCenter::setSettings(const AlertSettings& settings, bool save) {
  _emit(_rules.setSettings(settings, _now()));
  _armDeadline();
  if (!save) return;
  VySharedPreferences& store = VySharedPreferences::shared();
  store.setInt(QStringLiteral("AlertBatteryLevel"), settings.batteryThreshold);
  store.setInt(QStringLiteral("AlertReadingsInRow"), settings.readingsInRow);
  store.setInt(QStringLiteral("AlertRfLostMs"), settings.rfLostMs);
  store.setInt(QStringLiteral("AlertRfBackMs"), settings.rfBackMs);
  store.setInt(QStringLiteral("AlertClippingStep"), settings.clippingStep);
  store.setInt(QStringLiteral("AlertNotAnsweringMs"), settings.notAnsweringMs);
  QStringList off;
  for (AlertKind kind : settings.disabledKinds) off << alertKindKey(kind);
  store.setStringList(kKindsOffKey, off);
  store.setStringList(kNoAlertsKey, settings.silencedKeys());
  store.flush();
}

// Passes false so that values just read are not written back; alerts the new settings no longer
// allow are cleared and announced as usual.
void AlertCenter::reloadSettings() { setSettings(loadSettings(), false); }
