#pragma once

#include "utils/vy_log.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <functional>

// Every log line with the time it came, in ms since the tap was made. A hook sees each line as it is logged.
// Only for tests of the log texts themselves: Release builds log nothing, so such checks go last in a test
// function, after SKIP_LOG_TEXT_CHECKS().
class LogTap {
 public:
  struct Line {
    qint64 ms;
    QString text;
  };

  LogTap() {
    _clock.start();
    _previous = VyLog::setLineSink([this](VyLogLevel, const QString& line) {
      _lines.push_back({_clock.elapsed(), line});
      if (hook) hook(line);
    });
  }
  ~LogTap() { VyLog::setLineSink(std::move(_previous)); }
  LogTap(const LogTap&) = delete;
  LogTap& operator=(const LogTap&) = delete;

  qint64 now() const { return _clock.elapsed(); }
  QStringList lines() const {
    QStringList texts;
    for (const Line& line : _lines) texts << line.text;
    return texts;
  }
  // Lines containing `part`, logged at or after `fromMs` (and before `toMs` when given).
  QList<Line> find(const QString& part, qint64 fromMs = 0, qint64 toMs = -1) const {
    QList<Line> found;
    for (const Line& line : _lines)
      if (line.ms >= fromMs && (toMs < 0 || line.ms < toMs) && line.text.contains(part)) found << line;
    return found;
  }
  int count(const QString& part, qint64 fromMs = 0, qint64 toMs = -1) const {
    return int(find(part, fromMs, toMs).size());
  }

  std::function<void(const QString&)> hook;

 private:
  QElapsedTimer _clock;
  QList<Line> _lines;
  VyLog::LineSink _previous;
};

// Release builds compile the log out: the rest of a test function that checks log texts is skipped there, after
// the behaviour before it has been checked.
#define SKIP_LOG_TEXT_CHECKS()                                                                          \
  do {                                                                                                  \
    if (!VyLog::eventsEnabled()) QSKIP("the log texts checked from here on are compiled out of Release"); \
  } while (false)
