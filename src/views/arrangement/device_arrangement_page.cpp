/*
 * Builds the rack page beside the receiver scanner and ties it to the document held by
 * rackManager(): buttons, shortcuts and dialogs load and save it, and the bound rack count drives
 * the rebuilding of the tiles. Saving ends in _writeFile, whose done callback runs on success
 * only, and closing the window relies on that. Loads and dialogs finish later, in callbacks. Once
 * shown, the page listens to its window and answers a close request by settling unsaved changes,
 * then switching remote control off before it quits.
 */
#include "views/arrangement/device_arrangement_page.h"

#include "l10n/app_localizations.h"
#include "models/rack_manager.h"
#include "my_uikits/orvik_button_factory.h"
#include "my_uikits/vy_confirm_dialog.h"
#include "my_uikits/vy_fitted_label.h"
#include "my_uikits/vy_floating_action_button.h"
#include "my_uikits/vy_snack_bar.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/orvik_providers.h"
#include "utils/file_path_helper.h"
#include "utils/vy_shared_preferences.h"
#include "views/arrangement/rack_widget.h"
#include "views/arrangement/window_listener.h"
#include "views/binding/binding.h"
#include "views/home_tabs.h"
#include "views/scanner/receiver_scanner_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {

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
  // At the smallest window the title gives way to the buttons: smaller, never cut.
  auto* title = new VyFittedLabel(this, 14);
  title->setText(QStringLiteral("Rack Configuration"));
  title->setObjectName(QStringLiteral("rackTitle"));
  QFont f = title->font();
  f.setPixelSize(22);
  title->setFont(f);
  header->addWidget(title, 1);
  header->addSpacing(16);
  // The click changes the document and nothing on the page; the new tile appears through the
  // rackCountProvider binding at the end of this constructor.
  _add = OrvikButtonFactory::buildIconFAB(plusIcon(), [] { rackManager().addNewRack(); }, 36, this);
  _add->setObjectName(QStringLiteral("addRackButton"));
  header->addWidget(_add);
  header->addStretch(0);
  _load =
      OrvikButtonFactory::buildFilledButton(this, QStringLiteral("Load"), QSize(84, 36), {}, [this] { loadFile(); });
  _load->setObjectName(QStringLiteral("loadButton"));
  // The last documents, one click away under "Load".
  _recent = OrvikButtonFactory::buildFilledButton(this, QStringLiteral("\u25BE"), QSize(26, 36), {},
                                                  [this] { openRecentMenu(); });
  _recent->setObjectName(QStringLiteral("recentButton"));
  _recent->setToolTip(QStringLiteral("Recent documents"));
  // setStyleSheet replaces the whole sheet, so the rule is appended to the one the button already
  // has. Without padding the arrow gets the full 26 px.
  _recent->setStyleSheet(_recent->styleSheet() + QStringLiteral("QPushButton { padding: 0; }"));
  _save = OrvikButtonFactory::buildFilledButton(this, QStringLiteral("Save"), QSize(84, 36), {}, [this] {
    saveDocument([this](const QString& f) { _showSavedMessage(f); });
  });
  _save->setObjectName(QStringLiteral("saveButton"));
  _saveAs = OrvikButtonFactory::buildFilledButton(this, QStringLiteral("Save As\u2026"), QSize(100, 36), {}, [this] {
    _onButtonSaveFile([this](const QString& f) { _showSavedMessage(f); });
  });
  _saveAs->setObjectName(QStringLiteral("saveAsButton"));
  {
    // As wide as its words need: the house padding would cut "Save As…" at the usual width.
    _saveAs->setStyleSheet(_saveAs->styleSheet() + QStringLiteral("QPushButton { padding: 6px 10px; }"));
    QFont buttonFont = _saveAs->font();
    buttonFont.setPixelSize(16);
    // Text width, 10 px of padding on both sides and 8 px to spare, but at least 100: a text of 96
    // px gives 124, one of 60 px gives 100. It is measured at 16 px, set on a copy of the button's
    // font.
    _saveAs->setFixedWidth(std::max(100, QFontMetrics(buttonFont).horizontalAdvance(_saveAs->text()) + 2 * 10 + 8));
  }
  auto* loadPair = new QHBoxLayout;
  loadPair->setSpacing(2);
  loadPair->addWidget(_load);
  loadPair->addWidget(_recent);
  header->addLayout(loadPair);
  header->addSpacing(6);
  header->addWidget(_save);
  header->addWidget(_saveAs);
  right->addLayout(header);

  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("rackScroll"));
  // Lets the holder follow the width of the viewport, so the tiles inside are laid out to the
  // space there is.
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  // The scroll area keeps one holder; rebuilt rack lists come and go inside it. Moving a whole list in and out of
  // the window would re-style every one of its widgets each time (megabytes with a full rack).
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("rackHolder"));
  _rackHolder = new QVBoxLayout(holder);
  _rackHolder->setContentsMargins(0, 0, 0, 0);
  // A first look at an empty page says what to do.
  _emptyHint = new QLabel(QStringLiteral("Add a rack with +, or Load a document"), holder);
  _emptyHint->setObjectName(QStringLiteral("emptyRackHint"));
  _emptyHint->setAlignment(Qt::AlignCenter);
  _emptyHint->setWordWrap(true);
  QFont hintFont = _emptyHint->font();
  hintFont.setPixelSize(18);
  _emptyHint->setFont(hintFont);
  QPalette hintPalette = _emptyHint->palette();
  hintPalette.setColor(QPalette::WindowText, QColor(0xC4, 0xC7, 0xC7));
  _emptyHint->setPalette(hintPalette);
  _emptyHint->setContentsMargins(0, 60, 0, 0);
  _rackHolder->addWidget(_emptyHint);
  _scroll->setWidget(holder);
  right->addWidget(_scroll, 1);
  row->addLayout(right, 1);

  auto* loadKey = new QShortcut(QKeySequence::Open, this);
  connect(loadKey, &QShortcut::activated, this, &DeviceArrangementPage::loadFile);
  auto* saveKey = new QShortcut(QKeySequence::Save, this);
  // Goes through the button, so the key obeys the same enabled state as the mouse: with no rack in
  // the document it does nothing.
  connect(saveKey, &QShortcut::activated, _save, [this] {
    if (_save->isEnabled()) _save->click();
  });
  auto* saveAsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this);
  connect(saveAsKey, &QShortcut::activated, _saveAs, [this] {
    if (_saveAs->isEnabled()) _saveAs->click();
  });

  // A document bound to lines that are not open keeps those slots; the operator hears which line is missing.
  bind(OrvikProviders::instance().lineCountProvider(), this, [this](int) { _reportMissingLines(); });

  RackManager& document = rackManager();
  // The rack count decides what the page offers: at 0 both save buttons are off and the hint is
  // visible, from 1 on the reverse. The tiles are made anew from the document here, not added or
  // removed one by one.
  bind(document.rackCountProvider, this, [this](int count) {
    _save->setEnabled(count >= 1);
    _saveAs->setEnabled(count >= 1);
    _emptyHint->setVisible(count < 1);
    _rebuildRacks();
  });
  // Off while no document is remembered; _rememberDocument switches it on after the first
  // successful load or save.
  _recent->setEnabled(!recentDocuments().isEmpty());
}

