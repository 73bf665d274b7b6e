/*
 * Draws one channel as a fixed-size tile and keeps it in step with the channel's current state
 * holder. The constructor lays out the parts from the tile width, then makes the ChannelFollower,
 * which hands over a holder, or null, whenever it changes. _bind() ties each part to its field of
 * that holder, or blanks the tile when there is none. Pairing marks come by a separate path,
 * through SynqWatch to _showSynqMark(), and paintEvent() draws the outline that goes with them.
 * The mute and "More…" buttons depend on state from several places, so _updateEnabled() works them
 * out afresh at each change.
 */
#include "views/monitor/monitor_channel_widget.h"

#include "views/alerts/alert_marks.h"

#include "my_uikits/orvik_common_ui.h"
#include "my_uikits/vy_fitted_label.h"
#include "my_uikits/vy_theme.h"
#include "my_uikits/vy_vertical_battery_level_bar.h"
#include "my_uikits/vy_vertical_interval_progress_bar.h"
#include "my_uikits/vy_vertical_smooth_progress_bar.h"
#include "orvik_connect/orvik_helper.h"
#include "providers/global_provider.h"
#include "providers/monitor_notifier.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "views/binding/binding.h"
#include "views/binding/channel_follower.h"
#include "views/binding/screen_polling.h"
#include "views/binding/synq_watch.h"
#include "views/control_dialog/control_dialog_parts.h"
#include "views/control_dialog/orvik_channel_control_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {
const QColor kTileColor = QColor(0x2A, 0x2F, 0x31);
const QColor kInfoColor = QColor(0x1E, 0x22, 0x24);
const QColor kDividerColor = QColor(255, 255, 255, 60);
// Marks both a channel that is offline and an address without a holder.
const QColor kOfflineColor = QColor(0xF4, 0x43, 0x36);
const QColor kMoreColor = QColor(0x3A, 0x41, 0x44);

// Sizes are in pixels, to suit a layout worked out in pixels. Plain text keeps Qt from reading
// markup into a text that happens to contain tags.
QLabel* label(QWidget* parent, const QString& name, int pixelSize, bool bold = false, bool mono = false) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  QFont f = mono ? QFont(QStringLiteral("NotoMono")) : l->font();
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  l->setFont(f);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Leaves early when the colour is already set, which spares the label a palette change and the
// repaint that follows.
void setTextColor(QLabel* l, const QColor& color) {
  QPalette p = l->palette();
  if (p.color(QPalette::WindowText) == color) return;
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
}

// Pads both numbers to two digits, so group 3 and channel 12 give "GR:03 | CH:12". A user-defined
// frequency shows dashes, whatever the two numbers hold.
QString groupChannelText(bool userDefined, int group, int channel) {
  if (userDefined) return QStringLiteral("GR:-- | CH:--");
  return QStringLiteral("GR:%1 | CH:%2").arg(group, 2, 10, QChar(u'0')).arg(channel, 2, 10, QChar(u'0'));
}

// Three decimals at all times, so 606.5 reads "606.500 MHz" and the text keeps its width as digits
// change.
QString frequencyText(double mhz) { return QString::number(mhz, 'f', 3) + QStringLiteral(" MHz"); }

// Decides both how many bars _setModel() shows and which levels _bind() feeds them. A model not
// named here, unknown included, gets one bar.
bool hasTwoRfBars(OrvikModel model) { return model == OrvikModel::synq7 || model == OrvikModel::synq5; }
}  // namespace

// ---- small parts ----------------------------------------------------------------------------------------------

