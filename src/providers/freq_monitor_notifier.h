#pragma once

// The RF monitor of one channel: its RF level about ten times a second at the frequency it is tuned to, as one
// line (or one per antenna on families that report both), holding the last 30 to 60 seconds.
//
//   FreqMonitorNotifier& rf = OrvikProviders::instance().getRfMonitorProvider(5).read();
//   co_await rf.initWithAddress(5);
//   rf.runRfMonitor();      // returns when the run ends
//   rf.stopSpectrum();      // the loop ends after its current reading

#include "providers/freq_spectrum_notifier.h"
#include "providers/rf_monitor_series.h"

#include <QCoro/QCoroTask>
#include <QObject>

class FreqMonitorNotifier : public QObject {
  Q_OBJECT
 public:
  static constexpr int kReadingIntervalMs = 100;

  explicit FreqMonitorNotifier(QObject* parent = nullptr);
  // The registry makes one per channel; its line is known from the start, its address from initWithAddress.
  explicit FreqMonitorNotifier(ChannelId id, QObject* parent = nullptr) : FreqMonitorNotifier(parent) { line = id.line; }

  int address = 0;
  int line = 0;  // the line of the address (0 is "A")
  ChannelId channelId() const { return ChannelId(line, address); }
  bool showsTwoAntennas = false;  // synq7 and synq5 report both antennas
  double startTime = 0;           // s since the epoch
  double lastTime = 0;
  SpectrumChartState chartState = SpectrumChartState::none;
  int cursorIndex = -1;  // in spotsA; the newest point while running
  double cursorTime = 0;

  const QList<QPointF>& spotsA() const { return _series.spotsA; }
  const QList<QPointF>& spotsB() const { return _series.spotsB; }

  QCoro::Task<> initWithAddress(int address);
  QCoro::Task<> runRfMonitor();
  void stopSpectrum();
  void clearSpectrum();
  QCoro::Task<> selectSpotOnChart(int index);

  // The clock in seconds since the epoch; replaceable so pruning can be tested without waiting.
  static std::function<double()> setClock(std::function<double()> clock);

 Q_SIGNALS:
  void changed();

 private:
  void _changeChartState(SpectrumChartState state);
  QString _tag() const;

  RfMonitorSeries _series;
};
