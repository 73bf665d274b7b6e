#include "views/scanner/ports_dialog.h"

#include "orvik_connect/network_line.h"
#include "orvik_connect/orvik_connect_serial.h"

#include <QCoro/QCoroTask>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

PortsDialog::PortsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("portsDialog"));
  setWindowTitle(QStringLiteral("Ports"));
  auto* layout = new QVBoxLayout(this);

  layout->addWidget(new QLabel(QStringLiteral("Local ports"), this));
  _local = new QListWidget(this);
  _local->setObjectName(QStringLiteral("localPortsList"));
  _local->setSelectionMode(QAbstractItemView::NoSelection);
  _local->addItem(QStringLiteral("Looking for ports…"));
  layout->addWidget(_local);

  layout->addWidget(new QLabel(QStringLiteral("Network ports (serial servers)"), this));
  _network = new QListWidget(this);
  _network->setObjectName(QStringLiteral("networkPortsList"));
  layout->addWidget(_network);

  auto* row = new QHBoxLayout();
  _address = new QLineEdit(this);
  _address->setObjectName(QStringLiteral("networkPortEdit"));
  _address->setPlaceholderText(QStringLiteral("tcp://HOST:PORT or rfc2217://HOST:PORT"));
  _add = new QPushButton(QStringLiteral("Add"), this);
  _add->setObjectName(QStringLiteral("addPortButton"));
  _remove = new QPushButton(QStringLiteral("Remove"), this);
  _remove->setObjectName(QStringLiteral("removePortButton"));
  // Wide enough for the whole hint, so the two forms of address can be read before typing.
  _address->setMinimumWidth(_address->fontMetrics().horizontalAdvance(_address->placeholderText()) + 24);
  row->addWidget(_address, 1);
  row->addWidget(_add);
  row->addWidget(_remove);
  layout->addLayout(row);

  _message = new QLabel(this);
  _message->setObjectName(QStringLiteral("portsMessage"));
  _message->setWordWrap(true);
  layout->addWidget(_message);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("closePortsButton"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(_add, &QPushButton::clicked, this, &PortsDialog::_addAddress);
  connect(_address, &QLineEdit::returnPressed, this, &PortsDialog::_addAddress);
  connect(_remove, &QPushButton::clicked, this, &PortsDialog::_removeSelected);
  connect(_network, &QListWidget::itemSelectionChanged, this,
          [this] { _remove->setEnabled(!_network->selectedItems().isEmpty()); });
  _remove->setEnabled(false);
  _fillNetwork();

  // The system's enumeration can be slow: the list fills when it is done, if the dialog is still there.
  QCoro::connect(OrvikConnectSerial::listSystemPorts(), this, [this](const QStringList& ports) { _fillLocal(ports); });
}

void PortsDialog::_fillLocal(const QStringList& systemPorts) {
  _local->clear();
  for (const QString& port : systemPorts) _local->addItem(port);
  const QStringList saved = OrvikConnectSerial::savedPorts();
  for (const QString& port : OrvikConnectSerial::extraPorts())
    if (!systemPorts.contains(port) && !saved.contains(port)) _local->addItem(port + QStringLiteral("  (this run only)"));
  if (_local->count() == 0) _local->addItem(QStringLiteral("No local ports found"));
}

void PortsDialog::_fillNetwork() {
  _network->clear();
  _network->addItems(OrvikConnectSerial::savedPorts());
}

void PortsDialog::_addAddress() {
  const QString text = _address->text().trimmed();
  if (text.isEmpty()) return;
  QString error;
  if (!NetworkAddress::isNetworkName(text)) {
    _message->setText(QStringLiteral("A network port begins with tcp:// (raw) or rfc2217:// (Telnet)."));
    return;
  }
  if (!NetworkAddress::parse(text, &error)) {
    _message->setText(error);
    return;
  }
  QStringList ports = OrvikConnectSerial::savedPorts();
  if (ports.contains(text)) {
    _message->setText(text + QStringLiteral(" is already in the list."));
    return;
  }
  ports << text;
  _address->clear();
  _save(ports);
}

void PortsDialog::_removeSelected() {
  QStringList ports = OrvikConnectSerial::savedPorts();
  for (const QListWidgetItem* item : _network->selectedItems()) ports.removeAll(item->text());
  _save(ports);
}

void PortsDialog::_save(const QStringList& ports) {
  const bool saved = OrvikConnectSerial::setSavedPorts(ports);
  _fillNetwork();
  // The list still holds for this run when the file cannot be written.
  _message->setText(saved ? QString() : QStringLiteral("The list could not be saved; it holds until Rfdesk closes."));
}
