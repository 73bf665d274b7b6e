/*
 * Shows the scanner table in one of three modes and ties it to the program-wide channel list and
 * selected channel. _build() runs when either changes and feeds the data source, whose reset and
 * insert signals then create the Check button or tick box of each new row. Selection goes both
 * ways: a click passes through _onUserSelection() to the shared address, and a change of that
 * address returns through _selectFromAddress(), with _selectingByProgram keeping the table's own
 * signals out of the loop. In main mode the panel also runs the scan and reports link errors.
 */
#include "views/scanner/receiver_scanner_view.h"

#include "my_uikits/vy_countdown_button.h"
#include "my_uikits/vy_snack_bar.h"
#include "orvik_connect/orvik_helper.h"
#include "orvik_connect/orvik_line.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "platform/slumbrix.h"
#include "providers/freq_monitor_notifier.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/global_provider.h"
#include "providers/monitor_notifier.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "utils/vy_log.h"
#include "views/binding/binding.h"
#include "views/home_tabs.h"
#include "views/scanner/receiver_scanner_bar.h"
#include "views/scanner/receiver_scanner_data_source.h"
#include "views/scanner/scanner_select_all_box.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kSelectionWarningMs = 2000;
constexpr int kScanStoppedMessageMs = 1000;
constexpr int kLinkErrorWarningMs = 3000;
constexpr int kPortsNotOpenedWarningMs = 8000;  // a command to copy takes longer to read
constexpr qsizetype kMaxOpenErrorLines = 3;
constexpr int kFrequencyAnalysisTab = 1;

// Sleep takes the receivers out of remote control, waking up puts them back. Only singletons are touched here,
// so the listener may outlive the panel that set it.
QCoro::Task<> onPowerState(int state) {
  if (state == SlumbrixPlatform::sleepState) {
    logger().info(QStringLiteral("onSleep: remote control off"));
    co_await OrvikWirelessSystem::instance().setAllRemoteControl(false);
  } else if (state == SlumbrixPlatform::wokeUpState) {
    logger().info(QStringLiteral("onWokeUp: remote control on"));
    co_await OrvikWirelessSystem::instance().setAllRemoteControl(true);
  }
}

// Holds the program-wide busy address for the whole check, even when the table that started it goes meanwhile.
QCoro::Task<> checkLocationHoldingBusy(QPointer<OrvikChannelNotifier> holder, ChannelId id) {
  // Set before the first co_await. A QCoro task starts running at once, so the address is already
  // busy when the button's handler returns.
  gBusyAddressProvider().set(id);
  if (holder) co_await holder->checkLocation();
  gBusyAddressProvider().set(ChannelId());
}

// The cell is returned without a parent; setIndexWidget() makes the table its owner, which deletes
// it when another widget takes its place or the row goes.
QWidget* centred(QWidget* child) {
  auto* cell = new QWidget;
  auto* row = new QHBoxLayout(cell);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(child, 0, Qt::AlignCenter);
  return cell;
}
// Draws a row's alert frame: top and bottom edges on every cell, the sides on the first and last column.
class AlertRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The normal cell is painted first, so that the frame lies over its background and text.
    QStyledItemDelegate::paint(painter, option, index);
    const QColor color = index.data(ReceiverScannerDataSource::kAlertFrameRole).value<QColor>();
    if (!color.isValid()) return;
    painter->save();
    const int w = 3;
    const QRect r = option.rect;
    painter->fillRect(QRect(r.left(), r.top(), r.width(), w), color);
    // QRect::bottom() is top + height - 1, hence the + 1: a cell from 0 with height 40 has bottom
    // 39, and the strip starts at 37 and covers 37 to 39. The right edge is worked out in the same
    // way.
    painter->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), color);
    if (index.column() == 0) painter->fillRect(QRect(r.left(), r.top(), w, r.height()), color);
    if (index.column() == index.model()->columnCount() - 1)
      painter->fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), color);
    painter->restore();
  }
};
}  // namespace

