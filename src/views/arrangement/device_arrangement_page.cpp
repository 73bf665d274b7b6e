#include "views/arrangement/device_arrangement_page.h"

#include "views/scanner/receiver_scanner_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

DeviceArrangementPage::DeviceArrangementPage(std::function<void(int)> switchHomeTab, QWidget* parent)
    : QWidget(parent), _switchHomeTab(std::move(switchHomeTab)) {
  setObjectName(QStringLiteral("deviceArrangementPage"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _scanner = new ReceiverScannerView(ReceiverScannerMode::main, this);
  _scanner->setFixedWidth(ReceiverScannerView::kPanelWidth);
  row->addWidget(_scanner);

  auto* right = new QVBoxLayout;
  right->setContentsMargins(20, 12, 20, 12);
  auto* title = new QLabel(QStringLiteral("Rack Configuration"), this);
  QFont f = title->font();
  f.setPixelSize(22);
  title->setFont(f);
  right->addWidget(title);
  right->addStretch(1);
  row->addLayout(right, 1);
}

DeviceArrangementPage::~DeviceArrangementPage() = default;
