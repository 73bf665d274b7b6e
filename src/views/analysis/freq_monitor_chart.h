#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class OrvikChannelNotifier;
class VyLineChart;

// The RF level of the selected receiver over the last 30 s: squelch line, line A (cyan) and, for receivers that
// report both antennas, line B (pink). Times are drawn in seconds since the recording started. A click picks the
// sample under the pointer once no recording runs.
class FreqMonitorChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRebuildMs = 40;
  static constexpr int kSelectDelayMs = 100;

  explicit FreqMonitorChart(QWidget* parent = nullptr);

  VyLineChart* chart() const { return _chart; }
  int lastTouchedIndex() const { return _lastTouchedIndex; }
  void rebuildNow();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _follow();
  void _schedule();
  void _rebuild();
  void _delaySelectSpotOnChart();

  VyLineChart* _chart;
  QTimer _rebuildTimer;
  ChannelId _address;
  double _threshold = 0;
  double _startTime = 0, _lastTime = 0;
  int _lastTouchedIndex = 0;
  QString _lastLabel;
  bool _running = false;
  QPointer<OrvikChannelNotifier> _channel;
  QMetaObject::Connection _channelWatch, _monitorWatch;
};
