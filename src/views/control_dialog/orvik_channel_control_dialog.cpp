/*
 * Runs the modal screen on which an operator watches and adjusts one wireless channel. The
 * constructor builds the widgets, then a ChannelFollower passes the channel's current holder to
 * _follow, which binds its fields to the widgets or blanks most of them when there is none. Taps
 * go the other way: each looks up the holder through _liveHolder and asks it for a change, and the
 * screen follows what the holder then reports. The two text editors apply on focus loss through
 * eventFilter. The shared gCtrlDialogAddressProvider admits one dialog at a time, so each way of
 * closing has to reach _release.
 */
#include "views/control_dialog/orvik_channel_control_dialog.h"

#include "my_uikits/circular_button.h"
#include "my_uikits/orvik_button_factory.h"
#include "my_uikits/orvik_common_ui.h"
#include "my_uikits/vy_auto_dismiss_dialog.h"
#include "my_uikits/vy_blinking_button.h"
#include "my_uikits/vy_floating_action_button.h"
#include "my_uikits/vy_group_widget.h"
#include "my_uikits/vy_vertical_battery_level_bar.h"
#include "my_uikits/vy_vertical_interval_progress_bar.h"
#include "orvik_connect/orvik_helper.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "providers/tv_channel_notifier.h"
#include "utils/app_session.h"
#include "utils/vy_log.h"
#include "views/binding/binding.h"
#include "views/binding/channel_follower.h"
#include "views/binding/screen_polling.h"
#include "views/control_dialog/control_dialog_parts.h"

#include <QAction>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {
// Colour of the address label while the channel is offline or has no holder; black is the normal
// state.
const QColor kDeadRed = QColor(0x8B, 0x00, 0x00);
const QColor kBorder = QColor(255, 255, 255, 90);
const QColor kGrey = QColor(0x9E, 0x9E, 0x9E);
// Width of the meter columns. The A and B squares above the RF bars take it as their side too, so
// that they line up with two bars placed next to each other.
constexpr int kMeterWidth = 30;
// Number of blocks in an RF bar. Models with a single bar also have their level cut to this number
// in _bindHolder.
constexpr int kRfBlocks = 6;
constexpr int kSqBlocks = 5;
constexpr int kAfBlocks = 6;

// Values below the minimum mean that there is nothing to show. With a minimum of 1, 0 gives "--"
// and 7 gives "07"; with a minimum of 0, as the EQ uses, 0 gives "00". The width of 2 only pads,
// so 123 would come out as "123".
QString twoDigits(int value, int minimum) {
  if (value < minimum) return QStringLiteral("--");
  return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0'));
}

// Keeps the trailing zeros, so 614.1 reads "614.100". The frequency editor and its range line
// share this form, and Escape compares the editor's text with a string made here.
QString threeDecimals(double mhz) { return QString::number(mhz, 'f', 3); }

// The colour goes into the label's own palette and the size is in pixels, so a label does not
// depend on the application's font size. Without a parent the label belongs to nobody until a
// layout places it in a widget.
QLabel* textLabel(const QString& text, int pixelSize, bool bold, const QColor& color, bool mono = false,
                  QWidget* parent = nullptr) {
  auto* label = new QLabel(text, parent);
  QFont f = mono ? QFont(QStringLiteral("NotoMono")) : label->font();
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  return label;
}

QLabel* picture(const QString& path, int width, int height, QWidget* parent = nullptr) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignCenter);
  const QPixmap pixmap(path);
  // A width or height of 0 leaves that side free: it becomes 10000, and with the aspect ratio kept
  // the other side decides. A height of 36 with width 0 fits the picture into a box of 10000 by
  // 36, which makes it 36 high unless it is extremely wide. At least one side has to be given.
  label->setPixmap(pixmap.scaled(width > 0 ? width : 10000, height > 0 ? height : 10000, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation));
  return label;
}

// Both editors share this look. The frame is off because the titled group around them draws the
// border, and the disabled colour is what tells the operator that _onBusyChanged has locked the
// field.
QLineEdit* editor(const QString& name, int pixelSize, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setAlignment(Qt::AlignCenter);
  edit->setFrame(false);
  QFont f(QStringLiteral("NotoMono"));
  f.setPixelSize(pixelSize);
  edit->setFont(f);
  edit->setStyleSheet(
      QStringLiteral("QLineEdit { background: transparent; border: none; color: white; }"
                     "QLineEdit:disabled { color: grey; }"));
  return edit;
}

// A column of parts stacked from the bottom up, centred.
QWidget* bottomUpColumn(const QList<QWidget*>& bottomFirst, int spacing = 4) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  // The stretch comes first and so lies on top, where it takes up spare height. The parts stay
  // pressed to the bottom edge, which lets meters of different heights stand on one line.
  layout->addStretch(1);
  // A vertical layout fills from the top, so the list is walked backwards. {title, bar, down, up}
  // is added as up, down, bar, title and ends with the title at the bottom. Adding a part also
  // makes the column its parent.
  for (auto it = bottomFirst.crbegin(); it != bottomFirst.crend(); ++it) layout->addWidget(*it, 0, Qt::AlignHCenter);
  return column;
}
}  // namespace

// ---- opening and closing --------------------------------------------------------------------------------------

