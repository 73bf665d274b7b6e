#pragma once

// Tests of one rack name channels by address alone: these are on line A.

#include "utils/channel_id.h"

#include <QList>

#include <initializer_list>

inline ChannelId onA(int address) { return ChannelId::onFirstLine(address); }

inline QList<ChannelId> onA(const QList<int>& addresses) {
  QList<ChannelId> ids;
  for (const int address : addresses) ids << ChannelId::onFirstLine(address);
  return ids;
}

inline QList<ChannelId> onA(std::initializer_list<int> addresses) { return onA(QList<int>(addresses)); }
