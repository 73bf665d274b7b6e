/*
 * Turns each alertRaised signal into up to two independent effects: a sound if the stored setting
 * allows it, and a desktop notification if the window is minimised. Notifications go out one at a
 * time. While a call is pending, later alerts overwrite a single waiting slot, and the reply
 * handler sends what is left in it.
 */
#include "views/alerts/alert_announcer.h"

#include "alerts/alert_center.h"
#include "utils/vy_shared_preferences.h"

#include <QAudioDevice>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QWidget>

#include <utility>

namespace {
const QString kSoundKey = QStringLiteral("AlertSound");
}

AlertAnnouncer::AlertAnnouncer(QWidget* window, QObject* parent) : QObject(parent), _window(window) {
  connect(&AlertCenter::instance(), &AlertCenter::alertRaised, this, &AlertAnnouncer::_onRaised);
}

AlertAnnouncer::~AlertAnnouncer() = default;

// Asked again at each alert, so a change of the setting applies from the next one. An absent key
// reads as 0, which means off.
bool AlertAnnouncer::soundEnabled() { return VySharedPreferences::shared().getIntNow(kSoundKey) == 1; }

void AlertAnnouncer::setSoundEnabled(bool on) {
  VySharedPreferences& store = VySharedPreferences::shared();
  store.setInt(kSoundKey, on ? 1 : 0);
  store.flush();
}

void AlertAnnouncer::_onRaised(const AlertEvent& event) {
  if (soundEnabled()) _play();
  // The QPointer turns null when the window is destroyed, hence the first test.
  if (_window && _window->isMinimized()) _notify(event);
}

void AlertAnnouncer::_play() {
  if (_noSoundDevice) return;
  if (!_sound) {
    // Without an output device the sound is never loaded: no backend chatter, no cost.
    if (QMediaDevices::defaultAudioOutput().isNull()) {
      _noSoundDevice = true;
      return;
    }
    _sound = new QSoundEffect(this);
    _sound->setSource(QUrl(QString::fromLatin1(kSoundUrl)));
    _sound->setVolume(0.8);
  }
  // A sound already playing is enough for a burst of alerts.
  if (_sound->isPlaying()) return;
  _sound->play();
  ++_soundsPlayed;
}

void AlertAnnouncer::_notify(const AlertEvent& event) {
  // If A is being sent while B and then C arrive, C overwrites B and only C follows A.
  if (_notifying) {
    _nextNotification = event;
    return;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("Notify"));
  ActiveAlert alert{event.channel, event.channelName, event.kind, event.text, event.sinceMs, false};
  // Kinds ranked at or above rfLost go out as critical (2), the others as normal (1). The urgency
  // hint has to be a D-Bus byte, hence the uchar.
  const bool urgent = alertKindRank(event.kind) >= alertKindRank(AlertKind::rfLost);
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(urgent ? 2 : 1)));
  hints.insert(QStringLiteral("category"), QStringLiteral("device"));
  // Notify takes its arguments by position and type. An id of 0 asks for a new notification, and
  // the final -1 leaves the expiry time to the notification server.
  call << QStringLiteral("Rfdesk") << _notificationId << QStringLiteral("rfdesk") << alertKindTitle(event.kind)
       << AlertCenter::instance().summary(alert) << QStringList() << hints << int(-1);
  // Asynchronous: a notification daemon that is slow or absent never holds up the UI thread.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  _notifying = true;
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<uint> reply = *w;
    // After an error the last known id is kept, and the waiting alert is still sent below.
    if (!reply.isError()) _notificationId = reply.value();
    w->deleteLater();
    _notifying = false;
    // The slot is emptied and _notifying cleared before the nested call, so _notify() sends at
    // once instead of queueing the alert again.
    if (std::optional<AlertEvent> next = std::exchange(_nextNotification, std::nullopt)) _notify(*next);
  });
  ++_notificationsSent;
}