OrvikChannelControlDialog* OrvikChannelControlDialog::show(QWidget* parent, ChannelId address) {
  // Returns null when the address has no channel, or when a dialog is open already, whichever
  // channel that one belongs to. Callers have to expect null and get no dialog in these cases.
  const QPointer<OrvikChannel> channel = OrvikWirelessSystem::instance().getChannel(address);
  if (!channel) return nullptr;
  if (!gCtrlDialogAddressProvider().value().isNone()) return nullptr;
  // Set before the dialog is made: the tiles of every other channel stop polling.
  gCtrlDialogAddressProvider().set(address);
  // The model is read here and kept for the dialog's life, because it decides which widgets are
  // built. The parent's window is used rather than the parent itself, so the dialog belongs to the
  // whole window and not to the tile that opened it.
  auto* dialog = new OrvikChannelControlDialog(address, channel->model, parent ? parent->window() : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

// The order of the steps matters. The size is settled before the groups are built, since they
// scale from it; the widgets exist before anything is bound to them; and the follower is made
// before the polling handle that refers to it. The follower's current holder is passed on by hand
// at the end, and later ones arrive through holderChanged.
OrvikChannelControlDialog::OrvikChannelControlDialog(ChannelId address, OrvikModel model, QWidget* parent)
    : VyModalCard(parent, 12), _address(address), _model(model) {
  // A real modal window, not the kit's popup card: a click outside must not close it.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setModal(true);
  setObjectName(QStringLiteral("controlDialog"));
  logger().info(QStringLiteral("OrvikChannelControlDialog open ") + address.text(true));
  _determineDialogSize();
  // On a laptop's screen the tall dialog is higher than the room above the task bar: it takes what there is and
  // its content scrolls, so that no control ends up off the screen.
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  // Without a screen the full height is used. Otherwise the margin is kept free above and below,
  // and the clamp keeps the result between half the normal height and the height chosen for the
  // model. Only the window shrinks: _dialogHeight keeps its value, so the pictures and antenna
  // buttons scaled from it keep their size.
  const int room = screen ? screen->availableGeometry().height() - 2 * kScreenMargin : _dialogHeight;
  setFixedSize(_dialogWidth, std::clamp(room, kDialogHeight / 2, _dialogHeight));

  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("controlDialogBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 30, 16, 14);
  column->setSpacing(8);
  column->addWidget(_buildTopRow());
  column->addWidget(_buildSynqGroup());
  // Only the tall models have this row. On the others the EQ, antenna and encryption widgets are
  // never created, so code that touches them has to test their pointers first, as _bindHolder and
  // _onBusyChanged do.
  if (_dialogHeight == kTallDialogHeight) column->addWidget(_buildModelRow());
  column->addStretch(1);
  column->addWidget(_buildProgressBarGroup());
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("controlDialogScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setWidget(body);
  // The card paints the background; the scroll area only holds the content.
  body->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(scroll);

  // A child of the dialog and not of the scrolled body, so it stays in the corner while the
  // content moves. It is made after the scroll area and raised, otherwise the scroll area could
  // cover it and take its clicks.
  _close = new CircularButton([this] { closeDialog(); }, this);
  _close->setObjectName(QStringLiteral("closeButton"));
  _close->resize(_close->sizeHint());
  _close->move(_dialogWidth - _close->width() - 6, 6);
  _close->raise();

  // Read once: what the link knows of the channel's firmware.
  const QPointer<OrvikChannel> channel = OrvikWirelessSystem::instance().getChannel(address);
  _firmwareFrame->setText(channel ? channel->firmwareVersion : QString());

  TvChannelNotifier& tv = gTvChannelProvider();
  // Connected before the refresh is started, so that a change it brings is not missed. The refresh
  // is not waited for: the channel known so far is shown at once.
  connect(&tv, &TvChannelNotifier::changed, this, &OrvikChannelControlDialog::_showTvChannel);
  QCoro::connect(tv.refreshCountrySetting(), this, [] {});
  _showTvChannel();

  bind(gBusyAddressProvider(), this, [this](ChannelId busy) { _onBusyChanged(busy); });
  // The address under synchronisation is shared by all channels, so a change of it may concern
  // another one. The new value is therefore ignored and this dialog's own holder is asked. The
  // line is the context object, which ties the binding to the widget it updates.
  bind(OrvikChannelNotifier::synqingAddress(), _synqLine, [this](ChannelId) {
    if (OrvikChannelNotifier* holder = _liveHolder()) _synqLine->setRunning(holder->isSynqing());
  });
  // A link error disposes the holders; a new scan makes new ones.
  _channel = std::make_unique<ChannelFollower>(address);
  connect(_channel.get(), &ChannelFollower::holderChanged, this, &OrvikChannelControlDialog::_follow);
  // The first request reads the channel's settings, then its levels are polled, on whatever tab is shown.
  _polling = std::make_unique<ScreenPolling>(*_channel, kControlDialogRequester, ScreenPolling::kAnyTab);
  _follow(_channel->holder());
}

// Covers a dialog that is deleted without passing through done, for instance together with its
// parent window. Once the session no longer exists, the shared address is left alone.
OrvikChannelControlDialog::~OrvikChannelControlDialog() {
  // The polling handle withdraws this dialog's request as it goes.
  if (AppSession::exists()) _release();
}

void OrvikChannelControlDialog::closeDialog() { done(QDialog::Rejected); }

// Escape and other rejections take the same way as the close button, so everything ends in done.
void OrvikChannelControlDialog::reject() { closeDialog(); }

void OrvikChannelControlDialog::done(int result) {
  // A second call must not log or stop the polling again. The flag is set before the base class
  // hides the dialog, because eventFilter reads it to ignore the focus loss that hiding causes.
  if (!_closing) {
    _closing = true;
    logger().info(QStringLiteral("OrvikChannelControlDialog close ") + _address.text(true));
    _polling->setEnabled(false);
  }
  VyModalCard::done(result);
  _release();
}

void OrvikChannelControlDialog::_release() {
  // Reached from done and again from the destructor; only the first call acts. Without this a late
  // destructor could clear the address of a dialog opened for the same channel in the meantime,
  // which the comparison below cannot tell apart.
  if (_released) return;
  _released = true;
  // Every tile polls again.
  if (gCtrlDialogAddressProvider().value() == _address) gCtrlDialogAddressProvider().set(ChannelId());
}

void OrvikChannelControlDialog::_determineDialogSize() {
  // This choice also decides whether the model row is built, since the constructor compares the
  // height with kTallDialogHeight. A further model with antenna or encryption controls has to be
  // added here as well as in _buildModelRow.
  _dialogHeight = (_model == OrvikModel::synq8 || _model == OrvikModel::synq6) ? kTallDialogHeight : kDialogHeight;
}

// ---- building -------------------------------------------------------------------------------------------------

QWidget* OrvikChannelControlDialog::_buildAdjustGroup(const QString& title, const QString& name, FittedValueBox** value,
                                                      VyFloatingActionButton** up, VyFloatingActionButton** down,
                                                      std::function<void()> onUp, std::function<void()> onDown) {
  // Builds a titled box with a value and an up and a down button, and hands the three widgets back
  // through the pointer arguments so that bindings and locking can reach them. The name is a
  // prefix for the object names: "eq" gives eqValue, eqUp, eqDown and eqGroup.
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  *value = new FittedValueBox(QSizeF(64.7, 71.1), content);
  (*value)->setObjectName(name + QStringLiteral("Value"));
  row->addWidget(*value);
  auto* arrows = new QVBoxLayout;
  arrows->setSpacing(8);
  *up = OrvikButtonFactory::buildIconFAB(upArrowIcon(), std::move(onUp), 23.9, content);
  (*up)->setObjectName(name + QStringLiteral("Up"));
  *down = OrvikButtonFactory::buildIconFAB(downArrowIcon(), std::move(onDown), 23.9, content);
  (*down)->setObjectName(name + QStringLiteral("Down"));
  arrows->addStretch(1);
  arrows->addWidget(*up);
  arrows->addWidget(*down);
  arrows->addStretch(1);
  row->addLayout(arrows);
  auto* group = new VyGroupWidget(title, content, kBorder, cardBackground(), 6);
  group->setObjectName(name + QStringLiteral("Group"));
  return group;
}

QWidget* OrvikChannelControlDialog::_buildTopRow() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);

  auto* left = new QVBoxLayout;
  left->setSpacing(2);
  _addressLabel =
      OrvikCommonUI::buildAddressLabel(_address.isNone() ? QString() : channelLabel(_address), 114.4, 70.9, Qt::black);
  _addressLabel->setObjectName(QStringLiteral("dialogAddress"));
  left->addWidget(_addressLabel, 0, Qt::AlignHCenter);
  left->addWidget(_buildAdjustGroup(
      QStringLiteral("Group"), QStringLiteral("group"), &_groupValue, &_groupUp, &_groupDown, [this] { groupUp(); },
      [this] { groupDown(); }));
  left->addWidget(_buildAdjustGroup(
      QStringLiteral("Channel"), QStringLiteral("channel"), &_channelValue, &_channelUp, &_channelDown,
      [this] { channelUp(); }, [this] { channelDown(); }));
  left->addStretch(1);

  auto* right = new QVBoxLayout;
  right->setSpacing(2);
  right->addWidget(_buildNameGroup());
  auto* frames = new QHBoxLayout;
  frames->setSpacing(8);
  _tvFrame = new FixedFrame(QStringLiteral("TV"));
  _tvFrame->setObjectName(QStringLiteral("tvFrame"));
  _tvFrame->setCursor(Qt::PointingHandCursor);
  // The frame reports the press with its global point, which is what the popup menu needs to open
  // next to the finger or pointer.
  connect(_tvFrame, &FixedFrame::pressed, this, &OrvikChannelControlDialog::_onTapDownTvChannel);
  _firmwareFrame = new FixedFrame(QStringLiteral("Firmware"));
  _firmwareFrame->setObjectName(QStringLiteral("firmwareFrame"));
  frames->addWidget(_tvFrame, 0);
  frames->addWidget(_firmwareFrame, 1);
  right->addSpacing(6);
  right->addLayout(frames);
  right->addSpacing(4);
  right->addWidget(_buildFrequencyGroup());
  right->addStretch(1);

  // The shares of 3 and 7 are repeated in _buildModelRow, which keeps the columns of both rows in
  // line. Change them together.
  layout->addLayout(left, 3);
  layout->addLayout(right, 7);
  return row;
}

QWidget* OrvikChannelControlDialog::_buildNameGroup() {
  _nameEditor = editor(QStringLiteral("nameEditor"), 42, nullptr);
  _nameEditor->setMaxLength(kNameLength);
  // The filter is what makes the editor apply its text on Return or focus loss and put the old
  // text back on Escape. Without it, typing would have no effect on the channel.
  _nameEditor->installEventFilter(this);
  auto* group = new VyGroupWidget(QStringLiteral("Name"), _nameEditor, kBorder, cardBackground(), 6);
  group->setObjectName(QStringLiteral("nameGroup"));
  return group;
}

QWidget* OrvikChannelControlDialog::_buildFrequencyGroup() {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  _freqEditor = editor(QStringLiteral("freqEditor"), 47, content);
  _freqEditor->setFixedSize(200, 58);
  _freqEditor->setMaxLength(kFrequencyLength);
  // One to three digits, a point, up to three decimals: 614.1125 cannot be typed.
  _freqEditor->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,3}\\.?\\d{0,3}")), _freqEditor));
  _freqEditor->installEventFilter(this);
  left->addWidget(_freqEditor);
  _freqRange = textLabel(QString(), 18, false, kGrey, true, content);
  _freqRange->setObjectName(QStringLiteral("freqRange"));
  _freqRange->setAlignment(Qt::AlignCenter);
  left->addWidget(_freqRange);
  row->addLayout(left);
  auto* arrows = new QVBoxLayout;
  arrows->setSpacing(8);
  _freqUp = OrvikButtonFactory::buildIconFAB(
      upArrowIcon(),
      [this] {
        // The holder is looked up at each tap and not captured when the button is built. It may be
        // disposed and replaced while the dialog stays open, and a stored pointer would then
        // dangle. The other buttons do the same.
        if (OrvikChannelNotifier* holder = _liveHolder()) holder->frequencyUp();
      },
      34, content);
  _freqUp->setObjectName(QStringLiteral("freqUp"));
  _freqDown = OrvikButtonFactory::buildIconFAB(
      downArrowIcon(),
      [this] {
        if (OrvikChannelNotifier* holder = _liveHolder()) holder->frequencyDown();
      },
      34, content);
  _freqDown->setObjectName(QStringLiteral("freqDown"));
  arrows->addStretch(1);
  arrows->addWidget(_freqUp);
  arrows->addWidget(_freqDown);
  arrows->addStretch(1);
  row->addLayout(arrows);
  auto* group = new VyGroupWidget(QStringLiteral("Frequency (MHz)"), content, kBorder, cardBackground(), 6);
  group->setObjectName(QStringLiteral("frequencyGroup"));
  // Zeros stand here until a holder supplies real values, and _goDead returns to the same display.
  // The editor has to exist by now, because _showFrequency writes into it.
  _showFrequency(0);
  _freqRange->setText(threeDecimals(0) + QStringLiteral(" ~ ") + threeDecimals(0));
  return group;
}

QWidget* OrvikChannelControlDialog::_buildSynqGroup() {
  auto* frame = new QFrame;
  frame->setObjectName(QStringLiteral("synqGroup"));
  frame->setStyleSheet(
      QStringLiteral("QFrame#synqGroup { border: 1px solid rgba(255,255,255,90);"
                     " border-radius: 6px; }"));
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(10, 6, 10, 6);
  row->setSpacing(10);
  // Starts without an action. _onBusyChanged gives it one while no long operation is running and
  // takes it away otherwise.
  _synq = new VyBlinkingButton(false, {}, QSizeF(80, 36), frame);
  _synq->setObjectName(QStringLiteral("synqButton"));
  row->addWidget(_synq);
  row->addStretch(1);
  const int deviceHeight = int(0.05 * _dialogHeight);
  row->addWidget(picture(QStringLiteral(":/assets/images/orvik_device.png"), 0, deviceHeight, frame));
  _synqLine = new IndeterminateLine(QSize(140, 6), frame);
  _synqLine->setObjectName(QStringLiteral("synqProgress"));
  // Shorter where the pictures leave less room, rather than running under the microphone.
  _synqLine->setMinimumWidth(40);
  _synqLine->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->addWidget(_synqLine, 0, Qt::AlignVCenter);
  row->addWidget(picture(QStringLiteral(":/assets/images/microphone.png"), 0, 36, frame));
  row->addStretch(1);
  return frame;
}

QWidget* OrvikChannelControlDialog::_buildModelRow() {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("modelRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  if (_model == OrvikModel::synq8) {
    layout->addWidget(_buildAdjustGroup(
                          QStringLiteral("EQ"), QStringLiteral("eq"), &_eqValue, &_eqUp, &_eqDown,
                          [this] {
                            if (OrvikChannelNotifier* holder = _liveHolder()) holder->eqUp();
                          },
                          [this] {
                            if (OrvikChannelNotifier* holder = _liveHolder()) holder->eqDown();
                          }),
                      3, Qt::AlignTop);
  } else {
    // Models without an EQ get an empty space with the same share, so that the antenna and
    // encryption groups stay in the right-hand column.
    layout->addStretch(3);
  }

  auto* right = new QVBoxLayout;
  right->setSpacing(6);
  const qreal square = 0.0614 * _dialogHeight;
  auto* antennas = new QWidget;
  auto* antennaRow = new QHBoxLayout(antennas);
  antennaRow->setContentsMargins(0, 0, 0, 0);
  // Captures only the dialog, so each of the three buttons can keep its own copy after this
  // function has returned. Which button looks selected is not changed here; that follows the
  // holder's antenna field.
  auto setAntenna = [this](OrvikAntenna mode) {
    // Never disabled; the holder ignores it while this channel itself is busy.
    if (OrvikChannelNotifier* holder = _liveHolder()) holder->setAntenna(mode);
  };
  _antennaA = OrvikCommonUI::buildAntennaButton(antennas, QStringLiteral("A"), QSizeF(square, square), false,
                                                [setAntenna] { setAntenna(OrvikAntenna::a); });
  _antennaA->setObjectName(QStringLiteral("antennaA"));
  _antennaDiversity = OrvikCommonUI::buildAntennaButton(antennas, QStringLiteral("Diversity"), QSizeF(140, square),
                                                        true, [setAntenna] { setAntenna(OrvikAntenna::phase); });
  _antennaDiversity->setObjectName(QStringLiteral("antennaDiversity"));
  _antennaB = OrvikCommonUI::buildAntennaButton(antennas, QStringLiteral("B"), QSizeF(square, square), false,
                                                [setAntenna] { setAntenna(OrvikAntenna::b); });
  _antennaB->setObjectName(QStringLiteral("antennaB"));
  antennaRow->addStretch(1);
  antennaRow->addWidget(_antennaA);
  antennaRow->addStretch(1);
  antennaRow->addWidget(_antennaDiversity);
  antennaRow->addStretch(1);
  antennaRow->addWidget(_antennaB);
  antennaRow->addStretch(1);
  auto* antennaGroup = new VyGroupWidget(QStringLiteral("Antenna"), antennas, kBorder, cardBackground(), 6);
  antennaGroup->setObjectName(QStringLiteral("antennaGroup"));
  right->addWidget(antennaGroup);

  auto* encryption = new QFrame;
  encryption->setObjectName(QStringLiteral("encryptionGroup"));
  encryption->setStyleSheet(
      QStringLiteral("QFrame#encryptionGroup { border: 1px solid rgba(255,255,255,90);"
                     " border-radius: 6px; }"));
  auto* encryptionRow = new QHBoxLayout(encryption);
  encryptionRow->setContentsMargins(10, 4, 10, 4);
  encryptionRow->addWidget(picture(QStringLiteral(":/assets/images/enc_key.png"), 0, int(0.048 * _dialogHeight)));
  encryptionRow->addWidget(textLabel(QStringLiteral("Encryption"), 16, false, Qt::white));
  encryptionRow->addStretch(1);
  // The tap only asks the holder. The switch moves when isEncryption changes and the binding calls
  // setOn, so a request that is not carried out leaves it where it was.
  _encryption = new ToggleSwitch([this] {
    if (OrvikChannelNotifier* holder = _liveHolder()) holder->toggleEncryption();
  });
  _encryption->setObjectName(QStringLiteral("encryptionSwitch"));
  encryptionRow->addWidget(_encryption);
  right->addWidget(encryption);
  layout->addLayout(right, 7);
  return row;
}

QWidget* OrvikChannelControlDialog::_buildRfBar() {
  // These models get separate bars for levels A and B. On the others _rfB stays unset, and
  // _bindHolder uses that to choose between the two ways of showing the level.
  const bool twoBars = _model == OrvikModel::synq7 || _model == OrvikModel::synq5;
  auto* bars = new QWidget;
  auto* row = new QHBoxLayout(bars);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  _rfA = new VyVerticalIntervalProgressBar(0, kRfBlocks, kMeterWidth, bars);
  _rfA->setObjectName(QStringLiteral("rfBarA"));
  auto* scale = new QWidget(bars);
  auto* scaleColumn = new QVBoxLayout(scale);
  scaleColumn->setContentsMargins(0, 0, 0, 0);
  scaleColumn->setSpacing(0);
  // Each label has the same stretch, so the four of them divide the height evenly, from 1000 at
  // the top to 1 at the bottom. The steps are powers of ten, which makes the scale logarithmic.
  for (const char* text : {"1000", "100", "10", "1"}) {
    QLabel* tick = textLabel(QLatin1String(text), 11, false, kGrey, true, scale);
    tick->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    scaleColumn->addWidget(tick, 1);
  }
  // The scale takes the bar's height; otherwise its labels would shrink to their text and no
  // longer stand beside the blocks they belong to.
  scale->setFixedHeight(_rfA->sizeHint().height());
  row->addWidget(scale, 0, Qt::AlignBottom);
  row->addWidget(_rfA, 0, Qt::AlignBottom);
  if (twoBars) {
    _rfB = new VyVerticalIntervalProgressBar(0, kRfBlocks, kMeterWidth, bars);
    _rfB->setObjectName(QStringLiteral("rfBarB"));
    row->addWidget(_rfB, 0, Qt::AlignBottom);
  }

  auto* phases = new QWidget;
  auto* phaseRow = new QHBoxLayout(phases);
  phaseRow->setContentsMargins(0, 0, 0, 0);
  phaseRow->setSpacing(4);
  // The squares show which antenna is receiving at the moment, taken from antennaPhase. That is
  // separate from the antenna mode chosen with the buttons of the model row.
  _phaseA = new AntennaSquare(QStringLiteral("A"), kMeterWidth, phases);
  _phaseA->setObjectName(QStringLiteral("phaseA"));
  _phaseB = new AntennaSquare(QStringLiteral("B"), kMeterWidth, phases);
  _phaseB->setObjectName(QStringLiteral("phaseB"));
  phaseRow->addWidget(_phaseA);
  phaseRow->addWidget(_phaseB);

  QLabel* title = textLabel(QStringLiteral("RF"), 20, true, Qt::white);
  title->setAlignment(Qt::AlignCenter);
  QLabel* caption = textLabel(QStringLiteral("(uV)"), 12, false, kGrey);
  caption->setAlignment(Qt::AlignCenter);
  return bottomUpColumn({title, caption, bars, phases});
}

QWidget* OrvikChannelControlDialog::_buildSqBar() {
  _sq = new VyVerticalIntervalProgressBar(0, kSqBlocks, kMeterWidth);
  _sq->setObjectName(QStringLiteral("sqBar"));
  _sqDown = OrvikButtonFactory::buildIconFAB(
      downArrowIcon(),
      [this] {
        if (OrvikChannelNotifier* holder = _liveHolder()) holder->reduceSQ();
      },
      27);
  _sqDown->setObjectName(QStringLiteral("sqDown"));
  _sqUp = OrvikButtonFactory::buildIconFAB(
      upArrowIcon(),
      [this] {
        if (OrvikChannelNotifier* holder = _liveHolder()) holder->increaseSQ();
      },
      27);
  _sqUp->setObjectName(QStringLiteral("sqUp"));
  QLabel* title = textLabel(QStringLiteral("SQ"), 20, true, Qt::white);
  title->setFixedWidth(std::max(kMeterWidth, title->sizeHint().width()));  // never cuts its letters
  title->setAlignment(Qt::AlignCenter);
  return bottomUpColumn({title, _sq, _sqDown, _sqUp});
}

QWidget* OrvikChannelControlDialog::_buildAfBar() {
  _af = new VyVerticalIntervalProgressBar(0, kAfBlocks, kMeterWidth);
  _af->setObjectName(QStringLiteral("afBar"));
  _mute = OrvikCommonUI::buildMuteButton(
      nullptr, false, false,
      [this] {
        if (OrvikChannelNotifier* holder = _liveHolder()) holder->toggleMute();
      },
      36);
  _mute->setObjectName(QStringLiteral("muteButton"));
  QLabel* title = textLabel(QStringLiteral("AF"), 20, true, Qt::white);
  title->setFixedWidth(std::max(kMeterWidth, title->sizeHint().width()));  // never cuts its letters
  title->setAlignment(Qt::AlignCenter);
  return bottomUpColumn({title, _af, _mute});
}

QWidget* OrvikChannelControlDialog::_buildBaBar() {
  _ba = new VyVerticalBatteryLevelBar(0, 19.36, 22);
  _ba->setObjectName(QStringLiteral("baBar"));
  QLabel* microphone = picture(QStringLiteral(":/assets/images/microphone.png"), kMeterWidth, 0);
  QLabel* title = textLabel(QStringLiteral("BA"), 20, true, Qt::white);
  title->setFixedWidth(std::max(kMeterWidth, title->sizeHint().width()));  // never cuts its letters
  title->setAlignment(Qt::AlignCenter);
  return bottomUpColumn({title, _ba, microphone});
}

QWidget* OrvikChannelControlDialog::_buildProgressBarGroup() {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("meters"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);
  // All four meters are aligned to the bottom, and each column has its title as the lowest part,
  // so RF, SQ, AF and BA read as one line although the columns differ in height.
  layout->addWidget(_buildRfBar(), 0, Qt::AlignBottom);
  layout->addStretch(1);
  layout->addWidget(_buildSqBar(), 0, Qt::AlignBottom);
  layout->addStretch(1);
  layout->addWidget(_buildAfBar(), 0, Qt::AlignBottom);
  layout->addStretch(1);
  layout->addWidget(_buildBaBar(), 0, Qt::AlignBottom);
  layout->addStretch(1);
  return row;
}

// ---- the holder -----------------------------------------------------------------------------------------------

OrvikChannelNotifier* OrvikChannelControlDialog::_liveHolder() const {
  // The one way for controls to reach the channel. It gives null while the channel is gone and
  // also while the constructor has not made the follower yet, so a caller has to test the result
  // and do nothing without a holder.
  if (_dead || !_channel) return nullptr;
  return _channel->holder();
}

void OrvikChannelControlDialog::_follow(OrvikChannelNotifier* holder) {
  if (!holder) {
    _goDead();
    return;
  }
  if (_dead) {
    logger().info(QStringLiteral("OrvikChannelControlDialog ") + _address.text(true) +
                  QStringLiteral(": the channel is back"));
  }
  // Cleared before binding, so that _liveHolder gives out the new holder again. Nothing else
  // undoes what _goDead blanked: the bindings fill the widgets with the new holder's values.
  _dead = false;
  _bindHolder(holder);
}

void OrvikChannelControlDialog::_bindHolder(OrvikChannelNotifier* holder) {
  using H = const OrvikChannelNotifier&;
  // Every binding goes with the follower's scope when the address gets another holder.
  QObject* scope = _channel->scope();

  bindField(
      holder, scope, [](H h) { return h.isOffline; },
      [this](bool offline) { _addressLabel->setColor(offline ? kDeadRed : QColor(Qt::black)); });
  // With a user defined frequency the group and channel do not apply. Both are then taken as 0,
  // which is below the minimum of 1, and the two boxes read "--".
  bindField(
      holder, scope, [](H h) { return h.isUserDefinedFrequency ? 0 : h.group; },
      [this](int group) { _groupValue->setText(twoDigits(group, 1)); });
  bindField(
      holder, scope, [](H h) { return h.isUserDefinedFrequency ? 0 : h.channel; },
      [this](int channel) { _channelValue->setText(twoDigits(channel, 1)); });
  bindField(
      holder, scope, [](H h) { return h.name; },
      [this](const QString& name) {
        // Remembered even when the editor is left alone, because Escape restores this name and
        // focus loss compares with it. If the channel's name changes to B while the operator
        // types, Escape brings back B and not the name from before. Mere focus does not hold an
        // update back: the text must have been edited since the last setText.
        _lastName = name;
        // What the operator is typing stays until the editor lets go.
        if (!(_nameEditor->hasFocus() && _nameEditor->isModified())) _nameEditor->setText(name);
      });
  bindField(
      holder, scope, [](H h) { return h.frequency; },
      [this](double frequency) {
        if (!(_freqEditor->hasFocus() && _freqEditor->isModified())) _showFrequency(frequency);
        // Passed on even while the editor is being typed in, since the TV channel depends on the
        // frequency the channel is tuned to and not on the text shown.
        gTvChannelProvider().setFrequency(frequency);
      });
  // Both limits are bound as one pair, so a change of either rewrites the whole line.
  bindField(
      holder, scope, [](H h) { return std::make_pair(h.minFrequency, h.maxFrequency); },
      [this](const std::pair<double, double>& range) {
        _freqRange->setText(threeDecimals(range.first) + QStringLiteral(" ~ ") + threeDecimals(range.second));
      });
  // A negative level is shown as an empty bar.
  bindField(
      holder, scope, [](H h) { return std::max(0, h.sqLevel); }, [this](int level) { _sq->setLevel(level); });
  bindField(
      holder, scope, [](H h) { return h.isMute; }, [this](bool muted) { _mute->setMuted(muted); });
  bindField(
      holder, scope, [](H h) { return h.antennaPhase; },
      [this](OrvikAntenna phase) {
        // At most one square is lit. Any value other than a or b leaves both grey.
        _phaseA->setLit(phase == OrvikAntenna::a);
        _phaseB->setLit(phase == OrvikAntenna::b);
      });
  // With two bars each level goes to its own bar unchanged. With one bar only level A is shown,
  // cut to the number of blocks: a level of 9 is drawn as 6.
  if (_rfB) {
    bindField(
        holder, scope, [](H h) { return h.rfLevelA; }, [this](int level) { _rfA->setLevel(level); });
    bindField(
        holder, scope, [](H h) { return h.rfLevelB; }, [this](int level) { _rfB->setLevel(level); });
  } else {
    bindField(
        holder, scope, [](H h) { return std::min(h.rfLevelA, kRfBlocks); },
        [this](int level) { _rfA->setLevel(level); });
  }
  bindField(
      holder, scope, [](H h) { return h.afLevel; }, [this](int level) { _af->setLevel(level); });
  bindField(
      holder, scope, [](H h) { return h.batteryLevel; }, [this](int level) { _ba->setLevel(level); });
  bindField(
      holder, scope, [](H h) { return h.isSynqing(); }, [this](bool synqing) { _synqLine->setRunning(synqing); });
  if (_eqValue) {
    bindField(
        holder, scope, [](H h) { return h.eqLevel; }, [this](int level) { _eqValue->setText(twoDigits(level, 0)); });
  }
  if (_antennaA) {
    bindField(
        holder, scope, [](H h) { return h.antenna; },
        [this](OrvikAntenna antenna) {
          _antennaA->setSelected(antenna == OrvikAntenna::a);
          _antennaDiversity->setSelected(antenna == OrvikAntenna::phase);
          _antennaB->setSelected(antenna == OrvikAntenna::b);
        });
    bindField(
        holder, scope, [](H h) { return h.isEncryption; }, [this](bool on) { _encryption->setOn(on); });
  }

  // The TV channel of the tuned frequency, once the dialog is up.
  QTimer::singleShot(kTvChannelDelayMs, this, [this] {
    // The holder is asked for again when the timer fires, because it may have been replaced or
    // lost during the delay. With the dialog as context, the timer does nothing once the dialog is
    // deleted.
    if (OrvikChannelNotifier* h = _liveHolder()) gTvChannelProvider().setFrequency(h->frequency);
  });
}

void OrvikChannelControlDialog::_goDead() {
  // Blanks the display once for each loss of the channel. Name, EQ, mute, antenna mode and
  // encryption keep what they last showed; their controls have no effect meanwhile, because
  // _liveHolder gives null.
  if (_dead) return;
  _dead = true;
  logger().info(QStringLiteral("OrvikChannelControlDialog ") + _address.text(true) +
                QStringLiteral(": the channel is gone"));
  _addressLabel->setColor(kDeadRed);
  _groupValue->setText(twoDigits(0, 1));
  _channelValue->setText(twoDigits(0, 1));
  _showFrequency(0);
  _freqRange->setText(threeDecimals(0) + QStringLiteral(" ~ ") + threeDecimals(0));
  // The list holds a null pointer for _rfB on models with one RF bar, hence the test in the loop.
  for (VyVerticalIntervalProgressBar* bar : {_rfA, _rfB, _sq, _af})
    if (bar) bar->setLevel(0);
  _ba->setLevel(0);
  _phaseA->setLit(false);
  _phaseB->setLit(false);
  _synqLine->setRunning(false);
}

// ---- controls -------------------------------------------------------------------------------------------------

void OrvikChannelControlDialog::groupUp() {
  if (OrvikChannelNotifier* holder = _liveHolder()) holder->groupUp();
}

void OrvikChannelControlDialog::groupDown() {
  if (OrvikChannelNotifier* holder = _liveHolder()) holder->groupDown();
}

void OrvikChannelControlDialog::channelUp() {
  if (OrvikChannelNotifier* holder = _liveHolder()) holder->channelUp();
}

void OrvikChannelControlDialog::channelDown() {
  if (OrvikChannelNotifier* holder = _liveHolder()) holder->channelDown();
}

void OrvikChannelControlDialog::_onBusyChanged(ChannelId busy) {
  // Long operations anywhere lock the settings; antenna and encryption stay usable.
  const bool free = busy.isNone();
  // The EQ buttons exist on one model only, so the list can hold null pointers. The lock depends
  // on any address being busy, not just this dialog's: a long operation on another channel
  // disables these controls too.
  for (QWidget* w : std::initializer_list<QWidget*>{_groupUp, _groupDown, _channelUp, _channelDown, _freqUp, _freqDown,
                                                    _sqUp, _sqDown, _eqUp, _eqDown, _nameEditor, _freqEditor, _mute})
    if (w) w->setEnabled(free);
  if (free) {
    // The holder is looked up when the button is pressed. It receives the busy provider itself, so
    // that the operation can mark its address there, and such a change comes back to this method.
    _synq->setOnPressed([this] {
      if (OrvikChannelNotifier* holder = _liveHolder())
        QCoro::connect(holder->synq(gBusyAddressProvider()), this, [] {});
    });
  } else {
    // An empty action is set instead of disabling the button, so a press during a long operation
    // starts nothing.
    _synq->setOnPressed({});
  }
}

void OrvikChannelControlDialog::_showTvChannel() {
  const int tv = gTvChannelProvider().tvChannel();
  // Three cases: 38 is shown as "38", 0 as "--", and a negative number as an empty text, for which
  // the frame shows its settings icon.
  _tvFrame->setText(tv >= 1 ? QString::number(tv) : tv == 0 ? QStringLiteral("--") : QString());
}

void OrvikChannelControlDialog::_onTapDownTvChannel(const QPoint& globalPos) {
  TvChannelNotifier& tv = gTvChannelProvider();
  const QStringList names = tv.localizedCountries();
  // Without a list of countries there is nothing to choose, so no empty menu is opened.
  if (names.isEmpty()) return;
  // Menu positions count from 1 while the country index counts from 0, hence the added 1 here and
  // the subtracted 1 when a choice comes back.
  QMenu* menu = OrvikCommonUI::createPopupMenu(this, names, tv.countryIndex() + 1);
  menu->setObjectName(QStringLiteral("countryMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The keys are copied into the handler when the menu opens, so a position still refers to the
  // list the operator saw. The names shown are localised; the key at the same place is what gets
  // stored.
  const QStringList keys = tv.countries();
  connect(menu, &QMenu::triggered, this, [this, keys](QAction* action) {
    const int position = action->data().toInt();
    // An action without a number gives 0 and is ignored, as is a position beyond the list.
    // Position 3 picks the key at index 2.
    if (position >= 1 && position <= keys.size())
      QCoro::connect(gTvChannelProvider().setCountry(keys.at(position - 1)), this, [] {});
  });
  menu->popup(globalPos + QPoint(-60, 30));
}

// ---- editors --------------------------------------------------------------------------------------------------

bool OrvikChannelControlDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  // Events of other objects go straight to the base class. For the two editors a result of true
  // swallows the event, while the rest still reaches the base class at the end.
  if (!edit || (edit != _nameEditor && edit != _freqEditor)) return VyModalCard::eventFilter(watched, event);
  if (event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // A menu or a notice over the dialog, or another window, does not end the editing.
    if (!_closing && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
      if (edit == _nameEditor)
        _onNameEditorFocusLost();
      else
        _onFreqEditorFocusLost();
    }
  } else if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Losing the focus sends FocusOut through this same filter, which applies the text there.
      // Applying it here as well would send it twice. The key is swallowed so that it does not
      // also press a default button of the dialog.
      edit->clearFocus();  // applies as focus loss does
      return true;
    }
    if (key == Qt::Key_Escape) {
      const QString shown = edit == _nameEditor ? _lastName : _shownFrequency;
      // The first Escape only restores the text and is swallowed, so it cannot close the dialog.
      // setText also resets the editor's modified mark, and updates from the channel are shown
      // again. A second Escape finds the text equal and closes.
      if (edit->text() != shown) {
        edit->setText(shown);
        return true;
      }
      // Nothing to put back: Escape closes the dialog.
    }
  }
  return VyModalCard::eventFilter(watched, event);
}

