#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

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

  // `switchHomeTab` shows a main tab (the close question brings this page to the front).
  explicit DeviceArrangementPage(std::function<void(int tab)> switchHomeTab = {}, QWidget* parent = nullptr);
  ~DeviceArrangementPage() override;

  ReceiverScannerView* scanner() const { return _scanner; }
  QList<RackWidget*> rackWidgets() const { return _racks; }
  QPushButton* saveButton() const { return _save; }
  QPushButton* loadButton() const { return _load; }
  VyFloatingActionButton* addButton() const { return _add; }
  QString lastFolder() const { return _lastFolder; }

  // The file chooser for a document to open; a failed load says why.
  void loadFile();
  // The save flow; `done` gets the saved file's name, and is not called when the operator cancels or the save fails.
  void _onButtonSaveFile(std::function<void(const QString& fileName)> done);
  bool saveFile(const QString& chosenPath, const std::function<void(const QString& fileName)>& done);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _rebuildRacks();
  void _applyWindowWidth();
  void _updateModifiedMark();
  void _attachWindow();
  void _confirmSaveModifiedFileBeforeClose();
  void _closeAsync();
  QString _dialogFolder() const;

  std::function<void(int)> _switchHomeTab;
  ReceiverScannerView* _scanner;
  VyFloatingActionButton* _add;
  QPushButton* _load;
  QPushButton* _save;
  QScrollArea* _scroll;
  QVBoxLayout* _rackHolder;
  QWidget* _rackList = nullptr;
  QList<RackWidget*> _racks;
  QPointer<WindowListener> _windowListener;
  QString _lastFolder;
  bool _asking = false;
  bool _closing = false;
};