ReceiverScannerView::ReceiverScannerView(ReceiverScannerMode mode, QWidget* parent)
    : QWidget(parent), _mode(mode), _dataSource(new ReceiverScannerDataSource(this)) {
  setObjectName(mode == ReceiverScannerMode::main           ? QStringLiteral("scannerMain")
                : mode == ReceiverScannerMode::singleSelect ? QStringLiteral("scannerSingleSelect")
                                                            : QStringLiteral("scannerMultiSelect"));
  logger().info(QStringLiteral("ReceiverScannerView initState ") + objectName());
  if (_mode == ReceiverScannerMode::multiSelect)
    _dataSource->enableMultiSelectMode([this](ChannelId id, bool ticked) { _onSelectChanged(id, ticked); });

  _table = new QTableView(this);
  _table->setObjectName(QStringLiteral("scannerTable"));
  _table->setModel(_dataSource);
  // The delegate gets the table as parent because setItemDelegate() does not take ownership.
  _table->setItemDelegate(new AlertRowDelegate(_table));
  _table->verticalHeader()->hide();
  _table->verticalHeader()->setDefaultSectionSize(kRowHeight);
  _table->setShowGrid(false);
  _table->setWordWrap(false);
  _table->setTextElideMode(Qt::ElideNone);
  _table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _table->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Without table selection the other two modes still keep a current row, but only as the number
  // in _selectedIndex.
  _table->setSelectionMode(_mode == ReceiverScannerMode::singleSelect ? QAbstractItemView::SingleSelection
                                                                      : QAbstractItemView::NoSelection);
  QHeaderView* header = _table->horizontalHeader();
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setMinimumHeight(kRowHeight);
  for (int c = 0; c < ReceiverScannerDataSource::kColumnCount; ++c)
    header->resizeSection(c, ReceiverScannerDataSource::columnWidth(c));
  // The fixed widths add up to 384 pixels; the last column takes whatever the table has beyond
  // that.
  header->setStretchLastSection(true);
  _table->setStyleSheet(QStringLiteral("QTableView { border: none; }"
                                       "QTableView::item { border-bottom: 1px solid rgba(255,255,255,40); }"
                                       "QHeaderView::section { border: none; border-bottom: 1px solid "
                                       "rgba(255,255,255,60); padding: 0; background: transparent; }"));
  if (_mode == ReceiverScannerMode::multiSelect) _selectAll = new ScannerSelectAllBox(header, ReceiverScannerDataSource::ColChkLoc);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_table, 1);
  if (_mode == ReceiverScannerMode::main) {
    _bar = new ReceiverScannerBar([this] { _startScan(); }, [] { OrvikProviders::instance().stopScan(); }, this);
    column->addWidget(_bar);
  }

  // Connected before the _build() at the end of the constructor, whose reset or insert signals
  // create the first row widgets. Connected later, those rows would have none.
  connect(_dataSource, &QAbstractItemModel::modelReset, this, [this] { _installRowWidgets(); });
  connect(_dataSource, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { _installRowWidgets(first, last); });
  if (_mode == ReceiverScannerMode::singleSelect) {
    connect(_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
              // _setControllerIndex() triggers this signal too. Without the flag its changes would
              // be taken for clicks, and could be refused with a warning or write the shared
              // address again.
              if (_selectingByProgram || selected.isEmpty()) return;
              _onUserSelection(selected.indexes().first().row());
            });
  }
  OrvikProviders::instance().chInfoListProvider().watch(this, [this](const RxChannelInfoList&) { _build(); });
  gSelectedAddressProvider().watch(this, [this](ChannelId) { _build(); });
  if (_mode == ReceiverScannerMode::main) {
    _setupEventListener();
    // Dropped on purpose: the listener touches no panel, and it asks the plug-in for its hook only once.
    Slumbrix::setStateListener(&onPowerState);
  }
  // Brings in the channels and the selected address that were there before this panel was made.
  _build();
}

ReceiverScannerView::~ReceiverScannerView() {
  logger().info(QStringLiteral("ReceiverScannerView dispose ") + objectName());
}

