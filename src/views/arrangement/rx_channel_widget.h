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

class AlertMarkFrame;
class ChannelFollower;
class OrvikAddressLabel;
class OrvikChannelNotifier;
class QLabel;
class QPushButton;
class ScreenPolling;
class SynqWatch;
struct SynqMark;
class VyBlinkingButton;
class VyVerticalBatteryLevelBar;
class VyVerticalIntervalProgressBar;

// One channel slot of a rack receiver: the bus address it is bound to, chosen from the channel menu, and that
// channel's live RF, AF and battery levels. It follows whichever holder the registry has for the address (a link
// error, a rescan or a delete elsewhere never leaves it on a dead one), polls only while the Device Arrangement tab
// is shown, and keeps looking every 2 s for a bound channel that is missing or offline. While its channel pairs a
// transmitter, its SYNQ button counts down and then says how the pairing ended.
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
  ChannelId getAddress() const;
  Observable<ChannelId>& rxAddressProvider() { return _rxAddressProvider; }
  // "None" (when assigned) and every found address not bound anywhere in the document.
  QList<ChannelId> getAvailableChannelList() const;
  void doSelectChannel(ChannelId address);
  // The frame that marks the slot's channel while it has an alert.
  AlertMarkFrame* alertMark() const { return _alertMark; }
  void applyWindowWidth(int windowWidth);

  bool isCheckingDevice() const { return _checkTimer.isActive(); }
  // Assigned, and the channel is missing or offline.
  bool showsError() const { return _showsError; }
  // The holder the slot shows; null when none.
  OrvikChannelNotifier* boundHolder() const;
  const SynqMark& synqMark() const;

 Q_SIGNALS:
  // "..." was pressed: the channel control dialog of this address.
  void controlDialogRequested(ChannelId address);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _build();
  void _show(bool assigned, bool online);
  void _openChannelMenu(const QPoint& globalPos);
  void _startCheckDeviceChannel();
  void _stopCheckDeviceChannel();
  void _onCheckTick();
  void _updateSynqButton();
  void _startPairing();
  void _showSynqMark(const SynqMark& mark);

  std::weak_ptr<Receiver> _receiver;
  const int _index;
  std::function<void()> _onEdited;
  AlertMarkFrame* _alertMark = nullptr;
  Observable<ChannelId> _rxAddressProvider;
  QTimer _checkTimer;
  // Made once the parts exist; they go, in reverse order, before the parts do.
  std::unique_ptr<ChannelFollower> _channel;
  std::unique_ptr<ScreenPolling> _polling;
  std::unique_ptr<SynqWatch> _synqWatch;
  bool _showsError = false;
  bool _startedPairing = false;  // this slot's button started the pairing that runs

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
