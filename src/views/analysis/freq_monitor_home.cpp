/*
 * Shows the level readings and the chart of the selected receiver, with buttons to run, stop and
 * clear a recording. A new selection or channel list leads to _follow, which connects to the
 * holders now in charge; their signals and the busy address lead to _refresh, which writes the
 * labels and sets the buttons from the monitor's state. Channel changes that arrive while the page
 * is hidden only set _stale, and showEvent makes up for them with one refresh. Leaving the tab
 * during a recording is undone by _onFrAnTabChanged.
 */
#include "views/analysis/freq_monitor_home.h"

#include <utility>

#include "my_uikits/orvik_button_factory.h"
#include "my_uikits/orvik_common_ui.h"
#include "my_uikits/vy_floating_action_button.h"
#include "my_uikits/vy_snack_bar.h"
#include "orvik_connect/orvik_helper.h"
#include "providers/freq_monitor_notifier.h"
#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "utils/vy_log.h"
#include "views/analysis/analysis_chart_rules.h"
#include "views/analysis/analysis_squelch_column.h"
#include "views/analysis/analysis_wrap_layout.h"
#include "views/analysis/analysis_style.h"
#include "views/analysis/freq_monitor_chart.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Serves both to notice that this tab was left and to go back to it, so it must match the tab's
// position.
constexpr int kRfMonitorTab = 1;

// The level of sample `index`, 0 dBuV when there is none.
double levelAt(const QList<QPointF>& samples, int index) {
  return index >= 0 && index < samples.size() ? samples[index].y() : 0.0;
}
}  // namespace

