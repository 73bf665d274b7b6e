#pragma once

#include <QWidget>

#include <functional>

class ReceiverScannerView;

// The Device Arrangement tab: the scanner on the left, the rack document on the right.
class DeviceArrangementPage : public QWidget {
  Q_OBJECT
 public:
  // `switchHomeTab` shows a main tab (the close question brings this page to the front).
  explicit DeviceArrangementPage(std::function<void(int tab)> switchHomeTab = {}, QWidget* parent = nullptr);
  ~DeviceArrangementPage() override;

  ReceiverScannerView* scanner() const { return _scanner; }

 private:
  std::function<void(int)> _switchHomeTab;
  ReceiverScannerView* _scanner;
};
