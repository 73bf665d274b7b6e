#pragma once

#include <QWidget>

#include <functional>

class CircularBusyIndicator;
class PortsDialog;
class QLabel;
class QPushButton;

// The main scanner's bottom bar: while the link is searched the busy ring with the percentage, "Searching…" and
// Stop; otherwise the result of the last scan this panel ran, Scan and Ports….
class ReceiverScannerBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 60;

  ReceiverScannerBar(std::function<void()> onScan, std::function<void()> onStop, QWidget* parent = nullptr);

  // Until the first scan of this panel has ended there is no result line.
  void setScanFinished(bool finished);

  bool isScanningShown() const;
  QPushButton* scanButton() const { return _scan; }
  QPushButton* portsButton() const { return _ports; }
  // What the Ports… button does: the dialog of local and kept network ports, window-modal, gone when closed.
  PortsDialog* openPortsDialog();
  QPushButton* stopButton() const { return _stop; }
  CircularBusyIndicator* busyIndicator() const { return _busy; }
  QLabel* searchingLabel() const { return _searching; }
  QLabel* resultLabel() const { return _result; }

 private:
  void _refresh();

  bool _scanFinished = false;
  QWidget* _scanningRow;
  QWidget* _idleRow;
  CircularBusyIndicator* _busy;
  QLabel* _searching;
  QPushButton* _stop;
  QLabel* _infoIcon;
  QLabel* _result;
  QPushButton* _scan;
  QPushButton* _ports;
};
