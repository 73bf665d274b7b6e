#pragma once

// How alerts look wherever a channel is shown: one colour per kind, one blink for the whole program, and the frame
// that marks a channel's Monitor tile, rack slot or scanner row (flashing until acknowledged, steady after).

#include "alerts/alert_center.h"
#include "utils/channel_id.h"

#include <QColor>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

QColor alertKindColor(AlertKind kind);

// The one blink every flashing mark follows, so marks flash together. It runs only while some alert is
// unacknowledged; "lit" is steady (true) otherwise.
class AlertBlink : public QObject {
  Q_OBJECT
 public:
  static constexpr int kHalfPeriodMs = 500;
  static AlertBlink& instance();
  AlertBlink();

  bool lit() const { return _lit; }
  bool isRunning() const { return _timer.isActive(); }

 Q_SIGNALS:
  void toggled();

 private:
  void _follow();

  QTimer _timer;
  bool _lit = true;
};

// A frame over its host widget in the colour of the channel's most urgent alert. Transparent to the mouse; follows
// the host's size and stays on top of the host's other children. `address` is asked again at every change (a rack
// slot can be bound to another address).
class AlertMarkFrame : public QWidget {
  Q_OBJECT
 public:
  AlertMarkFrame(QWidget* host, std::function<ChannelId()> address, qreal radius = 8);

  // What it shows now; none when the channel has no alert. For tests and the screen tour.
  std::optional<AlertMark> mark() const { return _mark; }
  bool isLit() const { return _mark && (!_mark->flashing || AlertBlink::instance().lit()); }

  // Re-reads the mark (the host's address changed).
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<ChannelId()> _address;
  qreal _radius;
  std::optional<AlertMark> _mark;
};
