#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Ports…" from the scanner's bar: the local ports the system reports (and those given with --port for this run),
// and the network ports the operator keeps, which are added and removed here and saved at once.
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

 private:
  void _fillLocal(const QStringList& systemPorts);
  void _fillNetwork();
  void _addAddress();
  void _removeSelected();
  void _save(const QStringList& ports);

  QListWidget* _local;
  QListWidget* _network;
  QLineEdit* _address;
  QPushButton* _add;
  QPushButton* _remove;
  QLabel* _message;
};
