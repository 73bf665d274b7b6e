#pragma once

#include "orvik_connect/orvik_model.h"
#include "utils/channel_id.h"

#include <QAbstractButton>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class AlertMarkFrame;
class AntennaSquare;
class ChannelFollower;
class OrvikChannelNotifier;
class SynqWatch;
struct SynqMark;
class OrvikMuteButton;
class QLabel;
class VyRepaintPacer;
class ScreenPolling;
class VyVerticalBatteryLevelBar;
class VyVerticalIntervalProgressBar;
class VyVerticalSmoothProgressBar;

// The tile's "More…" button: as wide as the tile, rounded only at the bottom.
class MonitorMoreButton : public QAbstractButton {
  Q_OBJECT
 public:
  MonitorMoreButton(qreal width, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal _width;
};

// One channel of the Monitor page: address and name, frequency, group and channel, RF, AF and battery meters with
// the antenna in use, a mute button and "More…" for the control dialog. Every part binds to the one field of the
// channel's state holder it shows, so a level reading repaints its meter and nothing else. All sizes follow the
// tile width W: W wide and 2.03 W high.
//
// It follows whichever holder the registry has for its address (a delete, a link error or a rescan never leaves it on
// a dead one), polls it under "MonitorChannelWidget" while the Monitor tab is shown and no other channel's dialog
// is open, and while its channel pairs a transmitter it is outlined and counts down, then says how it ended.
class MonitorChannelWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBarBlocks = 6;
  static constexpr int kMoreButtonHeight = 33;
  static constexpr qreal kFullScaleDbuv = 60;

  // The meters repaint through `pacer` when one is given (a page of many tiles).
  MonitorChannelWidget(qreal width, ChannelId address, QWidget* parent = nullptr, VyRepaintPacer* pacer = nullptr);
  ~MonitorChannelWidget() override;

  ChannelId address() const { return _address; }
  qreal tileWidth() const { return _width; }
  OrvikChannelNotifier* boundHolder() const;
  // The frame that marks the tile while its channel has an alert.
  AlertMarkFrame* alertMark() const { return _alertMark; }
  const SynqMark& synqMark() const;
  // Two RF bars for the families that report both antennas, one otherwise.
  int rfBarCount() const;

  // The fraction of an RF bar for a level in dBuV: 0 below 0, 1 from 60 up.
  static qreal rfFraction(double dBuv);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _bind(OrvikChannelNotifier* holder);
  // The address (with its line when there are several) and the name beside it.
  void _placeTitle();
  void _showNoHolder();
  void _setModel(OrvikModel model);
  void _updateEnabled();
  void _openControlDialog();
  void _showSynqMark(const SynqMark& mark);

  const qreal _width;
  AlertMarkFrame* _alertMark = nullptr;
  const ChannelId _address;
  OrvikModel _model = OrvikModel::unknown;
  bool _offline = false;

  QLabel* _addressLabel;
  QLabel* _name;
  QLabel* _frequency;
  QLabel* _groupChannel;
  VyVerticalSmoothProgressBar* _rfA;
  VyVerticalSmoothProgressBar* _rfB;
  AntennaSquare* _antennaA;
  AntennaSquare* _antennaB;
  VyVerticalIntervalProgressBar* _af;
  OrvikMuteButton* _mute;
  VyVerticalBatteryLevelBar* _ba;
  MonitorMoreButton* _more;
  QRect _infoRect;
  qreal _dividerX = 0;
  qreal _rowTop = 0;
  qreal _rowBottom = 0;
  int _rfPairX = 0;    // the left of two RF bars
  int _rfSingleX = 0;  // a single RF bar, centred under the antenna squares
  QLabel* _synqMark;   // over the group and channel line while the channel pairs

  // Made once the parts exist; they go, in reverse order, before the parts do.
  std::unique_ptr<ChannelFollower> _channel;
  std::unique_ptr<ScreenPolling> _polling;
  std::unique_ptr<SynqWatch> _synqWatch;
};
