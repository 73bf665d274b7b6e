/*
 * Shows the antenna and squelch of the selected channel and lets the user change them. Changes of
 * the selection or the channel list run _follow, which ties the column to the current holder; a
 * change of the busy address needs only _refresh. _refresh copies the holder's values into the
 * widgets and into _shown, with which later signals from the holder are compared. The squelch
 * buttons look the holder up at each click, so they act on the present selection.
 */
#include "views/analysis/analysis_squelch_column.h"

#include "my_uikits/orvik_button_factory.h"
#include "my_uikits/orvik_common_ui.h"
#include "my_uikits/vy_floating_action_button.h"
#include "my_uikits/vy_vertical_interval_progress_bar.h"
#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "views/analysis/analysis_icons.h"

#include <QLabel>
#include <QVBoxLayout>

AnalysisSquelchColumn::AnalysisSquelchColumn(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addStretch(1);
  _antennas = OrvikCommonUI::buildVerticalAntennaGroupForModel8(OrvikAntenna::phase, {}, this);
  _antennas->setObjectName(QStringLiteral("antennaGroup"));
  column->addWidget(_antennas, 0, Qt::AlignHCenter);
  _up = OrvikButtonFactory::buildIconFAB(
      AnalysisIcons::arrow(AnalysisIcons::Arrow::up),
      [this] {
        if (OrvikChannelNotifier* h = _holder()) h->increaseSQ();
      },
      kButtonSize, this);
  _up->setObjectName(QStringLiteral("sqUpButton"));
  _down = OrvikButtonFactory::buildIconFAB(
      AnalysisIcons::arrow(AnalysisIcons::Arrow::down),
      [this] {
        if (OrvikChannelNotifier* h = _holder()) h->reduceSQ();
      },
      kButtonSize, this);
  _down->setObjectName(QStringLiteral("sqDownButton"));
  column->addWidget(_up, 0, Qt::AlignHCenter);
  column->addWidget(_down, 0, Qt::AlignHCenter);
  _bar = new VyVerticalIntervalProgressBar(0, OrvikChannelNotifier::kMaxSqLevel, kBarWidth, this);
  _bar->setObjectName(QStringLiteral("sqBar"));
  column->addWidget(_bar, 0, Qt::AlignHCenter);
  auto* sq = new QLabel(QStringLiteral("SQ"), this);
  _sqLabel = sq;
  sq->setFixedWidth(kBarWidth);
  sq->setAlignment(Qt::AlignCenter);
  column->addWidget(sq, 0, Qt::AlignHCenter);
  column->addSpacing(40);

  gSelectedAddressProvider().watch(this, [this](ChannelId) { _follow(); });
  gBusyAddressProvider().watch(this, [this](ChannelId) { _refresh(); });
  OrvikProviders::instance().chInfoListProvider().watch(this, [this](const auto&) { _follow(); });
  // Comes last, because _refresh uses every widget built above.
  _follow();
}

OrvikChannelNotifier* AnalysisSquelchColumn::_holder() const {
  ProviderEntry<OrvikChannelNotifier>* entry =
      OrvikProviders::instance().getChannelProvider(gSelectedAddressProvider().value());
  return entry ? &entry->read() : nullptr;
}

void AnalysisSquelchColumn::_follow() {
  OrvikChannelNotifier* holder = _holder();
  // Reconnects only when the holder differs, and drops the old connection first so that the
  // previous channel no longer drives the column. On the first call _watch is empty and disconnect
  // does nothing.
  if (holder != _watched) {
    disconnect(_watch);
    _watched = holder;
    // A sweep changes the channel at every step; this column shows only its family, antenna and squelch.
    if (holder)
      _watch = connect(holder, &OrvikChannelNotifier::changed, this, [this] {
        const OrvikChannelNotifier* h = _watched.data();
        if (h && _shown == std::array<int, 3>{int(h->model), int(h->antenna), h->sqLevel}) return;
        _refresh();
      });
  }
  _refresh();
}

void AnalysisSquelchColumn::_refresh() {
  OrvikChannelNotifier* holder = _watched.data();
  // Stores the raw values, with -1 in each place when there is no holder.
  _shown = holder ? std::array<int, 3>{int(holder->model), int(holder->antenna), holder->sqLevel}
                  : std::array<int, 3>{-1, -1, -1};
  const bool twoAntennaFamily = holder && (holder->model == OrvikModel::synq8 || holder->model == OrvikModel::synq6);
  _antennas->setVisible(twoAntennaFamily && _roomForAntennas());
  if (twoAntennaFamily) {
    _antennas->setAntenna(holder->antenna);
    // The callback is replaced on each refresh so that it acts on the current holder. Its QPointer
    // turns null if that holder is destroyed, and a click then does nothing.
    _antennas->setOnSelect([h = QPointer<OrvikChannelNotifier>(holder)](OrvikAntenna mode) {
      if (h) h->setAntenna(mode);
    });
  }
  // A negative squelch level is drawn as an empty bar.
  const int level = holder ? std::max(0, holder->sqLevel) : 0;
  if (_bar->level() != level) _bar->setLevel(level);
  // Any busy address locks both buttons, not just the selected one.
  const bool idle = gBusyAddressProvider().value().isNone();
  _up->setEnabled(idle);
  _down->setEnabled(idle);
}

bool AnalysisSquelchColumn::_roomForAntennas() const {
  const int spacing = layout()->spacing();
  // The 40 repeats the spacing added at the foot of the column in the constructor, so the two must
  // change together. The widgets are asked for their hints directly, because the layout's own hint
  // leaves out hidden ones.
  const int rest = _up->sizeHint().height() + _down->sizeHint().height() + _bar->sizeHint().height() +
                   _sqLabel->sizeHint().height() + 40 + 4 * spacing;
  return height() >= rest + spacing + _antennas->sizeHint().height();
}

void AnalysisSquelchColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new height can make or take away the room for the antenna buttons.
  _refresh();
}
