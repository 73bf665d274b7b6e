/*
 * A tri-state checkbox laid over one header section and kept in step with the Monitor list: a
 * change in the list sets the box, and a click only asks the list to tick or untick its channels.
 * Resizes of the sections or the viewport and geometry changes of the header centre the box in its
 * section again.
 */
#include "views/scanner/scanner_select_all_box.h"

#include "providers/monitor_notifier.h"

#include <QEvent>
#include <QHeaderView>

ScannerSelectAllBox::ScannerSelectAllBox(QHeaderView* header, int section)
    : QCheckBox(header->viewport()), _header(header), _section(section) {
  setObjectName(QStringLiteral("selectAllBox"));
  setTristate(true);
  setCursor(Qt::PointingHandCursor);
  MonitorNotifier& monitor = gMonitorProvider();
  connect(&monitor, &MonitorNotifier::changed, this, &ScannerSelectAllBox::_showListState);
  connect(this, &QAbstractButton::clicked, this, &ScannerSelectAllBox::_onClicked);
  connect(header, &QHeaderView::sectionResized, this, &ScannerSelectAllBox::_place);
  connect(header, &QHeaderView::geometriesChanged, this, &ScannerSelectAllBox::_place);
  header->viewport()->installEventFilter(this);
  _showListState();
  _place();
}

bool ScannerSelectAllBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _header->viewport() && event->type() == QEvent::Resize) _place();
  return QCheckBox::eventFilter(watched, event);
}

void ScannerSelectAllBox::_place() {
  const QSize hint = sizeHint();
  // The box is a child of the viewport, so x is taken in viewport coordinates, which already
  // include the header's scroll offset.
  const int x = _header->sectionViewportPosition(_section) + (_header->sectionSize(_section) - hint.width()) / 2;
  const int y = (_header->viewport()->height() - hint.height()) / 2;
  setGeometry(x, y, hint.width(), hint.height());
}

void ScannerSelectAllBox::_showListState() {
  const std::optional<bool> all = gMonitorProvider().tristateValue;
  // An empty optional stands for a mixed list.
  setCheckState(!all ? Qt::PartiallyChecked : (*all ? Qt::Checked : Qt::Unchecked));
}

void ScannerSelectAllBox::_onClicked() {
  MonitorNotifier& monitor = gMonitorProvider();
  // nextCheckState does nothing, so this is still the state shown before the click.
  if (checkState() == Qt::Unchecked)
    monitor.selectAll();
  else
    monitor.unselectAll();
  // The list may not notify when nothing changed (no channels): show its state again either way.
  _showListState();
}
