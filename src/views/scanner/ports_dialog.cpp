/*
 * A dialog that names the open lines, shows the local ports and edits the saved list of network
 * ports. The stores behind it hold the data: each change is written to OrvikConnectSerial or
 * OrvikLineBook first, and the widgets are then filled from what the store returns. Adding and
 * removing both end in _save(), which refills the network list and reports the result in _message.
 * The line table is filled again on linesChanged, with its signals blocked so that filling does
 * not pass for editing.
 */
#include "views/scanner/ports_dialog.h"

#include "orvik_connect/network_line.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/orvik_line.h"
#include "orvik_connect/orvik_line_book.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "utils/channel_id.h"

#include <QCoro/QCoroTask>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

PortsDialog::PortsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("portsDialog"));
  setWindowTitle(QStringLiteral("Ports"));
  auto* layout = new QVBoxLayout(this);

  _linesTitle = new QLabel(QStringLiteral("Open lines (double-click a name to change it)"), this);
  layout->addWidget(_linesTitle);
  _lines = new QTableWidget(0, 3, this);
  _lines->setObjectName(QStringLiteral("linesTable"));
  _lines->setHorizontalHeaderLabels({QStringLiteral("Line"), QStringLiteral("Port"), QStringLiteral("Name")});
  _lines->verticalHeader()->hide();
  _lines->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  _lines->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  _lines->horizontalHeader()->setStretchLastSection(true);
  _lines->setSelectionMode(QAbstractItemView::SingleSelection);
  // These triggers hold for the whole table; _fillLines() takes the editable flag off the first
  // two columns, which leaves the name as the one cell that opens an editor.
  _lines->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
  layout->addWidget(_lines);

  layout->addWidget(new QLabel(QStringLiteral("Local ports"), this));
  _local = new QListWidget(this);
  _local->setObjectName(QStringLiteral("localPortsList"));
  // This list is for reading; nothing in the dialog acts on a local port.
  _local->setSelectionMode(QAbstractItemView::NoSelection);
  // Stands in until _fillLocal() clears the list and puts in the ports found.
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
  // The Close button has the reject role, so clicking it arrives as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(_add, &QPushButton::clicked, this, &PortsDialog::_addAddress);
  connect(_address, &QLineEdit::returnPressed, this, &PortsDialog::_addAddress);
  connect(_remove, &QPushButton::clicked, this, &PortsDialog::_removeSelected);
  connect(_network, &QListWidget::itemSelectionChanged, this,
          [this] { _remove->setEnabled(!_network->selectedItems().isEmpty()); });
  // The selection signal comes only with a change, so the state for the empty selection at the
  // start is set by hand.
  _remove->setEnabled(false);
  _fillNetwork();
  _fillLines();
  connect(_lines, &QTableWidget::itemChanged, this, &PortsDialog::_nameEdited);
  // Lines can open or close while the dialog is up, so the whole table is built again each time.
  connect(&OrvikWirelessSystem::instance(), &OrvikWirelessSystem::linesChanged, this, &PortsDialog::_fillLines);

  // The system's enumeration can be slow: the list fills when it is done, if the dialog is still there.
  QCoro::connect(OrvikConnectSerial::listSystemPorts(), this, [this](const QStringList& ports) { _fillLocal(ports); });
}

void PortsDialog::_fillLocal(const QStringList& systemPorts) {
  _local->clear();
  for (const QString& port : systemPorts) _local->addItem(port);
  const QStringList saved = OrvikConnectSerial::savedPorts();
  // Adds the extra ports that neither the system nor the saved list accounts for. With system port
  // A, saved port B and extra ports A, B and C, this list shows A and then C with its note; B
  // appears in the network list.
  for (const QString& port : OrvikConnectSerial::extraPorts())
    if (!systemPorts.contains(port) && !saved.contains(port)) _local->addItem(port + QStringLiteral("  (this run only)"));
  if (_local->count() == 0) _local->addItem(QStringLiteral("No local ports found"));
}

void PortsDialog::_fillNetwork() {
  _network->clear();
  // Reads the store again instead of patching the widget, so the list shows what is really held.
  _network->addItems(OrvikConnectSerial::savedPorts());
}

// Checks run from the cheapest to the last: empty input is ignored without a message, then come
// the prefix, the full parse with its own error text, and the duplicate test. A rejected address
// stays in the field to be corrected.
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
  // Compares the exact text, so the same server written in another way counts as a new entry.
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
  // The texts are taken from the items before _save(), because its refill deletes those items.
  // removeAll() also takes out repeated entries of the same address.
  for (const QListWidgetItem* item : _network->selectedItems()) ports.removeAll(item->text());
  _save(ports);
}

void PortsDialog::_save(const QStringList& ports) {
  // The result tells whether the list was written, not whether it was accepted. On success the
  // empty text below also clears a message left by an earlier attempt.
  const bool saved = OrvikConnectSerial::setSavedPorts(ports);
  _fillNetwork();
  // The list still holds for this run when the file cannot be written.
  _message->setText(saved ? QString() : QStringLiteral("The list could not be saved; it holds until Rfdesk closes."));
}

void PortsDialog::_fillLines() {
  const QSignalBlocker quiet(_lines);  // filling is not the operator naming a line
  const QList<OrvikLine*> open = OrvikWirelessSystem::instance().lines();
  // Removing the rows deletes their items too, so pointers to table items must not be kept across
  // a call.
  _lines->setRowCount(0);
  for (int row = 0; row < open.size(); ++row) {
    const QString port = open[row]->portName();
    // The row has to exist before setItem() can place anything in it.
    _lines->insertRow(row);
    auto* label = new QTableWidgetItem(ChannelId::lineLabel(open[row]->index()));
    auto* portItem = new QTableWidgetItem(port);
    // Table items are editable by default, so the flag is removed from these two.
    for (QTableWidgetItem* fixed : {label, portItem}) fixed->setFlags(fixed->flags() & ~Qt::ItemIsEditable);
    auto* name = new QTableWidgetItem(OrvikLineBook::instance().nameOf(port));
    // The cell carries its port with it, so _nameEdited() finds the right line without relying on
    // row numbers, which shift when lines come and go.
    name->setData(Qt::UserRole, port);
    name->setToolTip(QStringLiteral("A name of your own for the line on %1, kept with the settings.").arg(port));
    _lines->setItem(row, 0, label);
    _lines->setItem(row, 1, portItem);
    _lines->setItem(row, 2, name);
  }
  // One line shows no letters anywhere, so there is nothing to name it by.
  const bool several = open.size() > 1;
  _linesTitle->setVisible(several);
  _lines->setVisible(several);
  // Fixes the height to the header, the frame and the rows, so the table takes no spare room. A
  // header of 24, a frame of 1 and three rows of 30 give 24 + 2 + 90 = 116. The vertical header is
  // hidden but still knows the total length of the rows.
  if (several)
    _lines->setFixedHeight(_lines->horizontalHeader()->height() + 2 * _lines->frameWidth() +
                           _lines->verticalHeader()->length());
}

// Runs for a change to any item of the table, so the other columns are turned away first.
void PortsDialog::_nameEdited(QTableWidgetItem* item) {
  if (item->column() != 2) return;
  const QString port = item->data(Qt::UserRole).toString();
  const bool saved = OrvikLineBook::instance().setName(port, item->text());
  // Shown as kept: cut to length and on one line.
  const QSignalBlocker quiet(_lines);
  item->setText(OrvikLineBook::instance().nameOf(port));
  _message->setText(saved ? QString()
                          : QStringLiteral("The line's name could not be saved; it holds until Rfdesk closes."));
}