DeviceArrangementPage::~DeviceArrangementPage() = default;

void DeviceArrangementPage::_rebuildRacks() {
  // Later, not now: the rack asking for the rebuild may be one of those that go.
  if (_rackList) {
    // Taken out of the layout and hidden at once, so the old list does not show beside the new one
    // until the event loop deletes it.
    _rackHolder->removeWidget(_rackList);
    _rackList->hide();
    _rackList->deleteLater();
  }
  // These are plain pointers to tiles of the list that is going away; left in place,
  // _applyWindowWidth would later call into deleted widgets.
  _racks.clear();
  _rackList = new QWidget(_rackHolder->parentWidget());
  _rackList->setObjectName(QStringLiteral("rackList"));
  auto* list = new QVBoxLayout(_rackList);
  list->setContentsMargins(0, 0, 0, 12);
  list->setSpacing(14);
  // Handed to the tiles as their edit callback: an edit inside a rack refreshes the title and its
  // mark, without a rebuild of the list.
  const auto edited = [this] { _updateModifiedMark(); };
  for (const std::shared_ptr<Rack>& rack : rackManager().racks()) {
    auto* tile = new RackWidget(rack, edited, _rackList);
    _racks << tile;
    list->addWidget(tile);
  }
  // Takes up the spare height, so a few racks stay together at the top instead of spreading over
  // the page.
  list->addStretch(1);
  _rackHolder->addWidget(_rackList);
  // The tiles were made before the list was in the window; size their slots by the window now.
  _applyWindowWidth();
  _updateModifiedMark();
}

