/*
 * Table model over the found channels, whose group-and-channel and frequency cells are kept
 * current by bindings to each channel's state holder. buildDataRow() takes a list in, inserting
 * rows in place when the list only grew and resetting the model otherwise; _bindRow() and
 * _bindHolder() then attach the bindings. These write into _live and report through
 * _cellChanged(), which limits repaints with a timer and the _dirty list. _live runs parallel to
 * _rows and _dirty holds row numbers, so a change to the rows must bring all three along.
 */
#include "views/scanner/receiver_scanner_data_source.h"

#include "my_uikits/orvik_common_ui.h"
#include "orvik_connect/orvik_helper.h"
#include "providers/orvik_channel_notifier.h"
#include "views/alerts/alert_marks.h"
#include "views/binding/binding.h"
#include "views/binding/channel_follower.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

#include <utility>

namespace {
QString groupAndChannelHeader() {
  return OrvikCommonUI::drawableText(QStringLiteral("GR \uFF06 CH"), QApplication::font("QHeaderView"));
}

// Pads each number with zeros to two digits: group 1 and channel 5 give "01-05". Longer numbers
// are not cut: channel 128 gives "01-128".
QString groupAndChannelText(int group, int channel) {
  return QStringLiteral("%1-%2").arg(group, 2, 10, QLatin1Char('0')).arg(channel, 2, 10, QLatin1Char('0'));
}
}  // namespace

ReceiverScannerDataSource::ReceiverScannerDataSource(QObject* parent) : QAbstractTableModel(parent) {
  // A change of marks and a tick of the blink share one handler, as either can alter the colour
  // data() returns for the frame.
  connect(&AlertCenter::instance(), &AlertCenter::changed, this, &ReceiverScannerDataSource::_alertsChanged);
  connect(&AlertBlink::instance(), &AlertBlink::toggled, this, &ReceiverScannerDataSource::_alertsChanged);
  // A second line found or one gone: the address column gains or drops the line labels.
  OrvikProviders::instance().lineCountProvider().watch(this, [this](int) {
    if (!_rows.isEmpty()) Q_EMIT dataChanged(index(0, ColAdd), index(int(_rows.size()) - 1, ColAdd));
  });
  _cellTimer.setSingleShot(true);
  _cellTimer.setInterval(kCellRepaintMs);
  connect(&_cellTimer, &QTimer::timeout, this, [this] {
    if (_dirty.isEmpty()) return;
    // Taken out before the signals go, and with the timer running again, so a change that arrives
    // during the loop lands in a fresh list and not in the one being walked.
    const QList<std::pair<int, int>> cells = std::exchange(_dirty, {});
    _cellTimer.start();  // still changing, maybe: the next repaint waits its turn too
    for (const auto& [row, column] : cells) {
      const QModelIndex cell = index(row, column);
      if (cell.isValid()) Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
    }
  });
}

void ReceiverScannerDataSource::_alertsChanged() {
  if (_rows.isEmpty()) return;
  bool any = false;
  for (const std::shared_ptr<RxChannelInfo>& rec : _rows)
    any = any || (rec && AlertCenter::instance().markFor(rec->id()));
  // Nothing marked before or now: nothing to repaint.
  if (!any && !_anyAlertMark) return;
  // Remembering the last result lets the pass in which the last mark has gone still repaint, which
  // wipes its frame; the passes after that are skipped.
  _anyAlertMark = any;
  Q_EMIT dataChanged(index(0, 0), index(int(_rows.size()) - 1, kColumnCount - 1), {kAlertFrameRole, kAlertMarkRole});
}

ReceiverScannerDataSource::~ReceiverScannerDataSource() = default;

QString ReceiverScannerDataSource::columnKey(int column) {
  switch (column) {
    case ColAdd: return QStringLiteral("ColAdd");
    case ColModel: return QStringLiteral("ColModel");
    case ColGrAndCh: return QStringLiteral("ColGrAndCh");
    case ColFreq: return QStringLiteral("ColFreq");
    case ColChkLoc: return QStringLiteral("ColChkLoc");
    default: return {};
  }
}

// The widths stand in the order of the Column enum. A column added there without an entry here
// would get width 0.
int ReceiverScannerDataSource::columnWidth(int column) {
  static constexpr int widths[kColumnCount] = {45, 70, 80, 95, 94};
  return column >= 0 && column < kColumnCount ? widths[column] : 0;
}