FreqMonitorHome::FreqMonitorHome(std::function<void(int)> setTabIndex, QWidget* parent)
    : QWidget(parent), _setTabIndex(std::move(setTabIndex)) {
  setObjectName(QStringLiteral("freqMonitorHome"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 0);
  column->setSpacing(8);
  column->addWidget(_buildTopRow());

  auto* chartRow = new QHBoxLayout;
  chartRow->setSpacing(4);
  _chartArea = new QWidget(this);
  auto* areaLayout = new QVBoxLayout(_chartArea);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  _chart = new FreqMonitorChart(_chartArea);
  areaLayout->addWidget(_chart);
  _caption = analysisLabel(QStringLiteral("Time (secs)"), _chartArea, 14, true);
  _caption->setStyleSheet(QStringLiteral("color: black;"));
  _caption->setProperty("overlay", true);  // the axis caption, over the chart
  // The caption is in no layout, since a layout would give it a strip of its own instead of
  // letting it lie over the chart. The filter places it whenever the area is shown or resized.
  _chartArea->installEventFilter(this);
  chartRow->addWidget(_chartArea, 1);
  _squelch = new AnalysisSquelchColumn(this);
  chartRow->addWidget(_squelch);
  column->addLayout(chartRow, 1);

  gSelectedAddressProvider().watch(this, [this](ChannelId) { _follow(); });
  OrvikProviders::instance().chInfoListProvider().watch(this, [this](const auto&) { _follow(); });
  gBusyAddressProvider().watch(this, [this](ChannelId) { _refresh(); });
  gFrAnTabProvider().listen(this, [this](int previous, int next) { _onFrAnTabChanged(previous, next); });
  // Comes last because it ends in _refresh, which writes to the widgets made above.
  _follow();
}

FreqMonitorHome::~FreqMonitorHome() {
  // Nothing is left recording with no screen to stop it; the run then gives the receiver back.
  FreqMonitorNotifier& m = _monitor();
  if (m.chartState == SpectrumChartState::running) m.stopSpectrum();
}

// Looks the monitor up by the address selected at the moment of the call. The buttons go through
// here on each click, so they act on the receiver selected then and need no new connection when
// the selection changes.
FreqMonitorNotifier& FreqMonitorHome::_monitor() const {
  return OrvikProviders::instance().getRfMonitorProvider(gSelectedAddressProvider().value()).read();
}

QWidget* FreqMonitorHome::_buildTopRow() {
  auto* rowWidget = new QWidget(this);
  rowWidget->setObjectName(QStringLiteral("monitorTopRow"));
  // Narrow windows wrap the row: Clear (and Stop) go to a second line.
  auto* row = new AnalysisWrapLayout(rowWidget);
  // Made without text, like the frequency and the levels below; _refresh fills them in.
  _addressLabel = OrvikCommonUI::buildAddressLabel(QString(), 80, 60, Qt::black, rowWidget);
  _addressLabel->setObjectName(QStringLiteral("monitorAddressLabel"));
  _addressLabel->setFixedSize(80, 60);
  row->addWidget(_addressLabel);

  auto* box = new QFrame(rowWidget);
  box->setObjectName(QStringLiteral("monitorLevelBox"));
  box->setFrameShape(QFrame::StyledPanel);
  // Kept because _refresh changes the width of the box with the number of antennas.
  _levelBox = box;
  auto* boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(6, 4, 6, 4);
  _frequency = analysisLabel(QString(), box, 16, true);
  _frequency->setObjectName(QStringLiteral("monitorFrequency"));
  _frequency->setFixedSize(130, 56);
  _frequency->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  _frequency->setStyleSheet(
      QStringLiteral("background: #C8C8C8; color: black; border-radius: 4px; padding-right: 6px;"));
  boxRow->addWidget(_frequency);
  auto* levels = new QGridLayout;
  levels->setHorizontalSpacing(6);
  levels->setVerticalSpacing(4);
  _letterA = analysisLabel(QStringLiteral("A"), box, 15, true);
  _letterB = analysisLabel(QStringLiteral("B"), box, 15, true);
  _levelA = OrvikCommonUI::buildColorBgLabel(QString(), AnalysisChartRules::kLineAColor, 88, box);
  _levelA->setObjectName(QStringLiteral("levelA"));
  _levelB = OrvikCommonUI::buildColorBgLabel(QString(), AnalysisChartRules::kLineBColor, 88, box);
  _levelB->setObjectName(QStringLiteral("levelB"));
  _dbmA = analysisLabel(QString(), box, 15, true);
  _dbmA->setObjectName(QStringLiteral("dbmA"));
  _dbmB = analysisLabel(QString(), box, 15, true);
  _dbmB->setObjectName(QStringLiteral("dbmB"));
  // Fixed width and right alignment keep the row from shifting as the number of digits changes
  // during a recording.
  for (QLabel* l : {_dbmA, _dbmB}) {
    l->setFixedWidth(88);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  // Line A takes the upper row of the grid and line B the lower one. With one antenna _refresh
  // hides both letters and the values of B, which leaves just the values of A.
  levels->addWidget(_letterA, 0, 0);
  levels->addWidget(_levelA, 0, 1);
  levels->addWidget(_dbmA, 0, 2);
  levels->addWidget(_letterB, 1, 0);
  levels->addWidget(_levelB, 1, 1);
  levels->addWidget(_dbmB, 1, 2);
  boxRow->addLayout(levels);
  row->addWidget(box);

  const QSize buttonSize(100, 34);
  _run = OrvikButtonFactory::buildFilledButton(rowWidget, QStringLiteral("Run"), buttonSize, {},
                                               [this] { _monitor().runRfMonitor(); });
  _run->setObjectName(QStringLiteral("monitorRunButton"));
  _stop = OrvikButtonFactory::buildFilledButton(rowWidget, QStringLiteral("Stop"), buttonSize, {},
                                                [this] { _monitor().stopSpectrum(); });
  _stop->setObjectName(QStringLiteral("monitorStopButton"));
  _clear = OrvikButtonFactory::buildFilledButton(rowWidget, QStringLiteral("Clear"), buttonSize, {},
                                                 [this] { _monitor().clearSpectrum(); });
  _clear->setObjectName(QStringLiteral("monitorClearButton"));
  // All three are put in the row for good; _refresh shows the ones that fit the state.
  row->addWidget(_run);
  row->addWidget(_stop);
  row->addWidget(_clear);
  return rowWidget;
}

bool FreqMonitorHome::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _chartArea && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    // Must come before the move, which uses the caption's height.
    _caption->adjustSize();
    // The left edge goes to the middle of the area and the lower edge 4 pixels above its bottom:
    // in an area of 600 by 300 a caption 20 high lands at 300, 276.
    _caption->move(_chartArea->width() / 2, _chartArea->height() - 4 - _caption->height());
    _caption->raise();
  }
  // The event is passed on, so the area still lays out the chart.
  return QWidget::eventFilter(watched, event);
}

