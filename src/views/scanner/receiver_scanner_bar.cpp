/*
 * Builds a fixed-height bar with one row for a running scan and one for idle time, and shows one
 * of them at a time. The constructor makes both rows once; from then on _refresh() alone decides
 * what is visible and what the texts say, reading progress and channel list afresh from the
 * providers. It runs on a change of either and when the owner calls setScanFinished(). The bar
 * does not scan by itself: its buttons call the two functions handed to the constructor.
 */
#include "views/scanner/receiver_scanner_bar.h"

#include "my_uikits/circular_busy_indicator.h"
#include "my_uikits/orvik_button_factory.h"
#include "providers/orvik_providers.h"
#include "views/binding/binding.h"
#include "views/scanner/ports_dialog.h"
#include "views/scanner/scan_progress_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {
constexpr int kButtonHeight = 40;

// The expanding policy, with the stretch of 1 its callers add, gives the label the width the other
// widgets leave over.
QLabel* barText(QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont f = label->font();
  f.setPixelSize(16);
  label->setFont(f);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return label;
}
}  // namespace

ReceiverScannerBar::ReceiverScannerBar(std::function<void()> onScan, std::function<void()> onStop, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("scannerBar"));
  setFixedHeight(kHeight);
  // Both rows share this layout. A hidden widget takes no room in it, so the row that is shown
  // gets the full width.
  auto* stack = new QHBoxLayout(this);
  stack->setContentsMargins(8, 0, 8, 0);

  _scanningRow = new QWidget(this);
  auto* scanning = new QHBoxLayout(_scanningRow);
  scanning->setContentsMargins(0, 0, 0, 0);
  _busy = new CircularBusyIndicator(QString(), _scanningRow);
  _busy->setObjectName(QStringLiteral("scanBusyIndicator"));
  _searching = barText(_scanningRow);
  _searching->setObjectName(QStringLiteral("scanSearchingText"));
  _stop = OrvikButtonFactory::buildFilledButton(_scanningRow, QStringLiteral("Stop"), std::nullopt, {},
                                                std::move(onStop));
  _stop->setObjectName(QStringLiteral("stopButton"));
  _stop->setFixedHeight(kButtonHeight);
  scanning->addWidget(_busy);
  scanning->addWidget(_searching, 1);
  scanning->addWidget(_stop);
  stack->addWidget(_scanningRow);

  _idleRow = new QWidget(this);
  auto* idle = new QHBoxLayout(_idleRow);
  idle->setContentsMargins(0, 0, 0, 0);
  _infoIcon = new QLabel(_idleRow);
  _infoIcon->setObjectName(QStringLiteral("scanResultIcon"));
  _infoIcon->setFixedSize(kHeight, kHeight);
  _infoIcon->setAlignment(Qt::AlignCenter);
  _infoIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(36, 36));
  _result = barText(_idleRow);
  _result->setObjectName(QStringLiteral("scanResultText"));
  _scan = OrvikButtonFactory::buildFilledButton(_idleRow, QStringLiteral("Scan"), std::nullopt,
                                                style()->standardIcon(QStyle::SP_BrowserReload), std::move(onScan));
  _scan->setObjectName(QStringLiteral("scanButton"));
  _scan->setFixedHeight(kButtonHeight);
  // A square icon button: the scanner's panel is narrow, and a worded one would cut the result text short.
  _ports = OrvikButtonFactory::buildFilledButton(_idleRow, QString(), QSize(kButtonHeight, kButtonHeight),
                                                 style()->standardIcon(QStyle::SP_DriveNetIcon),
                                                 [this] { openPortsDialog(); });
  _ports->setObjectName(QStringLiteral("portsButton"));
  _ports->setToolTip(QStringLiteral("Ports…: the local ports and the network ports to scan"));
  _ports->setAccessibleName(QStringLiteral("Ports…"));
  idle->addWidget(_infoIcon);
  idle->addWidget(_result, 1);
  idle->addWidget(_scan);
  idle->addWidget(_ports);
  stack->addWidget(_idleRow);

  OrvikProviders& providers = OrvikProviders::instance();
  // The values handed over are ignored, as _refresh() reads the current ones itself. It touches
  // widgets of both rows, so these subscriptions come after all of them are made.
  bind(providers.scanProgressProvider(), this, [this](const OrvikScanStatus&) { _refresh(); });
  providers.chInfoListProvider().watch(this, [this](const RxChannelInfoList&) { _refresh(); });
}

// open() returns at once, so the caller gets the dialog while it is still on screen. The dialog
// deletes itself when closed, and the pointer must not be used after that.
PortsDialog* ReceiverScannerBar::openPortsDialog() {
  auto* dialog = new PortsDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

// During a scan the flag changes nothing on screen, as _refresh() returns before it looks at it;
// it shows when the idle row is back.
void ReceiverScannerBar::setScanFinished(bool finished) {
  _scanFinished = finished;
  _refresh();
}

// isHidden() asks for the row's own flag, so the answer holds even while the bar's window is not
// shown; isVisible() would be false then.
bool ReceiverScannerBar::isScanningShown() const { return !_scanningRow->isHidden(); }

void ReceiverScannerBar::_refresh() {
  OrvikProviders& providers = OrvikProviders::instance();
  const ScanProgressView view = scanProgressView(providers.scanProgressProvider().value());
  _scanningRow->setVisible(view.scanning);
  _idleRow->setVisible(!view.scanning);
  if (view.scanning) {
    _busy->setLabel(QString::number(view.percent) + QLatin1Char('%'));
    _searching->setText(scanSearchingText(view));
    return;
  }
  // Before the first result the Scan button alone fills the bar.
  _infoIcon->setVisible(_scanFinished);
  _result->setVisible(_scanFinished);
  _scan->setSizePolicy(_scanFinished ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The count is the present size of the channel list, so the text also follows channels removed
  // after the scan.
  if (_scanFinished) _result->setText(scanResultText(providers.chInfoListProvider().value().size()));
}