// Whether `records` holds every row there is, in the same order, and more: rows a scan found since.
bool ReceiverScannerDataSource::_onlyAdds(const RxChannelInfoList& records) const {
  if (records.size() <= _rows.size()) return false;
  // j moves on only at a match: rows A, C against A, B, C end with j = 2, so true; against C, B, A
  // only A matches, j = 1, so false. Records are compared by pointer, so the same channel in a new
  // record counts as another row. An empty table accepts any list that is not empty.
  qsizetype j = 0;
  for (qsizetype i = 0; i < records.size() && j < _rows.size(); ++i)
    if (records.at(i) == _rows.at(j)) ++j;
  return j == _rows.size();
}

void ReceiverScannerDataSource::buildDataRow(const RxChannelInfoList& records) {
  if (records == _rows) return;
  // A scan adds a row a channel: the rows there are keep their cells and bindings. Made anew each time, a scan of
  // 256 channels would rebuild tens of thousands of rows and keep the event loop from the replies it waits for.
  if (_onlyAdds(records)) {
    // After each turn the rows up to i equal the records up to i. From A, C to A, B, C: row 0
    // matches, B goes in at 1, and C, now at 2, matches again.
    for (int i = 0; i < records.size(); ++i) {
      if (i < _rows.size() && _rows.at(i) == records.at(i)) continue;
      beginInsertRows({}, i, i);
      _rows.insert(i, records.at(i));
      _live.insert(i, LiveCells{});
      // Waiting repaints are kept by row number and must move along: with a row inserted at 2, an
      // entry for row 4 becomes 5.
      for (auto& [row, column] : _dirty)
        if (row >= i) ++row;
      // Keeps _cellChanged() quiet while the bindings deliver first values: a dataChanged before
      // endInsertRows() would name a row the views do not know yet.
      _resetting = true;
      _bindRow(i);
      _resetting = false;
      endInsertRows();
    }
    return;
  }
  beginResetModel();
  _resetting = true;
  // These row numbers belong to the old list, and the reset repaints the whole table anyway.
  _dirty.clear();
  _dropBindings();
  _rows = records;
  _live = QList<LiveCells>(_rows.size());
  for (int row = 0; row < _rows.size(); ++row) _bindRow(row);
  _resetting = false;
  endResetModel();
}

void ReceiverScannerDataSource::_dropBindings() {
  for (LiveCells& cells : _live) delete cells.channel;
  _live.clear();
}

void ReceiverScannerDataSource::_bindRow(int row) {
  const std::shared_ptr<RxChannelInfo>& rec = _rows.at(row);
  LiveCells& cells = _live[row];
  // The record's own frequency stands in until a holder delivers one. Without a holder the
  // group-and-channel cell keeps its initial "-".
  cells.frequency = rec ? rec->frequency : 0;
  if (!rec) return;
  // A delete elsewhere, or a channel found again, gives the address another holder: the row moves to it.
  cells.channel = new ChannelFollower(rec->id(), this);
  // Rows move when others are added before them: bindings find theirs by its record.
  connect(cells.channel, &ChannelFollower::holderChanged, this,
          [this, key = rec.get()](OrvikChannelNotifier* holder) { _bindHolder(_rowOf(key), holder); });
  _bindHolder(row, cells.channel->holder());
}

void ReceiverScannerDataSource::_bindHolder(int row, OrvikChannelNotifier* holder) {
  // A null holder, or a record no longer in the table (row -1), leaves the cells with their last
  // values.
  if (!holder || row < 0 || row >= _live.size()) return;
  const std::shared_ptr<RxChannelInfo>& rec = _rows.at(row);
  holder->initForScanList();  // loads the holder once from what the scan read; later calls do nothing
  QObject* scope = _live[row].channel->scope();
  // Copied as plain values, so the bindings need not keep the record alive. Group and channel fall
  // back one by one: a holder with group 0 and channel 5 over a record with 2 and 7 gives "02-05".
  const int recGroup = rec->group, recChannel = rec->channel;
  const double recFrequency = rec->frequency;
  bindField(
      holder, scope,
      [recGroup, recChannel](const OrvikChannelNotifier& h) {
        if (h.isUserDefinedFrequency) return QStringLiteral("-");
        return groupAndChannelText(h.group > 0 ? h.group : recGroup, h.channel > 0 ? h.channel : recChannel);
      },
      [this, key = rec.get()](const QString& text) {
        const int row = _rowOf(key);
        if (row < 0) return;
        _live[row].grAndCh = text;
        _cellChanged(row, ColGrAndCh);
      });
  bindField(
      holder, scope,
      [recFrequency](const OrvikChannelNotifier& h) { return h.frequency > 0 ? h.frequency : recFrequency; },
      [this, key = rec.get()](double frequency) {
        const int row = _rowOf(key);
        if (row < 0) return;
        _live[row].frequency = frequency;
        _cellChanged(row, ColFreq);
      });
}

