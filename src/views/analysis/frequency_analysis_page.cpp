/*
 * Puts the receiver scanner beside two analysis tabs and keeps the shown tab in step with a shared
 * provider, so a page built later reopens on it. The same page listens to main tab changes and,
 * when one leaves it during a run, warns and asks for its own tab again.
 */
#include "views/analysis/frequency_analysis_page.h"

#include "my_uikits/vy_app_style.h"
#include "my_uikits/vy_snack_bar.h"
#include "providers/freq_monitor_notifier.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/global_provider.h"
#include "providers/orvik_providers.h"
#include "views/analysis/freq_monitor_home.h"
#include "views/analysis/freq_spectrum_home.h"
#include "views/scanner/receiver_scanner_view.h"

#include <QHBoxLayout>
#include <QTabBar>
#include <QTabWidget>

FrequencyAnalysisPage::FrequencyAnalysisPage(std::function<void(int)> setHomeTabIndex, QWidget* parent)
    : QWidget(parent), _setHomeTabIndex(std::move(setHomeTabIndex)) {
  setObjectName(QStringLiteral("frequencyAnalysisPage"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _scanner = new ReceiverScannerView(ReceiverScannerMode::singleSelect, this);
  _scanner->setFixedWidth(ReceiverScannerView::kPanelWidth);
  row->addWidget(_scanner);

  _tabs = new QTabWidget(this);
  _tabs->setObjectName(QStringLiteral("frequencyAnalysisTabs"));
  _tabs->setDocumentMode(true);
  VyAppStyle::flattenTabs(_tabs->tabBar());
  auto setTab = [this](int index) { setTabIndex(index); };
  _spectrum = new FreqSpectrumHome(setTab, _tabs);
  _monitor = new FreqMonitorHome(setTab, _tabs);
  _tabs->addTab(_spectrum, QStringLiteral("Spectrum"));
  _tabs->addTab(_monitor, QStringLiteral("RF Monitor"));
  row->addWidget(_tabs, 1);
  // Connected only after both tabs are added: the first addTab already makes index 0 current, and
  // the handler would write that 0 over the remembered tab before it is read below.
  connect(_tabs, &QTabWidget::currentChanged, this, &FrequencyAnalysisPage::_handleTabChange);
  gHomeTabProvider().listen(this, [this](int previous, int next) { _goBackTabWhileSpectrumRunning(previous, next); });
  // Back on the tab the program last showed (a page built anew after a run started keeps the operator there).
  setTabIndex(gFrAnTabProvider().value());
}

void FrequencyAnalysisPage::setTabIndex(int index) {
  // An index without a tab, such as -1 or 2, leaves the current tab as it is.
  if (index >= 0 && index < _tabs->count()) _tabs->setCurrentIndex(index);
}

void FrequencyAnalysisPage::_handleTabChange(int index) {
  if (gFrAnTabProvider().value() != index) gFrAnTabProvider().set(index);
}

void FrequencyAnalysisPage::_goBackTabWhileSpectrumRunning(int previous, int) {
  // Coming back here arrives with another tab as previous, so the guard does not answer its own
  // switch.
  if (previous != kFrequencyAnalysisTab) return;
  OrvikProviders& providers = OrvikProviders::instance();
  const ChannelId address = gSelectedAddressProvider().value();
  // Either run is enough, but only on the selected address; one on another receiver holds nobody
  // here.
  const bool running = providers.getSpectrumProvider(address).read().chartState == SpectrumChartState::running ||
                       providers.getRfMonitorProvider(address).read().chartState == SpectrumChartState::running;
  if (!running) return;
  VySnackBar::showWarning(this, QStringLiteral("Cannot go to other page while performing spectrum analysis."),
                          kWarningMs);
  // Calling an empty std::function throws; without a callback only the warning shows.
  if (_setHomeTabIndex) _setHomeTabIndex(kFrequencyAnalysisTab);
}
