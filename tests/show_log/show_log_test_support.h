#pragma once

// A show log event made up for a test: `agoMs` before now.

#include "show_log/show_log_entry.h"

#include <QDateTime>

inline ShowLogEntry showLogEvent(qint64 agoMs, int address, const QString& name, ShowLogKind kind,
                                 const QString& text) {
  ShowLogEntry e;
  e.timeMs = QDateTime::currentMSecsSinceEpoch() - agoMs;
  e.address = address;
  e.channelName = name;
  e.kind = kind;
  e.text = text;
  return e;
}
