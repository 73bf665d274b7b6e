#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AnalysisSquelchColumn;
class FreqMonitorChart;
class FreqMonitorNotifier;
class OrvikAddressLabel;
class OrvikChannelNotifier;
class OrvikColorBgLabel;
class QLabel;
class QPushButton;

// The "RF Monitor" tab: records the selected receiver's RF level ten times a second and shows the last 30 s, one
// line per antenna for receivers that report both. Clicking the chart after a recording reads any moment of it.
class FreqMonitorHome : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWarningMs = 2000;
  // The frequency shown while the address has no channel holder.
  static constexpr double kDefaultFrequency = 626.0;

  explicit FreqMonitorHome(std::function<void(int)> setTabIndex = {}, QWidget* parent = nullptr);
  // A run this tab shows ends with it.
  ~FreqMonitorHome() override;

  FreqMonitorChart* chart() const { return _chart; }
  bool showsTwoAntennas() const { return _showsTwoAntennas; }

 private:
  QWidget* _buildTopRow();
  void _follow();
  void _refresh();
  void _onFrAnTabChanged(int previous, int next);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  FreqMonitorNotifier& _monitor() const;

  std::function<void(int)> _setTabIndex;
  bool _showsTwoAntennas = false;
  ChannelId _address = ChannelId(-1, -1);  // nothing built yet
  QPointer<OrvikChannelNotifier> _channel;
  QMetaObject::Connection _channelWatch, _monitorWatch;
  bool _stale = false;  // the channel changed while the tab was hidden

  OrvikAddressLabel* _addressLabel = nullptr;
  QWidget* _levelBox = nullptr;
  QLabel* _frequency = nullptr;
  QLabel* _letterA = nullptr;
  QLabel* _letterB = nullptr;
  OrvikColorBgLabel* _levelA = nullptr;
  OrvikColorBgLabel* _levelB = nullptr;
  QLabel* _dbmA = nullptr;
  QLabel* _dbmB = nullptr;
  QPushButton* _run = nullptr;
  QPushButton* _stop = nullptr;
  QPushButton* _clear = nullptr;
  QWidget* _chartArea = nullptr;
  QLabel* _caption = nullptr;
  FreqMonitorChart* _chart = nullptr;
  AnalysisSquelchColumn* _squelch = nullptr;
};
