#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class RackWidget;
class ReceiverScannerView;
class VyFloatingActionButton;
class WindowListener;

// The Device Arrangement tab: the scanner on the left, the rack document on the right with its racks, receivers
// and channel slots. It also owns the main window's minimise, restore and close handling.
class DeviceArrangementPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMessageMs = 3000;
  // How many documents the menu under "Load" remembers, newest first, in the settings store.
  static constexpr int kRecentDocuments = 6;
  static QString recentDocumentsKey() { return QStringLiteral("RecentRackDocuments"); }

  // `switchHomeTab` shows a main tab (the close question brings this page to the front).
  explicit DeviceArrangementPage(std::function<void(int tab)> switchHomeTab = {}, QWidget* parent = nullptr);
  ~DeviceArrangementPage() override;

  ReceiverScannerView* scanner() const { return _scanner; }
  QList<RackWidget*> rackWidgets() const { return _racks; }
  QPushButton* saveButton() const { return _save; }
  QPushButton* loadButton() const { return _load; }
  QPushButton* recentButton() const { return _recent; }
  QPushButton* saveAsButton() const { return _saveAs; }
  // "Add a rack with +, or Load a document", shown while the document has no rack.
  QLabel* emptyHint() const { return _emptyHint; }
  VyFloatingActionButton* addButton() const { return _add; }
  QString lastFolder() const { return _lastFolder; }

  // The file chooser for a document to open; a failed load says why.
  void loadFile();
  void loadPath(const QString& path);
  // The last documents loaded or saved, newest first, as the settings store keeps them.
  static QStringList recentDocuments();
  // The menu of recent documents under "Load"; choosing one loads it.
  QMenu* openRecentMenu();

  // Save: into the document's own file when it has one, otherwise as Save As. `done` gets the saved file's name
  // and is not called when the operator cancels or the save fails.
  void saveDocument(std::function<void(const QString& fileName)> done);
  // Save As: the file chooser; a file that is there already is replaced only when the operator says so.
  void _onButtonSaveFile(std::function<void(const QString& fileName)> done);
  // Writes the document to `chosenPath` (".json" appended when missing). When that file exists and
  // `askBeforeReplacing` is set, asks first; the answer comes later, so the result says only whether it was written
  // now.
  bool saveFile(const QString& chosenPath, const std::function<void(const QString& fileName)>& done,
                bool askBeforeReplacing = false);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _rebuildRacks();
  void _applyWindowWidth();
  void _updateModifiedMark();
  // Says once which lines the document binds slots on that are not open.
  void _reportMissingLines();
  bool _writeFile(const QString& path, const std::function<void(const QString& fileName)>& done);
  void _rememberDocument(const QString& path);
  void _showSavedMessage(const QString& fileName);
  void _attachWindow();
  void _confirmSaveModifiedFileBeforeClose();
  void _closeAsync();
  QString _dialogFolder() const;

  std::function<void(int)> _switchHomeTab;
  ReceiverScannerView* _scanner;
  VyFloatingActionButton* _add;
  QPushButton* _load;
  QPushButton* _recent;
  QPushButton* _save;
  QPushButton* _saveAs;
  QLabel* _emptyHint;
  QScrollArea* _scroll;
  QVBoxLayout* _rackHolder;
  QWidget* _rackList = nullptr;
  QList<RackWidget*> _racks;
  QPointer<WindowListener> _windowListener;
  QString _lastFolder;
  QString _missingLinesShown;  // the notes said last
  bool _asking = false;
  bool _closing = false;
};
