/*
 * Keeps the list of channels shown as monitor tiles and brings everything derived from it into
 * line. Each edit of the list's content changes addressList first, then adjusts polling and the
 * select-all box, and emits changed last, so listeners find all of it settled. Polling is started
 * and stopped through the channel holders, under the tile widget's requester tag.
 */
#include "providers/monitor_notifier.h"

#include "orvik_connect/orvik_wireless_system.h"
#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "utils/app_session.h"

#include <algorithm>

QString monitorSortByText(MonitorSortBy sortBy) {
  return sortBy == MonitorSortBy::address ? QStringLiteral("MonitorSortBy.address")
                                          : QStringLiteral("MonitorSortBy.manual");
}

MonitorNotifier& gMonitorProvider() {
  return AppSession::current().single<MonitorNotifier>([] { return new MonitorNotifier(); });
}

void MonitorNotifier::setSelectedAddressList(QList<ChannelId> list) {
  addressList = std::move(list);
  _updateChannelMonitor();
  _updateTristateCheckBox();
  Q_EMIT changed();
}

void MonitorNotifier::selectAll() {
  addressList = OrvikWirelessSystem::instance().getFoundChannelIds();
  // The list is already filled at this point, so anything reacting to a row's isSelected finds the
  // new selection.
  _setAllChannelSelectedState(true);
  _updateChannelMonitor();
  _updateTristateCheckBox();
  Q_EMIT changed();
}

void MonitorNotifier::unselectAll() {
  addressList = QList<ChannelId>();
  _setAllChannelSelectedState(false);
  _updateChannelMonitor();
  _updateTristateCheckBox();
  Q_EMIT changed();
}

void MonitorNotifier::addToAddressList(ChannelId id) {
  addressList.append(id);
  _updateChannelMonitor();
  _updateTristateCheckBox();
  _forceNotifyUpdateList();
}

void MonitorNotifier::removeAddressFromList(ChannelId id) {
  // An address that is not listed leaves the list as it was; listeners are notified all the same.
  addressList.removeOne(id);
  _updateChannelMonitor();
  _updateTristateCheckBox();
  _forceNotifyUpdateList();
}

void MonitorNotifier::setSortBy(MonitorSortBy next) {
  if (next == sortBy) return;
  sortBy = next;
  // Sorts on a change to either mode, so manual order begins from the address order.
  std::sort(addressList.begin(), addressList.end());
  _forceNotifyUpdateList();
}

void MonitorNotifier::_updateChannelMonitor() {
  // The tiles start their own polling when the tab is shown.
  if (gHomeTabProvider().value() != kMonitorTab) return;
  OrvikProviders& providers = OrvikProviders::instance();
  // Goes over the found channels rather than addressList, so that channels just taken off the list
  // are stopped too.
  for (const ChannelId id : OrvikWirelessSystem::instance().getFoundChannelIds()) {
    ProviderEntry<OrvikChannelNotifier>* entry = providers.getChannelProvider(id);
    if (!entry) continue;
    OrvikChannelNotifier& holder = entry->read();
    if (addressList.contains(id))
      holder.startMonitoring(kMonitorChannelWidgetRequester);
    else
      holder.stopMonitoring(kMonitorChannelWidgetRequester);
  }
}

void MonitorNotifier::_updateTristateCheckBox() {
  // Compares counts only: with 3 found, 3 listed gives true, 2 gives the undecided state and 0
  // gives false. With nothing found the box is undecided even though the list is empty.
  const int found = OrvikWirelessSystem::instance().getFoundChannelCount();
  if (found < 1)
    tristateValue = std::nullopt;
  else if (addressList.isEmpty())
    tristateValue = false;
  else if (addressList.size() == found)
    tristateValue = true;
  else
    tristateValue = std::nullopt;
}

void MonitorNotifier::_forceNotifyUpdateList() { Q_EMIT changed(); }

void MonitorNotifier::_setAllChannelSelectedState(bool selected) {
  for (const std::shared_ptr<RxChannelInfo>& row : OrvikProviders::instance().chInfoListProvider().value())
    if (row) row->isSelected.set(selected);
}
