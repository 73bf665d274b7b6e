#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// "Ports…" from the scanner's bar: the local ports the system reports (and those given with --port for this run),
// and the network ports the operator keeps, which are added and removed here and saved at once. While several lines
// are open it also lists them, each with its letter and port, and the operator names them here (saved at once).
class PortsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PortsDialog(QWidget* parent = nullptr);

  QListWidget* localList() const { return _local; }
  QListWidget* networkList() const { return _network; }
  QLineEdit* addressEdit() const { return _address; }
  QPushButton* addButton() const { return _add; }
  QPushButton* removeButton() const { return _remove; }
  QLabel* messageLabel() const { return _message; }
  // Line, port and the operator's name (editable) of each open line; hidden while fewer than two are open.
  QTableWidget* linesTable() const { return _lines; }

 private:
  void _fillLocal(const QStringList& systemPorts);
  void _fillNetwork();
  void _addAddress();
  void _removeSelected();
  void _save(const QStringList& ports);
  void _fillLines();
  void _nameEdited(QTableWidgetItem* item);

  QListWidget* _local;
  QListWidget* _network;
  QLineEdit* _address;
  QPushButton* _add;
  QPushButton* _remove;
  QLabel* _message;
  QLabel* _linesTitle;
  QTableWidget* _lines;
};
