#pragma once

#include <QWidget>

#include <functional>

class FreqMonitorHome;
class FreqSpectrumHome;
class QTabWidget;
class ReceiverScannerView;

// The Frequency Analysis tab: the scanner in single-select mode on the left, "Spectrum" and "RF Monitor" on the
// right. While a sweep or an RF monitor run of the selected receiver runs, the operator stays on this tab.
class FrequencyAnalysisPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFrequencyAnalysisTab = 1;
  static constexpr int kWarningMs = 2000;

  // `setHomeTabIndex` shows a main tab (the guard brings this one back).
  explicit FrequencyAnalysisPage(std::function<void(int)> setHomeTabIndex = {}, QWidget* parent = nullptr);

  void setTabIndex(int index);
  QTabWidget* tabs() const { return _tabs; }
  ReceiverScannerView* scanner() const { return _scanner; }
  FreqSpectrumHome* spectrumHome() const { return _spectrum; }
  FreqMonitorHome* monitorHome() const { return _monitor; }

 private:
  void _handleTabChange(int index);
  void _goBackTabWhileSpectrumRunning(int previous, int next);

  std::function<void(int)> _setHomeTabIndex;
  ReceiverScannerView* _scanner;
  QTabWidget* _tabs;
  FreqSpectrumHome* _spectrum;
  FreqMonitorHome* _monitor;
};
