#include "views/arrangement/device_arrangement_page.h"

#include "models/rack_manager.h"
#include "my_uikits/orvik_button_factory.h"
#include "my_uikits/vy_confirm_dialog.h"
#include "my_uikits/vy_floating_action_button.h"
#include "my_uikits/vy_snack_bar.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "utils/file_path_helper.h"
#include "views/arrangement/rack_widget.h"
#include "views/arrangement/window_listener.h"
#include "views/binding/binding.h"
#include "views/scanner/receiver_scanner_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
constexpr int kDeviceArrangementTab = 0;

QIcon plusIcon() {
  QPixmap pixmap(48, 48);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x00, 0x36, 0x3B), 5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(24, 10), QPointF(24, 38));
  painter.drawLine(QPointF(10, 24), QPointF(38, 24));
  return QIcon(pixmap);
}
}  // namespace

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
  right->setContentsMargins(10, 12, 10, 0);
  right->setSpacing(12);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Rack Configuration"), this);
  QFont f = title->font();
  f.setPixelSize(22);
  title->setFont(f);
  header->addWidget(title);
  header->addSpacing(16);
  _add = OrvikButtonFactory::buildIconFAB(plusIcon(), [] { rackManager().addNewRack(); }, 36, this);
  _add->setObjectName(QStringLiteral("addRackButton"));
  header->addWidget(_add);
  header->addStretch(1);
  _load = OrvikButtonFactory::buildFilledButton(this, QStringLiteral("Load"), QSize(100, 36), {}, [this] { loadFile(); });
  _load->setObjectName(QStringLiteral("loadButton"));
  _save = OrvikButtonFactory::buildFilledButton(this, QStringLiteral("Save"), QSize(100, 36), {}, [this] {
    _onButtonSaveFile([this](const QString& fileName) {
      VySnackBar::showMessage(this, QStringLiteral("\"") + fileName + QStringLiteral("\" has been saved successfully"),
                              kMessageMs);
    });
  });
  _save->setObjectName(QStringLiteral("saveButton"));
  header->addWidget(_load);
  header->addWidget(_save);
  right->addLayout(header);

  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("rackScroll"));
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  // The scroll area keeps one holder; rebuilt rack lists come and go inside it. Moving a whole list in and out of
  // the window would re-style every one of its widgets each time (megabytes with a full rack).
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("rackHolder"));
  _rackHolder = new QVBoxLayout(holder);
  _rackHolder->setContentsMargins(0, 0, 0, 0);
  _scroll->setWidget(holder);
  right->addWidget(_scroll, 1);
  row->addLayout(right, 1);

  auto* loadKey = new QShortcut(QKeySequence::Open, this);
  connect(loadKey, &QShortcut::activated, this, &DeviceArrangementPage::loadFile);
  auto* saveKey = new QShortcut(QKeySequence::Save, this);
  connect(saveKey, &QShortcut::activated, _save, [this] {
    if (_save->isEnabled()) _save->click();
  });

  RackManager& document = rackManager();
  bind(document.rackCountProvider, this, [this](int count) {
    _save->setEnabled(count >= 1);
    _rebuildRacks();
  });
}

DeviceArrangementPage::~DeviceArrangementPage() = default;

void DeviceArrangementPage::_rebuildRacks() {
  // Later, not now: the rack asking for the rebuild may be one of those that go.
  if (_rackList) {
    _rackHolder->removeWidget(_rackList);
    _rackList->hide();
    _rackList->deleteLater();
  }
  _racks.clear();
  _rackList = new QWidget(_rackHolder->parentWidget());
  _rackList->setObjectName(QStringLiteral("rackList"));
  auto* list = new QVBoxLayout(_rackList);
  list->setContentsMargins(0, 0, 0, 12);
  list->setSpacing(14);
  const auto edited = [this] { _updateModifiedMark(); };
  for (const std::shared_ptr<Rack>& rack : rackManager().racks()) {
    auto* tile = new RackWidget(rack, edited, _rackList);
    _racks << tile;
    list->addWidget(tile);
  }
  list->addStretch(1);
  _rackHolder->addWidget(_rackList);
  // The tiles were made before the list was in the window; size their slots by the window now.
  _applyWindowWidth();
  _updateModifiedMark();
}

void DeviceArrangementPage::_applyWindowWidth() {
  const int width = window() ? window()->width() : this->width();
  for (RackWidget* rack : std::as_const(_racks)) rack->applyWindowWidth(width);
}

void DeviceArrangementPage::_updateModifiedMark() {
  if (QWidget* w = window()) w->setWindowModified(rackManager().isJsonModified());
}

void DeviceArrangementPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _attachWindow();
  _updateModifiedMark();
}

void DeviceArrangementPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _applyWindowWidth();
}

// ---- files ----------------------------------------------------------------------------------------------------

QString DeviceArrangementPage::_dialogFolder() const {
  if (!_lastFolder.isEmpty()) return _lastFolder;
  if (const auto& path = rackManager().filePath()) return QFileInfo(*path).absolutePath();
  return QDir::homePath();
}

void DeviceArrangementPage::loadFile() {
  auto* dialog = new QFileDialog(this, QStringLiteral("Load"), _dialogFolder(), QStringLiteral("JSON (*.json)"));
  dialog->setObjectName(QStringLiteral("loadDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
    _lastFolder = QFileInfo(path).absolutePath();
    QCoro::connect(rackManager().load(path), this, [this](bool loaded) {
      if (!loaded)
        VySnackBar::showWarning(this, QStringLiteral("Unable to load file.\n") + rackManager().lastLoadError(),
                                kMessageMs);
      _updateModifiedMark();
    });
  });
  dialog->open();
}

void DeviceArrangementPage::_onButtonSaveFile(std::function<void(const QString&)> done) {
  const std::optional<QString>& current = rackManager().filePath();
  const QString name = current ? QFileInfo(*current).completeBaseName() : QStringLiteral("rackConf");
  auto* dialog = new QFileDialog(this, QStringLiteral("Please specify the file path to save:"), _dialogFolder(),
                                 QStringLiteral("JSON (*.json)"));
  dialog->setObjectName(QStringLiteral("saveDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->selectFile(name);
  connect(dialog, &QFileDialog::fileSelected, this,
          [this, done = std::move(done)](const QString& path) { saveFile(path, done); });
  dialog->open();
}

bool DeviceArrangementPage::saveFile(const QString& chosenPath, const std::function<void(const QString&)>& done) {
  const QString path = FilePathHelper::addExtensionIfNeeded(chosenPath);
  QString error;
  if (!rackManager().save(path, &error)) {
    // Nothing counts as saved: no success note, and a close that waited for the save stays open.
    VySnackBar::showWarning(this, QStringLiteral("Unable to save file.\n") + error, kMessageMs);
    _updateModifiedMark();
    return false;
  }
  _lastFolder = QFileInfo(path).absolutePath();
  _updateModifiedMark();
  if (done) done(QFileInfo(path).fileName());
  return true;
}

// ---- the main window ------------------------------------------------------------------------------------------

void DeviceArrangementPage::_attachWindow() {
  if (_windowListener || !window()) return;
  _windowListener = new WindowListener(window(), this);
  connect(_windowListener, &WindowListener::minimized, this,
          [this] { QCoro::connect(OrvikWirelessSystem::instance().setAllRemoteControl(false), this, [] {}); });
  connect(_windowListener, &WindowListener::restored, this,
          [this] { QCoro::connect(OrvikWirelessSystem::instance().setAllRemoteControl(true), this, [] {}); });
  connect(_windowListener, &WindowListener::closeRequested, this,
          &DeviceArrangementPage::_confirmSaveModifiedFileBeforeClose);
}

void DeviceArrangementPage::_confirmSaveModifiedFileBeforeClose() {
  if (_closing || _asking) return;
  RackManager& document = rackManager();
  if (document.isEmpty() || !document.isJsonModified()) {
    _closeAsync();
    return;
  }
  if (_switchHomeTab) _switchHomeTab(kDeviceArrangementTab);
  _asking = true;
  QCoro::connect(VyConfirmDialog::ask(this, QStringLiteral("Unsaved Changes"),
                                      QStringLiteral("Do you want to save these changes?"),
                                      {{QStringLiteral("Save")}, {QStringLiteral("No")}},
                                      QStringLiteral("unsavedChangesDialog")),
                 this, [this](std::optional<int> choice) {
                   _asking = false;
                   if (choice == 0) {
                     // Saved: the repeated close finds nothing to ask and closes. Cancelled: the window stays.
                     _onButtonSaveFile([this](const QString&) {
                       if (QWidget* w = window()) w->close();
                     });
                   } else if (choice == 1) {
                     _closeAsync();
                   }
                 });
}

void DeviceArrangementPage::_closeAsync() {
  _closing = true;
  QCoro::connect(OrvikWirelessSystem::instance().setAllRemoteControl(false), this, [this] {
    OrvikWirelessSystem::instance().dispose();
    if (_windowListener) _windowListener->closeWindow();
    QCoreApplication::quit();
  });
}
