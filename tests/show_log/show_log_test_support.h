#pragma once

// A show log event made up for a test: `agoMs` before now.

#include "show_log/show_log_entry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

inline ShowLogEntry showLogEvent(qint64 agoMs, int address, const QString& name, ShowLogKind kind,
                                 const QString& text) {
  ShowLogEntry e;
  e.timeMs = QDateTime::currentMSecsSinceEpoch() - agoMs;
  e.channel = ChannelId::onFirstLine(address);
  e.channelName = name;
  e.kind = kind;
  e.text = text;
  return e;
}

// A "Shows" path in `dir` at which no folder can be made, whoever runs the test: a file stands there.
inline QString blockedShowsFolder(const QString& dir) {
  const QString blocked = QDir(dir).filePath(QStringLiteral("Shows"));
  QFile file(blocked);
  if (!file.open(QIODevice::WriteOnly)) return {};
  return blocked;
}