MonitorMoreButton::MonitorMoreButton(qreal width, QWidget* parent) : QAbstractButton(parent), _width(width) {
  setText(QStringLiteral("More…"));
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

// Rounds up as the tile's sizeHint() does, so the button is as wide as the tile for a fractional
// width too.
QSize MonitorMoreButton::sizeHint() const { return {int(std::ceil(_width)), MonitorChannelWidget::kMoreButtonHeight}; }

// The outline runs clockwise from the top left. The top corners stay square to meet the tile
// above, and each bottom corner is a curve with the box corner as its control point.
void MonitorMoreButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  const qreal r = 8;
  QPainterPath path;
  path.moveTo(box.topLeft());
  path.lineTo(box.topRight());
  path.lineTo(box.right(), box.bottom() - r);
  path.quadTo(box.bottomRight(), QPointF(box.right() - r, box.bottom()));
  path.lineTo(box.left() + r, box.bottom());
  path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - r));
  path.closeSubpath();
  QColor fill = isEnabled() ? VyTheme::primaryContainer() : kMoreColor;
  if (isDown()) fill = fill.darker(120);
  painter.fillPath(path, fill);
  QFont f = font();
  f.setPixelSize(16);
  painter.setFont(f);
  painter.setPen(isEnabled() ? VyTheme::onPrimaryContainer() : QColor(255, 255, 255, 90));
  painter.drawText(box, Qt::AlignCenter, text());
}

// ---- the tile -------------------------------------------------------------------------------------------------

qreal MonitorChannelWidget::rfFraction(double dBuv) { return std::clamp(dBuv / kFullScaleDbuv, 0.0, 1.0); }