void ReceiverScannerView::_build() {
  // Returns at once when the list is the same, so a mere change of the selected address does not
  // rebuild rows.
  _dataSource->buildDataRow(OrvikProviders::instance().chInfoListProvider().value());
  if (_mode == ReceiverScannerMode::singleSelect && OrvikWirelessSystem::instance().isScanning())
    _resetSingleSelect();
  // Kept for _onUserSelection(), which goes back to this channel when it refuses a click.
  _selectedAddressAtBuild = gSelectedAddressProvider().value();
  if (!_selectedAddressAtBuild.isNone()) _selectFromAddress(_selectedAddressAtBuild);
}

// A negative last means up to the final row; in an empty table it becomes -1 and the loop does not
// run. A model reset clears the table's own selection, so the row kept in _selectedIndex is
// selected again at the end.
void ReceiverScannerView::_installRowWidgets(int first, int last) {
  if (last < 0) last = _dataSource->rowCount() - 1;
  for (int row = first; row <= last; ++row) {
    QWidget* cell = _mode == ReceiverScannerMode::multiSelect ? _buildTickBox(row) : _buildCheckButton(row);
    _table->setIndexWidget(_dataSource->index(row, ReceiverScannerDataSource::ColChkLoc), cell);
  }
  // The controller keeps its row across new rows, as long as that row exists.
  _setControllerIndex(_selectedIndex);
}

QWidget* ReceiverScannerView::_buildCheckButton(int row) {
  const std::shared_ptr<RxChannelInfo> rec = _dataSource->record(row);
  // The button keeps the channel's id and not its row number, which shifts when a later find is
  // inserted above it.
  const ChannelId id = rec ? rec->id() : ChannelId();
  auto* button = new VyCountdownButton([this, id] { _checkLocation(id); });
  button->setObjectName(QStringLiteral("check_") + id.key());
  // One location check at a time in the whole program: every Check button waits for the busy channel.
  bind(gBusyAddressProvider(), button, [button](ChannelId busy) { button->setEnabled(busy.isNone()); });
  return centred(button);
}

QWidget* ReceiverScannerView::_buildTickBox(int row) {
  const std::shared_ptr<RxChannelInfo> rec = _dataSource->record(row);
  auto* box = new QCheckBox;
  box->setObjectName(QStringLiteral("tick_") + (rec ? rec->id().key() : QString()));
  box->setCursor(Qt::PointingHandCursor);
  if (rec) bind(rec->isSelected, box, [box](bool ticked) { box->setChecked(ticked); });
  const ChannelId id = rec ? rec->id() : ChannelId();
  // clicked comes from the user's press and not from the setChecked() of the binding above, so a
  // tick set by the program is not reported back as a change. The row is looked up at the moment
  // of the press; if the channel has gone, setTicked() gets -1 and does nothing.
  connect(box, &QCheckBox::clicked, this,
          [this, id](bool ticked) { _dataSource->setTicked(_dataSource->rowOfAddress(id), ticked); });
  return centred(box);
}

void ReceiverScannerView::_checkLocation(ChannelId id) {
  ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(id);
  if (!entry) return;  // no holder: the press only counts down
  QCoro::connect(checkLocationHoldingBusy(&entry->read(), id), this, [] {});
}

// ---- selection ------------------------------------------------------------------------------------------------

void ReceiverScannerView::notifySelectProvider(int index) {
  // The row is set before the address, so a _build() caused by the new address finds it already
  // selected and leaves it alone. For an index without a record the selection is cleared and the
  // shared address stays as it was.
  _setControllerIndex(index);
  if (const std::shared_ptr<RxChannelInfo> rec = _dataSource->record(index)) gSelectedAddressProvider().set(rec->id());
}

