#pragma once

#include "orvik_connect/orvik_wireless_system.h"
#include "views/scanner/receiver_scanner_mode.h"

#include <QWidget>

class QTableView;
class ReceiverScannerBar;
class ReceiverScannerDataSource;
class ScannerSelectAllBox;

// The table of the channels the last link scan found. `main` scans (at start-up, Scan / Stop) and reacts to tab
// changes, link errors and sleep; `singleSelect` makes its row the program's selected address; `multiSelect`
// ticks the channels the Monitor page shows. Each placement is its own instance.
class ReceiverScannerView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPanelWidth = 386;
  static constexpr int kStartupScanDelayMs = 100;
  static constexpr int kResetSelectionDelayMs = 100;
  static constexpr int kRowHeight = 40;

  explicit ReceiverScannerView(ReceiverScannerMode mode, QWidget* parent = nullptr);
  ~ReceiverScannerView() override;

  ReceiverScannerMode mode() const { return _mode; }
  QTableView* table() const { return _table; }
  ReceiverScannerDataSource* dataSource() const { return _dataSource; }
  ReceiverScannerBar* bar() const { return _bar; }
  bool scanFinished() const { return _scanFinished; }
  // The selection controller's row; -1 when none.
  int selectedIndex() const { return _selectedIndex; }

  // Moves the controller to `index`; a row that exists becomes the program's selected address.
  void notifySelectProvider(int index);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _build();
  // Index widgets for rows first to last (every row by default).
  void _installRowWidgets(int first = 0, int last = -1);
  QWidget* _buildCheckButton(int row);
  QWidget* _buildTickBox(int row);
  void _setControllerIndex(int index);
  void _selectFromAddress(ChannelId id);
  void _onUserSelection(int row);
  void _resetSingleSelect();
  bool _isRunningSpectrumOrRfMonitor(ChannelId id) const;
  void _onSelectChanged(ChannelId id, bool ticked);
  void _checkLocation(ChannelId id);

  void _delayRunScanWhen1stLaunch();
  void _startScan();
  void _setupEventListener();
  void _onHomeTabChanged(int previous, int next);
  void _onLinkError(const OrvikError& error);
  void _reportPortsNotOpened();

  const ReceiverScannerMode _mode;
  ReceiverScannerDataSource* _dataSource;
  QTableView* _table;
  ReceiverScannerBar* _bar = nullptr;
  ScannerSelectAllBox* _selectAll = nullptr;
  bool _scanFinished = false;
  bool _firstScanScheduled = false;
  int _selectedIndex = -1;
  ChannelId _selectedAddressAtBuild;
  bool _selectingByProgram = false;
};