// Passes the width of the top-level window, not of this page, to the tiles. Called after a rebuild
// as well as after a resize, since new tiles have not seen an earlier width.
void DeviceArrangementPage::_applyWindowWidth() {
  const int width = window() ? window()->width() : this->width();
  for (RackWidget* rack : std::as_const(_racks)) rack->applyWindowWidth(width);
}

void DeviceArrangementPage::_updateModifiedMark() {
  QWidget* w = window();
  if (!w) return;
  // The document's file name first, so it shows in a task bar's narrow button; "[*]" is the modified mark.
  const QString app = AppLocalizations::current().appTitle();
  const std::optional<QString>& path = rackManager().filePath();
  // Qt replaces "[*]" with a mark or with nothing, depending on setWindowModified, so both forms
  // of the title must contain it. A document stage.json gives "stage.json[*] — " and then the
  // application's title.
  w->setWindowTitle(path ? QFileInfo(*path).fileName() + QStringLiteral("[*] \u2014 ") + app
                         : app + QStringLiteral("[*]"));
  w->setWindowModified(rackManager().isJsonModified());
}

// In the constructor the page may not be inside its main window yet, and window() would then name
// another widget. Showing can happen repeatedly; _attachWindow returns early once it has its
// listener.
void DeviceArrangementPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _attachWindow();
  _updateModifiedMark();
}

void DeviceArrangementPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // After the layout pass that resized us: slots that change size in the middle of it leave their receivers at the
  // old height (the request to lay out again is lost), and the slots' bottoms are cut off.
  QMetaObject::invokeMethod(this, &DeviceArrangementPage::_applyWindowWidth, Qt::QueuedConnection);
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
  connect(dialog, &QFileDialog::fileSelected, this, &DeviceArrangementPage::loadPath);
  // Returns at once. The choice arrives through fileSelected; a cancelled dialog emits nothing, so
  // the document stays as it was, and the dialog deletes itself on closing.
  dialog->open();
}

void DeviceArrangementPage::loadPath(const QString& path) {
  // Set before the outcome is known, so after a failed load the next dialog still opens in the
  // folder that was just tried.
  _lastFolder = QFileInfo(path).absolutePath();
  // The load may finish after this call has returned, so path is captured by value. The page is
  // the context of the callback, which is not run once the page is gone.
  QCoro::connect(rackManager().load(path), this, [this, path](bool loaded) {
    if (loaded) {
      _rememberDocument(path);
      // Forgets what was last reported, because _reportMissingLines keeps quiet about unchanged
      // notes: a newly loaded document lacking the same line would otherwise go unmentioned.
      _missingLinesShown.clear();
      _reportMissingLines();
    } else
      VySnackBar::showWarning(this, QStringLiteral("Unable to load file.\n") + rackManager().lastLoadError(),
                              kMessageMs);
    _updateModifiedMark();
  });
}

QStringList DeviceArrangementPage::recentDocuments() {
  QStringList paths = VySharedPreferences::shared().getStringListNow(recentDocumentsKey());
  // Empty entries go before the list is cut to length, so they do not take the place of real
  // documents.
  paths.removeAll(QString());
  return paths.mid(0, kRecentDocuments);
}

// Moves a document to the front without duplicating it: with a, b, c remembered, opening b gives
// b, a, c. Paths are made absolute first, so a relative and an absolute spelling compare equal.
// When the list is full, the oldest entry falls off the end.
void DeviceArrangementPage::_rememberDocument(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList paths = recentDocuments();
  paths.removeAll(absolute);
  paths.prepend(absolute);
  VySharedPreferences& settings = VySharedPreferences::shared();
  settings.setStringList(recentDocumentsKey(), paths.mid(0, kRecentDocuments));
  settings.flush();
  _recent->setEnabled(true);
}