// Also runs when only the channel list changed, so the monitor and the channel holder are each
// compared with what is followed now, and an unchanged one keeps its connection.
void FreqMonitorHome::_follow() {
  const ChannelId address = gSelectedAddressProvider().value();
  FreqMonitorNotifier& monitor = _monitor();
  if (address != _address) {
    _address = address;
    logger().debug(QStringLiteral("build, Address = ") + address.text(true));
    disconnect(_monitorWatch);
    _monitorWatch = connect(&monitor, &FreqMonitorNotifier::changed, this, &FreqMonitorHome::_refresh);
  }
  ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(address);
  OrvikChannelNotifier* holder = entry ? &entry->read() : nullptr;
  // Tested apart from the address: the list can bring a new holder for the same address, or take
  // it away, which leaves _channel null.
  if (holder != _channel) {
    disconnect(_channelWatch);
    _channel = holder;
    if (holder) {
      // A spectrum sweep changes the channel at every step while this tab is hidden: it catches up when shown.
      _channelWatch = connect(holder, &OrvikChannelNotifier::changed, this, [this] {
        if (isVisible())
          _refresh();
        else
          _stale = true;
      });
      holder->initForSpectrumHome();  // runs to its end on its own
    }
  }
  // Comes before _refresh, which decides by that flag which labels to show.
  monitor.initWithAddress(address.address);  // sets the antenna flag at once for a new address
  _refresh();
}

void FreqMonitorHome::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Reads and clears the flag in one step. Any number of changes missed while hidden costs one
  // refresh, and none costs nothing.
  if (std::exchange(_stale, false)) _refresh();
}

void FreqMonitorHome::_refresh() {
  // Cleared here too, so a refresh that came from elsewhere, such as a new busy address, also
  // counts as having caught up.
  _stale = false;
  const ChannelId address = gSelectedAddressProvider().value();
  const FreqMonitorNotifier& m = _monitor();
  OrvikChannelNotifier* holder = _channel.data();
  _showsTwoAntennas = m.showsTwoAntennas;

  _addressLabel->setText(!address.isNone() ? channelLabel(address) : QString());
  // Without a channel holder the default frequency is shown. Three decimals are written in each
  // case, so 470.1 reads "470.100 MHz".
  const double frequency = holder ? holder->frequency : kDefaultFrequency;
  _frequency->setText(QString::number(frequency, 'f', 3) + QStringLiteral(" MHz"));
  // The additional 30 pixels make room for the letters A and B, which appear only with two
  // antennas.
  _levelBox->setFixedWidth(_showsTwoAntennas ? 360 : 330);
  _letterA->setVisible(_showsTwoAntennas);
  _letterB->setVisible(_showsTwoAntennas);
  _levelB->setVisible(_showsTwoAntennas);
  _dbmB->setVisible(_showsTwoAntennas);
  // The reading at the cursor; with no sample there levelAt gives 0 dBuV, so the labels still show
  // a value.
  const double a = levelAt(m.spotsA(), m.cursorIndex);
  _levelA->setText(OrvikHelper::getString_uV_from_dBuV(a));
  _dbmA->setText(OrvikHelper::getString_dBm_From_dBuV(a));
  // With one antenna the texts of B are left as they were, which does not show because their
  // labels are hidden.
  if (_showsTwoAntennas) {
    const double b = levelAt(m.spotsB(), m.cursorIndex);
    _levelB->setText(OrvikHelper::getString_uV_from_dBuV(b));
    _dbmB->setText(OrvikHelper::getString_dBm_From_dBuV(b));
  }

  const bool running = m.chartState == SpectrumChartState::running;
  _run->setVisible(!running);
  // Needs a selected receiver and no busy address anywhere in the program. This is why the
  // constructor watches the busy address as well.
  _run->setEnabled(!address.isNone() && gBusyAddressProvider().value().isNone());
  _stop->setVisible(running);
  // Clear stands beside Run once a recording has finished; during one, Stop is the only button of
  // the three.
  _clear->setVisible(m.chartState == SpectrumChartState::finish);
}

// Called after the tab has changed, so it can only go back. Leaving tab 1 for 0 during a recording
// warns and selects 1 again; that second change has 0 as previous and ends at the first test, so
// the two do not chase each other.
void FreqMonitorHome::_onFrAnTabChanged(int previous, int) {
  if (previous != kRfMonitorTab || _monitor().chartState != SpectrumChartState::running) return;
  VySnackBar::showWarning(this, QStringLiteral("Cannot go to other page while performing spectrum analysis."),
                          kWarningMs);
  // The function may be empty; then the warning is all that happens.
  if (_setTabIndex) _setTabIndex(kRfMonitorTab);
}
