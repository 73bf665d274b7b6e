#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>

enum class VyLogLevel { debug, info, warning, error };

// Formats one log event into a console line: "HH:mm:ss.SSS LEVEL message".
class VyLogPrinter {
 public:
  QString format(VyLogLevel level, const QString& message, const QDateTime& time) const;
};

// One logger per class that does device or screen work. In a release build every event is dropped before it is
// formatted, so nothing is printed and no log file exists.
class VyLogger {
 public:
  void debug(const QString& message) const { log(VyLogLevel::debug, message); }
  void info(const QString& message) const { log(VyLogLevel::info, message); }
  void warning(const QString& message) const { log(VyLogLevel::warning, message); }
  void error(const QString& message) const { log(VyLogLevel::error, message); }
  void log(VyLogLevel level, const QString& message) const;

 private:
  VyLogPrinter _printer;
};

// The program's logger. A logger holds nothing of the source that uses it, so every source logs through this one
// (and a unity build's batch of sources has no two definitions of it).
const VyLogger& logger();

class VyLog {
 public:
  // True in a development build: only then do log events get through.
  static bool eventsEnabled();

  static VyLogger getLogger();
  static QString outputPath();

  // Deletes files directly in the log folder whose names read as a date more than 30 days ago.
  static QCoro::Task<> deleteFilesOlderThan();
  // The pruning itself, against a given folder and time; the task above calls it with the log folder and now.
  static void deleteFilesOlderThan(const QString& folder, const QDateTime& now);

  // Reads a file name as an ISO 8601 date or date-time (with or without separators); a date without time is
  // local midnight. Returns an invalid QDateTime when the name is not a date.
  static QDateTime parseIsoDateTime(const QString& text);

  // Where formatted lines go; tests replace it. An empty sink restores standard error.
  using LineSink = std::function<void(VyLogLevel, const QString&)>;
  static LineSink setLineSink(LineSink sink);
  static void emitLine(VyLogLevel level, const QString& line);

 private:
  static void _initOutputPath();
};
