/*
 * Installs a log sink that stores each line for tests to search, and puts the previous sink back
 * on destruction.
 */
#pragma once

#include "utils/vy_log.h"

#include <QStringList>

// Collects log lines for the life of the object.
class LogCapture {
 public:
  LogCapture() {
    _previous = VyLog::setLineSink([this](VyLogLevel, const QString& line) { _lines << line; });
  }
  ~LogCapture() { VyLog::setLineSink(std::move(_previous)); }
  // The sink holds a pointer to this object, so it must stay where it was built.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const QStringList& lines() const { return _lines; }
  int count(const QString& part) const {
    int n = 0;
    for (const QString& line : _lines) n += line.contains(part) ? 1 : 0;
    return n;
  }

 private:
  QStringList _lines;
  VyLog::LineSink _previous;
};
