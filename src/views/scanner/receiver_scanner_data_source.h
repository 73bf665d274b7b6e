#pragma once

#include "providers/orvik_providers.h"

#include <QAbstractTableModel>
#include <QList>
#include <QTimer>

#include <functional>

class ChannelFollower;
class OrvikChannelNotifier;
class QObject;

// The scanner table's rows: one per found channel, in the order found. The group-and-channel and frequency cells
// follow those two fields of the channel's state holder alone, so level polling never touches the table. A cell that
// changes again within kCellRepaintMs is repainted once at the end of that time: a sweep retunes its receiver
// hundreds of times a second, and a table repainted with each step would cost the sweep its pace.
class ReceiverScannerDataSource : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { ColAdd, ColModel, ColGrAndCh, ColFreq, ColChkLoc, kColumnCount };
  // The colour of the row's alert frame as it is to be drawn now (invalid: none, or a flash's dark half).
  static constexpr int kAlertFrameRole = Qt::UserRole + 1;
  // The row's alert mark as "kind" or "kind flashing" ("" none): for tests.
  static constexpr int kAlertMarkRole = Qt::UserRole + 2;
  using SelectChanged = std::function<void(ChannelId id, bool ticked)>;
  static constexpr int kCellRepaintMs = 100;

  explicit ReceiverScannerDataSource(QObject* parent = nullptr);
  ~ReceiverScannerDataSource() override;

  static QString columnKey(int column);
  static int columnWidth(int column);

  // Takes a new list of records; rows are rebuilt only when the records themselves differ.
  void buildDataRow(const RxChannelInfoList& records);
  void enableMultiSelectMode(SelectChanged onSelectChanged);
  bool isMultiSelectMode() const { return _isMultiSelectMode; }

  const RxChannelInfoList& records() const { return _rows; }
  std::shared_ptr<RxChannelInfo> record(int row) const;
  // The first row of that channel; -1 when none is.
  int rowOfAddress(ChannelId id) const;
  // A row's tick box changed: the record takes it and the drawer's list follows.
  void setTicked(int row, bool ticked);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  struct LiveCells {
    QString grAndCh = QStringLiteral("-");
    double frequency = 0;
    ChannelFollower* channel = nullptr;  // the row's holder, whichever the registry has; its bindings end with it
  };
  bool _onlyAdds(const RxChannelInfoList& records) const;
  int _rowOf(const RxChannelInfo* record) const;
  void _bindRow(int row);
  void _bindHolder(int row, OrvikChannelNotifier* holder);
  void _dropBindings();
  void _cellChanged(int row, int column);
  void _alertsChanged();

  RxChannelInfoList _rows;
  QList<LiveCells> _live;
  bool _resetting = false;
  QTimer _cellTimer;  // open while cells changed lately; their repaint waits for it
  QList<std::pair<int, int>> _dirty;  // cells (row, column) changed while it was open
  bool _isMultiSelectMode = false;
  SelectChanged _onSelectChanged;
  bool _anyAlertMark = false;  // some row showed a mark at the last repaint
};