// All positions are worked out here once, for a size that stays fixed. With W = 200 the meter
// width is 36, the height 406, the title row 44 and the information block 72. The "More…" button
// and the meter titles keep their pixel heights, so the tile can't shrink at will: below a width
// of about 142 the antenna squares would rise above rowTop.
MonitorChannelWidget::MonitorChannelWidget(qreal width, ChannelId address, QWidget* parent, VyRepaintPacer* pacer)
    : QWidget(parent), _width(width), _address(address) {
  setObjectName(QStringLiteral("tile_") + address.key());
  setFixedSize(sizeHint());

  const qreal W = width;
  const qreal meter = 0.18 * W;
  const qreal small = 0.018 * W;
  const qreal large = 0.036 * W;
  const qreal height = 2.03 * W;
  const qreal titleHeight = 0.22 * W;
  const qreal infoHeight = 0.36 * W;
  const qreal barHeight = 4.1 * meter;

  // Title row.
  _addressLabel = label(this, QStringLiteral("tileAddress"), 20, true);
  // A name of six wide letters shrinks to fit rather than losing its last letter.
  _name = new VyFittedLabel(this, 12);
  _name->setObjectName(QStringLiteral("tileName"));
  QFont nameFont = _name->font();
  nameFont.setPixelSize(20);
  _name->setFont(nameFont);
  _name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Needs both title labels, as the name starts where the address ends.
  _placeTitle();
  // A second line found or one gone: the title gains or drops the line label.
  bind(OrvikProviders::instance().lineCountProvider(), this, [this](int) { _placeTitle(); });
  bind(OrvikProviders::instance().lineNamesProvider(), this,
       [this](int) { _addressLabel->setToolTip(lineToolTip(_address)); });

  // Information block.
  _infoRect = QRectF(0, titleHeight, W, infoHeight).toAlignedRect();
  _frequency = label(this, QStringLiteral("tileFrequency"), 18);
  _frequency->setAlignment(Qt::AlignCenter);
  _groupChannel = label(this, QStringLiteral("tileGroupChannel"), 15, false, true);
  _groupChannel->setAlignment(Qt::AlignCenter);
  const int lineHeight = int(infoHeight / 2);
  _frequency->setGeometry(0, int(titleHeight) + 3, int(W), lineHeight - 3);
  _groupChannel->setGeometry(0, int(titleHeight) + lineHeight, int(W), lineHeight - 3);
  _synqMark = label(this, QStringLiteral("tileSynq"), 15, true, true);
  _synqMark->setAlignment(Qt::AlignCenter);
  // Lies exactly over the group line, so only one of the two may be visible; _showSynqMark()
  // switches them together.
  _synqMark->setGeometry(_groupChannel->geometry());
  _synqMark->hide();

  // Meters row: RF group, divider, AF group, BA group, spaced evenly; every group stacks from the bottom up.
  const qreal rowTop = titleHeight + infoHeight + large;
  const qreal rowBottom = height - kMoreButtonHeight - large;
  const qreal rfWidth = 2 * meter + large;
  // The width left over is shared by five gaps: at both edges, on both sides of the divider, and
  // between the last two meters. For W = 200 that is (200 - 79.2 - 1 - 72) / 5 = 9.56.
  const qreal spacing = (W - rfWidth - 1 - 2 * meter) / 5;
  const qreal rfX = spacing;
  const qreal dividerX = rfX + rfWidth + spacing;
  const qreal afX = dividerX + 1 + spacing;
  const qreal baX = afX + meter + spacing;
  const int titlePixels = 18;
  const qreal titleBoxHeight = titlePixels + 4;
  const qreal titleY = rowBottom - small - titleBoxHeight;
  // The vertical positions are worked out upwards from the button: titles, then bars, then antenna
  // squares. For W = 200, rowBottom is 365.8, titleY 340.2 and meterBottom 336.6.
  const qreal meterBottom = titleY - small;
  auto title = [&](const QString& text, qreal x, qreal w) {
    QLabel* t = label(this, QString(), titlePixels, true, true);
    t->setText(text);
    t->setAlignment(Qt::AlignCenter);
    t->setGeometry(QRectF(x, titleY, w, titleBoxHeight).toAlignedRect());
  };
  title(QStringLiteral("RF"), rfX, rfWidth);
  title(QStringLiteral("AF"), afX, meter);
  title(QStringLiteral("BA"), baX, meter);
  _dividerX = dividerX;
  _rowTop = rowTop;
  _rowBottom = rowBottom;

  _rfA = new VyVerticalSmoothProgressBar(meter, barHeight, 0, 0, this);
  _rfA->setObjectName(QStringLiteral("tileRfA"));
  _rfB = new VyVerticalSmoothProgressBar(meter, barHeight, 0, 0, this);
  _rfB->setObjectName(QStringLiteral("tileRfB"));
  _rfPairX = int(rfX);
  // A lone bar is centred in the space of the pair. For W = 200 the pair starts at x = 9, and the
  // single bar stands at 9.56 + (79.2 - 36) / 2, cut to 31.
  _rfSingleX = int(rfX + (rfWidth - meter) / 2);
  _rfA->move(_rfPairX, int(meterBottom - barHeight));
  _rfB->move(int(rfX + meter + large), int(meterBottom - barHeight));
  _rfA->resize(_rfA->sizeHint());
  _rfB->resize(_rfB->sizeHint());
  for (VyVerticalSmoothProgressBar* rf : {_rfA, _rfB}) {
    rf->setRepaintPacer(pacer);
    // The same colour that paintEvent() fills the tile with; change the two together.
    rf->setBackdrop(kTileColor);
  }
  const qreal topY = meterBottom - barHeight - large - meter;
  _antennaA = new AntennaSquare(QStringLiteral("A"), meter, this);
  _antennaA->setObjectName(QStringLiteral("tileAntennaA"));
  _antennaB = new AntennaSquare(QStringLiteral("B"), meter, this);
  _antennaB->setObjectName(QStringLiteral("tileAntennaB"));
  _antennaA->move(int(rfX), int(topY));
  _antennaB->move(int(rfX + meter + large), int(topY));

  _af = new VyVerticalIntervalProgressBar(0, kBarBlocks, meter, this);
  _af->setObjectName(QStringLiteral("tileAf"));
  _af->resize(_af->sizeHint());
  _af->setRepaintPacer(pacer);
  _af->setBackdrop(kTileColor);
  // Placed by its own height, so it must be resized first. The bar picks its height from its
  // blocks, and this puts its foot on the line the RF bars stand on.
  _af->move(int(afX), int(meterBottom) - _af->height());
  _mute = OrvikCommonUI::buildMuteButton(
      this, false, false,
      [this] {
        // Looks the holder up at the moment of the press. One captured here could be replaced
        // later, and _channel is not made until further down.
        if (OrvikChannelNotifier* holder = _channel ? _channel->holder() : nullptr) holder->toggleMute();
      },
      meter);
  _mute->setObjectName(QStringLiteral("tileMute"));
  _mute->move(int(afX), int(topY));

  const qreal blockWidth = 0.7 * meter;
  _ba = new VyVerticalBatteryLevelBar(0, 0.95 * blockWidth, blockWidth, this);
  _ba->setObjectName(QStringLiteral("tileBa"));
  _ba->resize(_ba->sizeHint());
  _ba->move(int(baX + (meter - _ba->width()) / 2), int(meterBottom) - _ba->height());
  auto* microphone = new QLabel(this);
  microphone->setObjectName(QStringLiteral("tileMicrophone"));
  const int micSide = int(meter - small);
  microphone->setPixmap(QPixmap(QStringLiteral(":/assets/images/microphone.png"))
                            .scaled(micSide, micSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  microphone->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  microphone->setGeometry(QRectF(baX, topY, meter, meter).toAlignedRect());

  _more = new MonitorMoreButton(W, this);
  _more->setObjectName(QStringLiteral("tileMore"));
  // Uses the rounded-up height, as sizeHint() does, so the button ends flush with the tile's lower
  // edge.
  _more->move(0, int(std::ceil(height)) - kMoreButtonHeight);
  connect(_more, &QAbstractButton::clicked, this, &MonitorChannelWidget::_openControlDialog);

  // From here on the parts are filled, so each of them must exist by now. The follower comes first
  // because the polling and the pairing watch both hold on to it.
  _channel = std::make_unique<ChannelFollower>(address);
  connect(_channel.get(), &ChannelFollower::holderChanged, this, &MonitorChannelWidget::_bind);
  // The signal is connected before this first call, which brings in the holder that is there
  // already; later ones come through holderChanged.
  _bind(_channel->holder());
  _polling = std::make_unique<ScreenPolling>(*_channel, kMonitorChannelWidgetRequester, MonitorNotifier::kMonitorTab);
  _synqWatch = std::make_unique<SynqWatch>(*_channel, [this](const SynqMark& mark) { _showSynqMark(mark); });
  _alertMark = new AlertMarkFrame(this, [address] { return address; });
  // While the busy address is set to any channel, this one or another, the tile's two buttons are
  // off.
  bind(gBusyAddressProvider(), this, [this](ChannelId) { _updateEnabled(); });
}

// Runs again whenever the address text may change length, since the name's place depends on it.
// For W = 200 the margin is 14; an address 30 wide ends at 44, so the name starts at 54 and gets
// 200 - 54 - 7 = 139 pixels.
void MonitorChannelWidget::_placeTitle() {
  const qreal titleHeight = 0.22 * _width;
  const int left = int(std::round(2 * 0.036 * _width));
  _addressLabel->setText(channelLabel(_address));
  _addressLabel->setToolTip(lineToolTip(_address));
  // The label must take the size of its new text before its height and right edge are used below.
  _addressLabel->adjustSize();
  _addressLabel->move(left, int((titleHeight - _addressLabel->height()) / 2));
  // QRect::right() is the last pixel inside, so 1 brings it to the true edge; the 10 is the gap.
  const int nameX = _addressLabel->geometry().right() + 1 + 10;
  _name->setGeometry(nameX, 0, int(_width) - nameX - left / 2, int(titleHeight));
}

// Defined here because unique_ptr needs the complete types to delete them, and the header only
// declares them.
MonitorChannelWidget::~MonitorChannelWidget() = default;

QSize MonitorChannelWidget::sizeHint() const { return {int(std::ceil(_width)), int(std::ceil(2.03 * _width))}; }

// Null while the address has no holder, so callers must check.
OrvikChannelNotifier* MonitorChannelWidget::boundHolder() const { return _channel->holder(); }

const SynqMark& MonitorChannelWidget::synqMark() const { return _synqWatch->mark(); }

// Asks isHidden(), not isVisible(): the count then holds while the tile itself is off the screen,
// as on a tab not shown.
int MonitorChannelWidget::rfBarCount() const { return _rfB->isHidden() ? 1 : 2; }

// The mark takes the place of the group line in every state but idle. Only pairing gets the "SYNQ
// " prefix, and only an ended pairing gets a tooltip with its outcome.
void MonitorChannelWidget::_showSynqMark(const SynqMark& mark) {
  const bool shown = mark.state != SynqMark::State::idle;
  _synqMark->setText(mark.state == SynqMark::State::pairing ? QStringLiteral("SYNQ ") + synqMarkText(mark)
                                                              : synqMarkText(mark));
  _synqMark->setToolTip(mark.state == SynqMark::State::ended ? synqOutcomeText(mark.outcome) : QString());
  if (shown) setTextColor(_synqMark, synqMarkColor(mark));
  _synqMark->setVisible(shown);
  _groupChannel->setVisible(!shown);
  // The outline belongs to the tile and not to the label, so the tile itself has to be repainted.
  update();
}

void MonitorChannelWidget::_setModel(OrvikModel model) {
  _model = model;
  const bool two = hasTwoRfBars(model);
  _rfB->setVisible(two);
  // The first bar serves both layouts: it moves between the left of the pair and the centre, and
  // its height stays the same.
  _rfA->move(two ? _rfPairX : _rfSingleX, _rfA->y());
}

void MonitorChannelWidget::_showNoHolder() {
  _offline = false;
  setTextColor(_addressLabel, kOfflineColor);
  _name->clear();
  _frequency->setText(frequencyText(0));
  _groupChannel->setText(groupChannelText(false, 0, 0));
  // Hands the bar its own size back, so only the level and the threshold mark change.
  _rfA->setParameters(_rfA->sizeHint().width(), _rfA->sizeHint().height(), 0, 0);
  _rfB->setParameters(_rfB->sizeHint().width(), _rfB->sizeHint().height(), 0, 0);
  _antennaA->setLit(false);
  _antennaB->setLit(false);
  _af->setLevel(0);
  _mute->setMuted(false);
  _ba->setLevel(0);
}

// Runs at the start and at each change of holder. The model comes first, as it sets the number of
// RF bars that the bindings further down are made for.
void MonitorChannelWidget::_bind(OrvikChannelNotifier* holder) {
  if (!holder) {
    _setModel(OrvikModel::unknown);
    _showNoHolder();
    _updateEnabled();
    return;
  }
  // Read once: the scan knew the family before the holder has read anything.
  _setModel(holder->channelRef ? holder->channelRef->model : holder->model);
  using H = const OrvikChannelNotifier&;
  // Every binding goes with the follower's scope when the address gets another holder.
  QObject* scope = _channel->scope();

  bindField(
      holder, scope, [](H h) { return h.isOffline; },
      [this](bool offline) {
        // Stored before _updateEnabled() is called, which reads it.
        _offline = offline;
        setTextColor(_addressLabel, offline ? kOfflineColor : QColor(Qt::white));
        _updateEnabled();
      });
  bindField(
      holder, scope, [](H h) { return h.name; }, [this](const QString& n) { _name->setText(n); });
  bindField(
      holder, scope, [](H h) { return h.frequency; }, [this](double f) { _frequency->setText(frequencyText(f)); });
  // The three values make one text, so they are watched as one tuple.
  bindField(
      holder, scope, [](H h) { return std::make_tuple(h.isUserDefinedFrequency, h.group, h.channel); },
      [this](const std::tuple<bool, int, int>& v) {
        _groupChannel->setText(groupChannelText(std::get<0>(v), std::get<1>(v), std::get<2>(v)));
      });

  // RF: both antennas on two bars, or the stronger one on a single bar; the squelch threshold as the mark.
  const bool twoBars = hasTwoRfBars(_model);
  // With one bar, A at 24 and B at 36 dBuV show the stronger: 36 / 60 = 0.6. With two bars this
  // one shows A alone, 0.4. A threshold of 12 puts the mark at 0.2 in both cases.
  bindField(
      holder, scope,
      [twoBars](H h) {
        return std::make_pair(rfFraction(twoBars ? h.dBuVA : std::max(h.dBuVA, h.dBuVB)), rfFraction(h.dBuVSQ()));
      },
      [this](const std::pair<qreal, qreal>& v) {
        _rfA->setParameters(_rfA->sizeHint().width(), _rfA->sizeHint().height(), v.first, v.second);
      });
  // A single-bar model leaves the second bar unbound, as it is hidden and its level already counts
  // in the first.
  if (twoBars) {
    bindField(
        holder, scope, [](H h) { return std::make_pair(rfFraction(h.dBuVB), rfFraction(h.dBuVSQ())); },
        [this](const std::pair<qreal, qreal>& v) {
          _rfB->setParameters(_rfB->sizeHint().width(), _rfB->sizeHint().height(), v.first, v.second);
        });
  }
  // An offline channel lights neither square, even if its antenna phase still names one.
  bindField(
      holder, scope, [](H h) { return h.antennaPhase == OrvikAntenna::a && !h.isOffline; },
      [this](bool lit) { _antennaA->setLit(lit); });
  bindField(
      holder, scope, [](H h) { return h.antennaPhase == OrvikAntenna::b && !h.isOffline; },
      [this](bool lit) { _antennaB->setLit(lit); });
  bindField(
      holder, scope, [](H h) { return h.afLevel; }, [this](int level) { _af->setLevel(level); });
  bindField(
      holder, scope, [](H h) { return h.isMute; }, [this](bool muted) { _mute->setMuted(muted); });
  bindField(
      holder, scope, [](H h) { return h.batteryLevel; }, [this](int level) { _ba->setLevel(level); });
  // Needed besides the call in the offline binding, because the mute button also depends on there
  // being a holder.
  _updateEnabled();
}

// Mute needs a holder to act on. "More…" does not, since the dialog is opened by address, so it
// stays on for an address without a holder.
void MonitorChannelWidget::_updateEnabled() {
  const bool usable = !_offline && gBusyAddressProvider().value().isNone();
  _mute->setEnabled(usable && _channel && _channel->holder());
  _more->setEnabled(usable);
}

void MonitorChannelWidget::_openControlDialog() { OrvikChannelControlDialog::show(this, _address); }

void MonitorChannelWidget::paintEvent(QPaintEvent*) {
  // Painted, not a style sheet: sheets on 64 tiles cost memory and time.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kTileColor);
  // Drawn first, as the information block and the divider lie on top of it.
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
  painter.fillRect(_infoRect, kInfoColor);
  painter.fillRect(QRectF(_dividerX, _rowTop, 1, _rowBottom - _rowTop), kDividerColor);
  // An invalid colour means no outline. The watch is made late in the constructor, hence the check
  // for null.
  if (const QColor mark = _synqWatch ? synqMarkColor(_synqWatch->mark()) : QColor(); mark.isValid()) {
    painter.setPen(QPen(mark, 3));
    // Without this the outline would be filled with the tile colour and cover the information
    // block and the divider.
    painter.setBrush(Qt::NoBrush);
    // Half of the 3-pixel pen falls outside the path, so an inset of 1.5 keeps the whole stroke
    // within the tile.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
  }
}