// Returns the open menu, or null when no document is remembered. The menu deletes itself on
// closing, so a caller must not keep the pointer beyond that.
QMenu* DeviceArrangementPage::openRecentMenu() {
  const QStringList paths = recentDocuments();
  if (paths.isEmpty()) return nullptr;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("recentMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const QString& path : paths) {
    // The name to find it by, the folder to tell two of the same name apart.
    const QFileInfo info(path);
    QAction* action =
        menu->addAction(info.fileName() + QStringLiteral("  \u2014  ") + QDir::toNativeSeparators(info.absolutePath()));
    // The full path travels with the action, because the visible text is composed for reading and
    // is not taken apart again.
    action->setData(path);
    action->setToolTip(QDir::toNativeSeparators(path));
  }
  connect(menu, &QMenu::triggered, this, [this](QAction* action) { loadPath(action->data().toString()); });
  // Opens under the left edge of Load, not under the arrow, and returns without waiting for a
  // choice.
  menu->popup(_load->mapToGlobal(QPoint(0, _load->height())));
  return menu;
}

void DeviceArrangementPage::_showSavedMessage(const QString& fileName) {
  VySnackBar::showMessage(this, QStringLiteral("\"") + fileName + QStringLiteral("\" has been saved successfully"),
                          kMessageMs);
}

// Writes straight to the document's own file if it has one, else asks for a name. No result is
// returned, since the dialog may still be open by then; done is how a caller learns that the file
// was written.
void DeviceArrangementPage::saveDocument(std::function<void(const QString&)> done) {
  if (const std::optional<QString>& current = rackManager().filePath()) {
    _writeFile(*current, done);
    return;
  }
  _onButtonSaveFile(std::move(done));
}