// The number is kept even when no such row exists yet. _installRowWidgets() passes it in again
// after new rows, so row 0 asked for in an empty table is selected once it appears.
void ReceiverScannerView::_setControllerIndex(int index) {
  _selectedIndex = index;
  if (_mode != ReceiverScannerMode::singleSelect) return;
  // The flag is enough because selectionChanged is delivered during the calls below, before it is
  // lowered again.
  _selectingByProgram = true;
  QItemSelectionModel* selection = _table->selectionModel();
  if (index >= 0 && index < _dataSource->rowCount()) {
    const QModelIndex cell = _dataSource->index(index, 0);
    selection->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    selection->clearSelection();
  }
  _selectingByProgram = false;
}

// An address that is not in the table leaves the present selection, and a row already current is
// not selected a second time.
void ReceiverScannerView::_selectFromAddress(ChannelId id) {
  const int row = _dataSource->rowOfAddress(id);
  if (row >= 0 && row != _selectedIndex) _setControllerIndex(row);
}

void ReceiverScannerView::_onUserSelection(int row) {
  // The clicked row is noted first because the table already highlights it. With row 2 running and
  // a click on row 5, the index becomes 5, so _selectFromAddress() sees that row 2 differs and
  // moves the highlight back. Were it still 2, the call would do nothing and row 5 would stay
  // highlighted.
  _selectedIndex = row;
  const ChannelId previous = _selectedAddressAtBuild;
  if (_isRunningSpectrumOrRfMonitor(previous)) {
    _selectFromAddress(previous);
    VySnackBar::showWarning(this, QStringLiteral("Cannot go to other page while performing spectrum analysis."),
                            kSelectionWarningMs);
    return;
  }
  notifySelectProvider(row);
}

void ReceiverScannerView::_resetSingleSelect() {
  // With no row selected there is nothing to clear, and no further delayed reset is queued.
  if (_selectedIndex < 0) return;
  logger().info(QStringLiteral("ReceiverScannerView reset selection while scanning"));
  _setControllerIndex(-1);
  // This runs inside _build(), which a change of that same address calls, so the address is
  // cleared later from the event loop. With this as context the timer is dropped if the panel goes
  // first.
  QTimer::singleShot(kResetSelectionDelayMs, this, [] { gSelectedAddressProvider().set(ChannelId()); });
}

bool ReceiverScannerView::_isRunningSpectrumOrRfMonitor(ChannelId id) const {
  // With no channel selected before, nothing can be running, so a first click is not refused.
  if (id.isNone()) return false;
  OrvikProviders& providers = OrvikProviders::instance();
  // Holders that were never made run nothing.
  if (const FreqSpectrumNotifier* spectrum = providers.getSpectrumProvider(id).peek())
    if (spectrum->chartState == SpectrumChartState::running) return true;
  if (const FreqMonitorNotifier* monitor = providers.getRfMonitorProvider(id).peek())
    if (monitor->chartState == SpectrumChartState::running) return true;
  return false;
}

void ReceiverScannerView::_onSelectChanged(ChannelId id, bool ticked) {
  MonitorNotifier& monitor = gMonitorProvider();
  // Sorted by address, the provider is asked to update the whole list; the record's tick is
  // already set by then, as setTicked() writes it before calling here. In another order only the
  // one channel is added or removed.
  if (monitor.sortBy == MonitorSortBy::address)
    OrvikProviders::instance().updateSelectedAddressList();
  else if (ticked)
    monitor.addToAddressList(id);
  else
    monitor.removeAddressFromList(id);
}

// ---- scanning (main) ------------------------------------------------------------------------------------------

void ReceiverScannerView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_mode == ReceiverScannerMode::main) _delayRunScanWhen1stLaunch();
}

void ReceiverScannerView::_delayRunScanWhen1stLaunch() {
  // showEvent() comes each time the panel is shown again; the flag limits the automatic scan to
  // one in the panel's life.
  if (_firstScanScheduled) return;
  _firstScanScheduled = true;
  QTimer::singleShot(kStartupScanDelayMs, this, &ReceiverScannerView::_startScan);
}