void OrvikChannelControlDialog::_onNameEditorFocusLost() {
  OrvikChannelNotifier* holder = _liveHolder();
  if (!holder) return;
  const QString text = _nameEditor->text();
  // Leaving the editor without a change sends nothing to the channel.
  if (text == _lastName) return;
  // Stored before the request is answered, so that losing the focus again in the meantime does not
  // send the same name twice.
  _lastName = text;
  // The answer comes later, and by then a link error may have disposed the holder. The guarded
  // pointer turns null in that case instead of dangling.
  const QPointer<OrvikChannelNotifier> guarded(holder);
  QCoro::connect(holder->rename(text), this, [this, guarded] {
    // A refused name leaves the one the channel holds; show that.
    if (!guarded || _dead || guarded->name == _lastName) return;
    _lastName = guarded->name;
    // The operator may have started on another name before the refusal arrived; that text is left
    // alone.
    if (!(_nameEditor->hasFocus() && _nameEditor->isModified())) _nameEditor->setText(_lastName);
  });
}

OrvikChannelControlDialog::FrequencyEntry OrvikChannelControlDialog::evaluateFrequency(const QString& text,
                                                                                       double currentMHz, double minMHz,
                                                                                       double maxMHz) {
  using Outcome = FrequencyEntry::Outcome;
  // Empty or unreadable text counts as out of range, so it takes the same way as a bad number: a
  // warning, then the old frequency.
  if (text.isEmpty()) return {Outcome::outOfRange, 0, false};
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok) return {Outcome::outOfRange, 0, false};
  // Comparisons are done in whole kHz, because doubles in MHz are inexact. A product such as 614.1
  // * 1000 may land just below 614100, and cutting it off would give 614099; rounding avoids that.
  const auto kHzOf = [](double mhz) { return int(std::llround(mhz * 1000)); };
  int k = kHzOf(value);
  // Tested before the range and the grid, so leaving the editor untouched never warns or moves the
  // channel, even if its present frequency lies off the grid or outside the limits.
  if (k == kHzOf(currentMHz)) return {Outcome::unchanged, k, false};
  // Both limits themselves are allowed.
  if (k < kHzOf(minMHz) || k > kHzOf(maxMHz)) return {Outcome::outOfRange, 0, false};
  // The remainder tells how far the entry lies above the grid point below it. On a grid of 25 kHz,
  // 614.112 leaves 12 and becomes 614.100, while 614.113 leaves 13 and becomes 614.125. The last
  // field of the result is true only when the entry was moved like this.
  const int r = k % kGridKHz;
  if (r == 0) return {Outcome::apply, k, false};
  // Within 12 kHz above a grid point goes down to it, from 13 kHz up to the next.
  k = r <= 12 ? k - r : k + (kGridKHz - r);
  return {Outcome::apply, k, true};
}