void DeviceArrangementPage::_onButtonSaveFile(std::function<void(const QString&)> done) {
  const std::optional<QString>& current = rackManager().filePath();
  // The suggestion leaves off the last extension, so "stage.json" is offered as "stage"; saveFile
  // passes the chosen name through addExtensionIfNeeded.
  const QString name = current ? QFileInfo(*current).completeBaseName() : QStringLiteral("rackConf");
  auto* dialog = new QFileDialog(this, QStringLiteral("Please specify the file path to save:"), _dialogFolder(),
                                 QStringLiteral("JSON (*.json)"));
  dialog->setObjectName(QStringLiteral("saveDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  // We ask ourselves, about the name as it is written: the chooser would not know of the ".json" added to it.
  dialog->setOption(QFileDialog::DontConfirmOverwrite);
  dialog->selectFile(name);
  // The dialog outlives this call, so done is moved into the handler. The true makes saveFile ask
  // before it replaces an existing file.
  connect(dialog, &QFileDialog::fileSelected, this,
          [this, done = std::move(done)](const QString& path) { saveFile(path, done, true); });
  dialog->open();
}

// True means the file has been written on return. False means either that writing failed or that
// the replace question is still open; in the second case done reports a later success. The
// existence test uses the name with its extension, which is the one that would be overwritten.
bool DeviceArrangementPage::saveFile(const QString& chosenPath, const std::function<void(const QString&)>& done,
                                     bool askBeforeReplacing) {
  const QString path = FilePathHelper::addExtensionIfNeeded(chosenPath);
  if (!askBeforeReplacing || !QFileInfo::exists(path)) return _writeFile(path, done);
  // The answer is the position of the button, so 1 is Replace. Cancel gives 0 and an unanswered
  // question an empty optional; neither equals 1, so the existing file is left alone.
  QCoro::connect(VyConfirmDialog::ask(this, QStringLiteral("Replace File"),
                                      QStringLiteral("\"") + QFileInfo(path).fileName() +
                                          QStringLiteral("\" already exists. Do you want to replace it?"),
                                      {{QStringLiteral("Cancel")}, {QStringLiteral("Replace"), true}},
                                      QStringLiteral("replaceFileDialog")),
                 this, [this, path, done](std::optional<int> choice) {
                   // Not replaced: nothing is saved, and a close that waited for the save stays open.
                   if (choice == 1) _writeFile(path, done);
                 });
  return false;
}

bool DeviceArrangementPage::_writeFile(const QString& path, const std::function<void(const QString&)>& done) {
  QString error;
  if (!rackManager().save(path, &error)) {
    // Nothing counts as saved: no success note, and a close that waited for the save stays open.
    VySnackBar::showWarning(this, QStringLiteral("Unable to save file.\n") + error, kMessageMs);
    _updateModifiedMark();
    return false;
  }
  _lastFolder = QFileInfo(path).absolutePath();
  _rememberDocument(path);
  _updateModifiedMark();
  // Last, because done may close the window: by then the recent list and the title already reflect
  // the save.
  if (done) done(QFileInfo(path).fileName());
  return true;
}

// ---- the main window ------------------------------------------------------------------------------------------

void DeviceArrangementPage::_attachWindow() {
  // One listener for the life of the page; a second would make a single close request or
  // minimizing act twice.
  if (_windowListener || !window()) return;
  _windowListener = new WindowListener(window(), this);
  // Remote control is switched off while the window is minimized and on again when it is restored.
  // The callbacks are empty because nothing here depends on the outcome.
  connect(_windowListener, &WindowListener::minimized, this,
          [this] { QCoro::connect(OrvikWirelessSystem::instance().setAllRemoteControl(false), this, [] {}); });
  connect(_windowListener, &WindowListener::restored, this,
          [this] { QCoro::connect(OrvikWirelessSystem::instance().setAllRemoteControl(true), this, [] {}); });
  connect(_windowListener, &WindowListener::closeRequested, this,
          &DeviceArrangementPage::_confirmSaveModifiedFileBeforeClose);
}

void DeviceArrangementPage::_confirmSaveModifiedFileBeforeClose() {
  // A further close request is ignored while the question is open, which would otherwise appear
  // twice, and while the shutdown is waiting for remote control to go off.
  if (_closing || _asking) return;
  RackManager& document = rackManager();
  // A document without racks closes unasked, even if it counts as modified.
  if (document.isEmpty() || !document.isJsonModified()) {
    _closeAsync();
    return;
  }
  // The request can come while another tab is in front; this one is brought up first, so the
  // question appears over the racks it is about.
  if (_switchHomeTab) _switchHomeTab(kDeviceArrangementTab);
  _asking = true;
  QCoro::connect(VyConfirmDialog::ask(this, QStringLiteral("Unsaved Changes"),
                                      QStringLiteral("Do you want to save these changes?"),
                                      {{QStringLiteral("Save")}, {QStringLiteral("No")}},
                                      QStringLiteral("unsavedChangesDialog")),
                 this, [this](std::optional<int> choice) {
                   // Must come before saveDocument: with a known file name the save and the
                   // repeated close happen within this callback, and the guard at the top would
                   // swallow that close. A dismissed question matches neither branch, so the
                   // window stays and a later close asks again.
                   _asking = false;
                   if (choice == 0) {
                     // Saved: the repeated close finds nothing to ask and closes. Cancelled: the window stays.
                     saveDocument([this](const QString&) {
                       if (QWidget* w = window()) w->close();
                     });
                   } else if (choice == 1) {
                     _closeAsync();
                   }
                 });
}

// The order matters: remote control is switched off first, and the wireless system is disposed of
// only when that call has finished, then the window closes and the application quits. _closing is
// not reset, so there is no way back from here.
void DeviceArrangementPage::_closeAsync() {
  _closing = true;
  QCoro::connect(OrvikWirelessSystem::instance().setAllRemoteControl(false), this, [this] {
    OrvikWirelessSystem::instance().dispose();
    if (_windowListener) _windowListener->closeWindow();
    QCoreApplication::quit();
  });
}

void DeviceArrangementPage::_reportMissingLines() {
  // No line open at all says nothing yet: the scan has not found the racks.
  if (OrvikProviders::instance().lineCountProvider().value() < 1) return;
  const QString notes = rackManager().missingLineNotes().join(u'\n');
  // The line count can change many times with the same lines missing, so equal notes are shown
  // once. Empty notes are stored too: when a missing line opens and later disappears again, the
  // warning returns.
  if (notes == _missingLinesShown) return;
  _missingLinesShown = notes;
  if (!notes.isEmpty()) VySnackBar::showWarning(this, notes, kMessageMs);
}
