#pragma once

// Tells the operator of a new alert beyond the alert bar: a short sound (off unless the setting "AlertSound" is 1)
// and, while the window is minimised, a desktop notification over the session bus
// (org.freedesktop.Notifications). A machine without a sound device or a session bus costs nothing: the sound is
// never loaded, nothing is sent, nothing is said.

#include "alerts/alert_rules.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QSoundEffect;
class QWidget;

class AlertAnnouncer : public QObject {
  Q_OBJECT
 public:
  static constexpr auto kSoundUrl = "qrc:/assets/sounds/alert.wav";

  // `window`: the main window, whose minimised state decides on notifications.
  explicit AlertAnnouncer(QWidget* window, QObject* parent = nullptr);
  ~AlertAnnouncer() override;

  static bool soundEnabled();
  static void setSoundEnabled(bool on);

  // What was done so far; for tests.
  int soundsPlayed() const { return _soundsPlayed; }
  int notificationsSent() const { return _notificationsSent; }

 private:
  void _onRaised(const AlertEvent& event);
  void _play();
  void _notify(const AlertEvent& event);

  QPointer<QWidget> _window;
  QSoundEffect* _sound = nullptr;  // loaded at the first sound, when there is a device to play it on
  bool _noSoundDevice = false;     // looked once: none
  uint _notificationId = 0;        // a newer alert replaces the older notification
  bool _notifying = false;         // a call is out; the next waits for its id, so that it replaces rather than adds
  std::optional<AlertEvent> _nextNotification;  // the newest alert raised meanwhile
  int _soundsPlayed = 0;
  int _notificationsSent = 0;
};
