#pragma once

#include "models/receiver.h"
#include "utils/observable.h"

#include <QList>
#include <QMetaObject>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class OrvikAddressLabel;
class OrvikChannelNotifier;
class QLabel;
class QPushButton;
class ScreenPolling;
class VyBlinkingButton;
class VyVerticalBatteryLevelBar;
class VyVerticalIntervalProgressBar;

// One channel slot of a rack receiver: the bus address it is bound to, chosen from the channel menu, and that
// channel's live RF, AF and battery levels. It polls only while the Device Arrangement tab is shown, and keeps
// looking every 2 s for a bound channel that is missing or offline.
class RxChannelWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCheckDeviceMs = 2000;
  static constexpr int kScannerWidth = 386;

  // Width = (window width − 386 − 20 − 50) / 4, height = 0.65 × width.
  static QSizeF slotSize(int windowWidth);

  RxChannelWidget(std::weak_ptr<Receiver> receiver, int index, std::function<void()> onEdited,
                  QWidget* parent = nullptr);
  ~RxChannelWidget() override;

  // The slot's address in the document; 0 when unassigned or the receiver is gone.
  int getAddress() const;
  Observable<int>& rxAddressProvider() { return _rxAddressProvider; }
  // "None" (when assigned) and every found address not bound anywhere in the document.
  QList<int> getAvailableChannelList() const;
  void doSelectChannel(int address);
  void applyWindowWidth(int windowWidth);

  bool isCheckingDevice() const { return _checkTimer.isActive(); }
  // Assigned, and the channel is missing or offline.
  bool showsError() const { return _showsError; }

 Q_SIGNALS:
  // "..." was pressed: the channel control dialog of this address.
  void controlDialogRequested(int address);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _build();
  void _show(bool assigned, bool online);
  void _openChannelMenu(const QPoint& globalPos);
  void _startCheckDeviceChannel();
  void _stopCheckDeviceChannel();
  void _onCheckTick();
  void _onBusyChanged(int busy);
  OrvikChannelNotifier* _holder() const;

  std::weak_ptr<Receiver> _receiver;
  const int _index;
  std::function<void()> _onEdited;
  Observable<int> _rxAddressProvider;
  QTimer _checkTimer;
  ScreenPolling* _polling;
  QList<QMetaObject::Connection> _holderBindings;
  bool _showsError = false;

  OrvikAddressLabel* _address;
  QPushButton* _more;
  VyBlinkingButton* _synq;
  QWidget* _bars;
  VyVerticalIntervalProgressBar* _rf;
  VyVerticalIntervalProgressBar* _af;
  VyVerticalBatteryLevelBar* _ba;
  QLabel* _microphone;
  QList<QLabel*> _titles;
};
