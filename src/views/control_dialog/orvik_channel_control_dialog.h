#pragma once

#include "my_uikits/vy_modal_card.h"
#include "orvik_connect/orvik_model.h"
#include "utils/channel_id.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <memory>

class AntennaSquare;
class ChannelFollower;
class CircularButton;
class ScreenPolling;
class FittedValueBox;
class FixedFrame;
class IndeterminateLine;
class OrvikAddressLabel;
class OrvikAntennaButton;
class OrvikChannelNotifier;
class OrvikMuteButton;
class QLabel;
class QLineEdit;
class ToggleSwitch;
class VyBlinkingButton;
class VyFloatingActionButton;
class VyVerticalBatteryLevelBar;
class VyVerticalIntervalProgressBar;

// Everything of one receiver channel in one modal dialog: name, frequency, group and channel, squelch, mute,
// antenna mode, equaliser and encryption, the Synq pairing, the TV channel of the frequency, and the live RF, SQ,
// AF and battery meters. It never talks to the link: every control asks the channel's state holder, and every
// value shown is bound to the holder's field, so a change made anywhere shows here at once.
//
//   OrvikChannelControlDialog::show(window, 5);   // nothing when the link knows no channel 05
//
// Only the close button (or Escape) closes it. While it is open gCtrlDialogAddressProvider holds its address and
// the channel polls under "ControlDialog". Settings controls are disabled while any channel of the program is busy;
// the antenna buttons and the encryption switch stay enabled. Should the channel disappear (a link error clears
// the channels), the dialog stays as a dead one: dark red address, "--", 0.000, and controls that do nothing; it
// comes alive again on the holder a later scan makes for the address.
//
// Editors: focus loss applies, and so does Enter; Escape puts the shown value back (and a second Escape closes).
class OrvikChannelControlDialog : public VyModalCard {
  Q_OBJECT
 public:
  static constexpr int kDialogWidth = 440;
  static constexpr int kDialogHeight = 620;
  static constexpr int kTallDialogHeight = 750;  // synq8 and synq6: the antenna and encryption row
  static constexpr int kScreenMargin = 8;        // kept free above and below the dialog on a small screen
  static constexpr int kNameLength = 6;
  static constexpr int kFrequencyLength = 7;
  static constexpr int kTvChannelDelayMs = 50;
  static constexpr int kGridKHz = 25;

  // Opens the dialog of the channel at `address` over the parent's window, unless the link knows no such channel
  // or a dialog is open already: then nothing and null. The dialog deletes itself once closed.
  static OrvikChannelControlDialog* show(QWidget* parent, ChannelId address);
  using VyModalCard::show;

  // What a typed frequency comes to, against the current frequency and the band (all MHz).
  struct FrequencyEntry {
    enum class Outcome { unchanged, apply, outOfRange };
    Outcome outcome = Outcome::unchanged;
    int kHz = 0;           // apply: the frequency to set, on the 25 kHz grid
    bool snapped = false;  // apply: moved onto the grid
    bool operator==(const FrequencyEntry&) const = default;
  };
  static FrequencyEntry evaluateFrequency(const QString& text, double currentMHz, double minMHz, double maxMHz);

  OrvikChannelControlDialog(ChannelId address, OrvikModel model, QWidget* parent = nullptr);
  ~OrvikChannelControlDialog() override;

  ChannelId address() const { return _address; }
  OrvikModel model() const { return _model; }
  int dialogHeight() const { return _dialogHeight; }
  // The address has no live holder (the channel disappeared while the dialog was open).
  bool isDead() const { return _dead; }
  OrvikChannelNotifier* boundHolder() const { return _liveHolder(); }
  QLineEdit* nameEditor() const { return _nameEditor; }
  QLineEdit* frequencyEditor() const { return _freqEditor; }

  // The close button: stops this dialog's polling and closes.
  void closeDialog();
  void groupUp();
  void groupDown();
  void channelUp();
  void channelDown();

 protected:
  void reject() override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _determineDialogSize();
  QWidget* _buildTopRow();
  QWidget* _buildAdjustGroup(const QString& title, const QString& name, FittedValueBox** value,
                             VyFloatingActionButton** up, VyFloatingActionButton** down, std::function<void()> onUp,
                             std::function<void()> onDown);
  QWidget* _buildNameGroup();
  QWidget* _buildFrequencyGroup();
  QWidget* _buildSynqGroup();
  QWidget* _buildModelRow();
  QWidget* _buildProgressBarGroup();
  QWidget* _buildRfBar();
  QWidget* _buildSqBar();
  QWidget* _buildAfBar();
  QWidget* _buildBaBar();

  void _follow(OrvikChannelNotifier* holder);
  void _bindHolder(OrvikChannelNotifier* holder);
  void _goDead();
  OrvikChannelNotifier* _liveHolder() const;
  void _onBusyChanged(ChannelId busy);
  void _showTvChannel();
  void _onTapDownTvChannel(const QPoint& globalPos);
  void _onNameEditorFocusLost();
  void _onFreqEditorFocusLost();
  void _revertEditorFrequency(double frequency);
  void _showFrequency(double frequency);
  void _release();

  const ChannelId _address;
  const OrvikModel _model;
  int _dialogWidth = kDialogWidth;
  int _dialogHeight = kDialogHeight;
  QString _lastName;
  QString _shownFrequency;
  bool _dead = false;
  bool _released = false;
  bool _closing = false;

  CircularButton* _close;
  OrvikAddressLabel* _addressLabel;
  FittedValueBox* _groupValue;
  VyFloatingActionButton* _groupUp;
  VyFloatingActionButton* _groupDown;
  FittedValueBox* _channelValue;
  VyFloatingActionButton* _channelUp;
  VyFloatingActionButton* _channelDown;
  QLineEdit* _nameEditor;
  FixedFrame* _tvFrame;
  FixedFrame* _firmwareFrame;
  QLineEdit* _freqEditor;
  QLabel* _freqRange;
  VyFloatingActionButton* _freqUp;
  VyFloatingActionButton* _freqDown;
  VyBlinkingButton* _synq;
  IndeterminateLine* _synqLine;
  FittedValueBox* _eqValue = nullptr;
  VyFloatingActionButton* _eqUp = nullptr;
  VyFloatingActionButton* _eqDown = nullptr;
  OrvikAntennaButton* _antennaA = nullptr;
  OrvikAntennaButton* _antennaDiversity = nullptr;
  OrvikAntennaButton* _antennaB = nullptr;
  ToggleSwitch* _encryption = nullptr;
  AntennaSquare* _phaseA;
  AntennaSquare* _phaseB;
  VyVerticalIntervalProgressBar* _rfA;
  VyVerticalIntervalProgressBar* _rfB = nullptr;
  VyVerticalIntervalProgressBar* _sq;
  VyFloatingActionButton* _sqUp;
  VyFloatingActionButton* _sqDown;
  VyVerticalIntervalProgressBar* _af;
  OrvikMuteButton* _mute;
  VyVerticalBatteryLevelBar* _ba;

  // Made once the parts exist; they go, in reverse order, before the parts do.
  std::unique_ptr<ChannelFollower> _channel;
  std::unique_ptr<ScreenPolling> _polling;
};