void OrvikChannelControlDialog::_onFreqEditorFocusLost() {
  OrvikChannelNotifier* holder = _liveHolder();
  if (!holder) return;
  const double current = holder->frequency;
  const FrequencyEntry entry =
      evaluateFrequency(_freqEditor->text(), current, holder->minFrequency, holder->maxFrequency);
  switch (entry.outcome) {
    // Rewrites the text even though the value is the same, so that a typed "614.1" reads "614.100"
    // again.
    case FrequencyEntry::Outcome::unchanged: _showFrequency(current); return;
    case FrequencyEntry::Outcome::outOfRange: _revertEditorFrequency(current); return;
    case FrequencyEntry::Outcome::apply: break;
  }
  // Dividing by 1000.0 keeps the decimals: 614125 gives 614.125, where an integer division would
  // give 614.
  const double target = entry.kHz / 1000.0;
  // The target is shown before the channel has answered, so the operator sees at once where a
  // snapped entry ended up. If the write is refused, the handler below puts the held frequency
  // back, unless the editor has the focus again.
  _showFrequency(target);
  if (entry.kHz == int(std::llround(current * 1000))) return;  // snapped onto where it is already
  const QPointer<OrvikChannelNotifier> guarded(holder);
  QCoro::connect(holder->setFrequency(target), this, [this, guarded](bool written) {
    // Refused: show what the channel still holds.
    if (!written && guarded && !_dead && !_freqEditor->hasFocus()) _showFrequency(guarded->frequency);
  });
}

void OrvikChannelControlDialog::_revertEditorFrequency(double frequency) {
  VyAutoDismissDialog* warning = VyAutoDismissDialog::showWarning(this, QStringLiteral("Out of range"));
  warning->setObjectName(QStringLiteral("outOfRangeWarning"));
  _showFrequency(frequency);
}

void OrvikChannelControlDialog::_showFrequency(double frequency) {
  // Every write to the frequency editor goes through here, because this copy is what Escape
  // restores. Setting the editor's text directly would leave the two apart.
  _shownFrequency = threeDecimals(frequency);
  _freqEditor->setText(_shownFrequency);
}
