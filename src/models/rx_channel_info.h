#pragma once

#include "orvik_connect/orvik_channel.h"
#include "utils/observable.h"

#include <QPointer>
#include <QString>

#include <memory>

// A found channel as the scanner table, the Monitor list and the rack show it: taken when the channel was found,
// with a live reference to the channel and the row's own selection mark. Shared, since the mark is watched.
class RxChannelInfo {
 public:
  static std::shared_ptr<RxChannelInfo> fromOrvikChannel(OrvikChannel& channel);
  // "SYNQ-7", "SYNQ-8", "SYNQ-5", "SYNQ-6" or "Unknown".
  static QString modelNameOf(OrvikModel model);

  QString address;
  int line = 0;  // the line's index (0 is "A")
  QString modelName;
  double frequency = 0;
  int group = 0;
  int channel = 0;
  QPointer<OrvikChannel> weakOrvikChannel;  // null once the scan result is cleared
  Observable<bool> isSelected{true};

  ChannelId id() const { return ChannelId(line, address.toInt()); }
};
