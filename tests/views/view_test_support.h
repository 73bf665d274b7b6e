#pragma once

#include "my_uikits/vy_snack_bar.h"
#include "providers/global_provider.h"
#include "providers/monitor_notifier.h"
#include "../providers/provider_test_support.h"

#include <QApplication>
#include <QtTest>

// A simulated rack the screens find as the only serial port.
class ViewRig : public SimRig {
 public:
  explicit ViewRig(QList<SimChannelSetup> rack, QList<int> silent = {})
      : SimRig(configFor(std::move(rack), std::move(silent))) {}
  explicit ViewRig(const QString& rack) : ViewRig(*parseSimRack(rack)) {}

  // Finds these channels and lists them as a scan of the whole link would, without waiting out 64 addresses.
  bool listChannels(const QList<int>& addresses) {
    OrvikProviders& providers = OrvikProviders::instance();
    providers.clearAllChannels();
    QTest::qWait(50);
    if (!scan(addresses)) return false;
    for (int a : addresses) {
      const QPointer<OrvikChannel> ch = OrvikWirelessSystem::instance().getChannel(a);
      // After a whole scan the registry hears of found channels by itself.
      bool listed = false;
      for (const auto& rec : providers.chInfoListProvider().value()) listed = listed || rec->address == ch->address;
      if (!listed) providers._didFoundChannel(ch.data());
    }
    providers.scanProgressProvider().setAndNotify(OrvikScanStatus{QString(), 1});
    return true;
  }

 private:
  static SimRackConfig configFor(QList<SimChannelSetup> rack, QList<int> silent) {
    SimRackConfig config;
    config.rack = std::move(rack);
    config.silentAddresses = std::move(silent);
    return config;
  }
};

// The program-wide selections a screen test may have moved.
inline void resetGlobalSelections() {
  gSelectedAddressProvider().set(ChannelId());
  gBusyAddressProvider().set(ChannelId());
  gHomeTabProvider().set(0);
  gCtrlDialogAddressProvider().set(ChannelId());
  gMonitorProvider().setSortBy(MonitorSortBy::address);
  gMonitorProvider().setSelectedAddressList({});
}

// Message bars are one at a time program-wide; a test that expects one waits for the last to expire.
// Shows a page that scans when first shown (the Device Arrangement page) at 1400 x 830 and waits up to 30 s for that
// scan to end; false when the window never showed or the scan did not end.
template <typename Page>
bool showAfterStartUpScan(Page& page) {
  page.resize(1400, 830);
  page.show();
  if (!QTest::qWaitForWindowExposed(&page)) return false;
  QElapsedTimer clock;
  clock.start();
  while (!page.scanner()->scanFinished() && clock.elapsed() < 30000) QTest::qWait(50);
  return page.scanner()->scanFinished();
}

inline bool waitForNoSnackBar(int timeoutMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (VySnackBar::isShowing() && clock.elapsed() < timeoutMs) QTest::qWait(50);
  return !VySnackBar::isShowing();
}

// Texts of the message bars currently up in `window`.
inline QStringList snackBarTexts(QWidget* window) {
  QStringList texts;
  for (VySnackBar* bar : window->findChildren<VySnackBar*>())
    if (bar->isVisible()) texts << bar->text();
  return texts;
}

template <typename T>
T* findNamed(QObject* root, const QString& name) {
  return root->findChild<T*>(name);
}

// A top-level widget of this type that is shown (menus and dialogs open as their own windows).
template <typename T>
T* visibleTopLevel() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
  return nullptr;
}