void ReceiverScannerView::_startScan() {
  // The function given here runs when the scan task ends, and only if this panel still exists.
  QCoro::connect(OrvikProviders::instance().startScan(), this, [this](bool finished) {
    _scanFinished = finished;
    if (_bar) _bar->setScanFinished(finished);
    // Done for an unfinished scan too, so the first channel found so far becomes the selected one.
    notifySelectProvider(0);
    if (finished) _reportPortsNotOpened();
  });
}

void ReceiverScannerView::_setupEventListener() {
  gHomeTabProvider().listen(this, [this](int previous, int next) { _onHomeTabChanged(previous, next); });
  OrvikWirelessSystem::instance().setErrorListener(this, [this](const OrvikError& error) { _onLinkError(error); });
}

void ReceiverScannerView::_onHomeTabChanged(int previous, int next) {
  // The two tests are independent: going from the device arrangement tab straight to frequency
  // analysis stops the monitoring and then the scan as well.
  if (next == kFrequencyAnalysisTab) OrvikProviders::instance().forceStopAllMonitoring();
  if (previous == kDeviceArrangementTab && OrvikWirelessSystem::instance().isScanning()) {
    OrvikProviders::instance().stopScan();
    VySnackBar::showMessage(this, QStringLiteral("Device scan stopped."), kScanStoppedMessageMs);
  }
}

// "Device not found." alone leaves the operator guessing when a port was there but could not be opened (no
// permission, held by another program): say why, a line a port.
void ReceiverScannerView::_reportPortsNotOpened() {
  const OrvikWirelessSystem& wireless = OrvikWirelessSystem::instance();
  // One channel found is enough to stay silent, even if other ports could not be opened.
  if (_mode != ReceiverScannerMode::main || wireless.getFoundChannelCount() > 0) return;
  QStringList reasons = wireless.scanOpenErrors();
  reasons.removeDuplicates();
  if (reasons.isEmpty()) return;
  if (reasons.size() > kMaxOpenErrorLines) {
    // Counted before the list is cut: five different reasons give the first three and "(2 more)",
    // while exactly three are shown in full.
    const qsizetype more = reasons.size() - kMaxOpenErrorLines;
    reasons = reasons.mid(0, kMaxOpenErrorLines);
    reasons << QStringLiteral("(%1 more)").arg(more);
  }
  VySnackBar::showWarning(this, reasons.join(u'\n'), kPortsNotOpenedWarningMs);
}

// With several lines only the failed one goes: the others keep their channels and their polling.
void ReceiverScannerView::_onLinkError(const OrvikError& error) {
  OrvikProviders& providers = OrvikProviders::instance();
  // Worked out before anything is cleared, as clearLine() may change the number of lines. An error
  // without a line (negative), or on the only line, clears all channels.
  const bool oneOfSeveral = error.line >= 0 && providers.lineCountProvider().value() > 1;
  // Named before the line goes: its port is how the operator's name for it is found.
  const OrvikLine* failed = OrvikWirelessSystem::instance().line(error.line);
  // With code 1 the message itself is the port's name, so it is used for the caption; otherwise
  // the name comes from the failed line, or is empty when that line is not found.
  const QString caption =
      lineCaption(error.line, error.code == 1 ? error.message : failed ? failed->portName() : QString());
  if (OrvikWirelessSystem::instance().isScanning()) providers.stopScan();
  if (oneOfSeveral)
    providers.clearLine(error.line);
  else
    providers.clearAllChannels();
  // With a caption of B and code 1, the message COM3 gives "B ('COM3') was removed." among several
  // lines and "'COM3' was removed." for a single one. Other codes give "B: " and the message, or
  // the message alone.
  QString text = error.message;
  if (error.code == 1)
    text = oneOfSeveral
               ? QStringLiteral("%1 ('%2') was removed.").arg(caption, error.message)
               : QStringLiteral("'") + error.message + QStringLiteral("' was removed.");
  else if (oneOfSeveral)
    text = caption + QStringLiteral(": ") + text;
  VySnackBar::showWarning(this, text, kLinkErrorWarningMs);
}
