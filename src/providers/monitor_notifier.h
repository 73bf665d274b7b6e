#pragma once

// The Monitor page's list: which channels show as tiles, in what order, and the scanner's select-all box.
//
//   MonitorNotifier& monitor = gMonitorProvider();
//   connect(&monitor, &MonitorNotifier::changed, page, &MonitorPage::rebuild);
//   monitor.addToAddressList(ChannelId(1, 5));      // while sorted by hand; polls B:05 if the Monitor tab is shown
//   monitor.setSortBy(MonitorSortBy::address);      // back to line and address order
//
// While the Monitor tab is shown every listed channel is polled and every other found channel is not; on the
// other tabs list changes start or stop no polling.

#include "utils/channel_id.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

enum class MonitorSortBy { address, manual };

// "MonitorSortBy.address", "MonitorSortBy.manual".
QString monitorSortByText(MonitorSortBy sortBy);

class MonitorNotifier : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMonitorTab = 2;

  using QObject::QObject;

  MonitorSortBy sortBy = MonitorSortBy::address;
  // Select-all box: true when every found channel is listed, false when none is, none otherwise.
  std::optional<bool> tristateValue;
  QList<ChannelId> addressList;  // the tiles, in display order

  void setSelectedAddressList(QList<ChannelId> list);
  void selectAll();
  void unselectAll();
  void addToAddressList(ChannelId id);
  void removeAddressFromList(ChannelId id);
  void setSortBy(MonitorSortBy next);

 Q_SIGNALS:
  void changed();

 private:
  void _updateChannelMonitor();
  void _updateTristateCheckBox();
  void _forceNotifyUpdateList();
  void _setAllChannelSelectedState(bool selected);
};

// The program's single Monitor list, made at first use.
MonitorNotifier& gMonitorProvider();