// A first change is shown at once and starts the timer. If the cell changes again at 30 and 60 ms,
// it is listed once in _dirty and repainted at 100 ms with its latest value. When the timer ends
// with nothing listed it stays off, and the next change is immediate again.
void ReceiverScannerDataSource::_cellChanged(int row, int column) {
  if (_resetting) return;  // the reset shows the first values anyway
  if (_cellTimer.isActive()) {
    if (!_dirty.contains(std::pair{row, column})) _dirty.append({row, column});
    return;
  }
  _cellTimer.start();
  const QModelIndex cell = index(row, column);
  Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

void ReceiverScannerDataSource::enableMultiSelectMode(SelectChanged onSelectChanged) {
  _isMultiSelectMode = true;
  _onSelectChanged = std::move(onSelectChanged);
  Q_EMIT headerDataChanged(Qt::Horizontal, ColChkLoc, ColChkLoc);
}

std::shared_ptr<RxChannelInfo> ReceiverScannerDataSource::record(int row) const {
  return row >= 0 && row < _rows.size() ? _rows.at(row) : nullptr;
}

// The pointer is only compared and not followed, so a binding may ask for a record that is already
// gone and gets -1.
int ReceiverScannerDataSource::_rowOf(const RxChannelInfo* record) const {
  for (int row = 0; row < _rows.size(); ++row)
    if (_rows.at(row).get() == record) return row;
  return -1;
}

int ReceiverScannerDataSource::rowOfAddress(ChannelId id) const {
  for (int row = 0; row < _rows.size(); ++row)
    if (_rows.at(row) && _rows.at(row)->id() == id) return row;
  return -1;
}

// The record is set before the callback runs, so a listener that reads the ticks finds the new
// state. A row outside the table, such as the -1 of rowOfAddress(), does nothing.
void ReceiverScannerDataSource::setTicked(int row, bool ticked) {
  const std::shared_ptr<RxChannelInfo> rec = record(row);
  if (!rec) return;
  rec->isSelected.set(ticked);
  if (_onSelectChanged) _onSelectChanged(rec->id(), ticked);
}

int ReceiverScannerDataSource::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(_rows.size());
}

int ReceiverScannerDataSource::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant ReceiverScannerDataSource::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _rows.size()) return {};
  const std::shared_ptr<RxChannelInfo>& rec = _rows.at(index.row());
  if (!rec) return {};
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case ColAdd: return channelLabel(rec->id());
        case ColModel: return rec->modelName;
        case ColGrAndCh: return _live.at(index.row()).grAndCh;
        // Three decimals always: 606.5 is shown as "606.500".
        case ColFreq: return QString::number(_live.at(index.row()).frequency, 'f', 3);
        // ColChkLoc ends here with no text, as the view lays a widget over that cell.
        default: return {};
      }
    case kAlertFrameRole: {
      const std::optional<AlertMark> mark = AlertCenter::instance().markFor(rec->id());
      // The empty variant turns into an invalid QColor, which the view's delegate takes as no
      // frame. A steady mark ignores the blink.
      if (!mark || (mark->flashing && !AlertBlink::instance().lit())) return {};
      return alertKindColor(mark->kind);
    }
    case kAlertMarkRole: {
      const std::optional<AlertMark> mark = AlertCenter::instance().markFor(rec->id());
      if (!mark) return QString();
      return alertKindKey(mark->kind) + (mark->flashing ? QStringLiteral(" flashing") : QString());
    }
    case Qt::ToolTipRole: return index.column() == ColAdd ? lineToolTip(rec->id()) : QVariant();
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case Qt::FontRole: {
      QFont font(QStringLiteral("NotoMono"));
      font.setPixelSize(14);
      return font;
    }
    default: return {};
  }
}

QVariant ReceiverScannerDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case ColAdd: return QStringLiteral("Add.");
    case ColModel: return QStringLiteral("Model");
    case ColGrAndCh: return groupAndChannelHeader();
    case ColFreq: return QStringLiteral("Freq. (MHz)");
    case ColChkLoc: return _isMultiSelectMode ? QString() : QStringLiteral("Location");
    default: return {};
  }
}
