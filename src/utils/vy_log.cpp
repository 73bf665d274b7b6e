/*
 * Formats log lines and sends them to a replaceable sink or standard error, works out the log
 * folder, and clears old files from a folder by the date in their names. The sink and the folder
 * path live in one process-wide state without a lock. The path is computed at first need and then
 * kept. Log events pass only in builds without NDEBUG, while the console notes are printed in
 * either build.
 */
#include "utils/vy_log.h"

#include "utils/file_path_helper.h"
#include "utils/vy_console.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace {
struct LogState {
  // A flag of its own, because an empty outputPath is also a valid result, when no data folder is
  // found.
  bool pathComputed = false;  // set once the log folder has been computed
  QString outputPath;
  VyLog::LineSink sink;
};

LogState& state() {
  static LogState s;
  return s;
}

// Names are padded to five characters so that messages line up.
const char* levelName(VyLogLevel level) {
  switch (level) {
    case VyLogLevel::debug: return "DEBUG";
    case VyLogLevel::info: return "INFO ";
    case VyLogLevel::warning: return "WARN ";
    case VyLogLevel::error: return "ERROR";
  }
  return "?";
}
}  // namespace

QString VyLogPrinter::format(VyLogLevel level, const QString& message, const QDateTime& time) const {
  return time.toString(QStringLiteral("HH:mm:ss.zzz")) + u' ' + QLatin1String(levelName(level)) + u' ' + message;
}

void VyLogger::log(VyLogLevel level, const QString& message) const {
  if (!VyLog::eventsEnabled()) return;  // dropped before formatting
  VyLog::emitLine(level, _printer.format(level, message, QDateTime::currentDateTime()));
}

bool VyLog::eventsEnabled() {
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

const VyLogger& logger() {
  // Made at the first call, so getLogger() and its console notes run once for this shared logger.
  static const VyLogger instance = VyLog::getLogger();
  return instance;
}

VyLogger VyLog::getLogger() {
  if (!state().pathComputed) _initOutputPath();
  VyConsole::print(QStringLiteral("getLogger - NO Output File"));
  return VyLogger{};
}

QString VyLog::outputPath() {
  if (!state().pathComputed) _initOutputPath();
  return state().outputPath;
}

void VyLog::_initOutputPath() {
  // Set even if the folder turns out empty, so the lookup and its note are not repeated.
  state().pathComputed = true;
  const QString base = FilePathHelper::appDataFolder();
  state().outputPath = base.isEmpty() ? QString() : base + QStringLiteral("/Logs");
  VyConsole::print(QStringLiteral("output path = ") + state().outputPath);
}

VyLog::LineSink VyLog::setLineSink(LineSink sink) {
  LineSink previous = std::move(state().sink);
  state().sink = std::move(sink);
  return previous;
}

void VyLog::emitLine(VyLogLevel level, const QString& line) {
  if (state().sink) {
    state().sink(level, line);
    return;
  }
  const QByteArray bytes = line.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fputc('\n', stderr);
}

// Yields an invalid QDateTime for text that does not match or names an impossible date or time,
// such as month 13. Missing time parts count as zero, and the result is in local time.
QDateTime VyLog::parseIsoDateTime(const QString& text) {
  // Calendar date with or without '-', optional time (':' optional), optional fraction and zone.
  static const QRegularExpression re(
      QStringLiteral(R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                     R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return {};
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid()) return {};
  const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
  const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
  // Cut or padded to three digits: "5" becomes 500 ms and "123456" becomes 123 ms.
  const int msec = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, u'0').toInt();
  const QTime time(hour, minute, second, msec);
  if (!time.isValid()) return {};
  // No zone given: the text is taken as local time already.
  if (m.captured(8).isEmpty()) return QDateTime(date, time, Qt::LocalTime);
  QDateTime utc(date, time, Qt::UTC);
  if (!m.captured(9).isEmpty()) {
    const int sign = m.captured(9) == QStringLiteral("-") ? -1 : 1;
    const int offsetMinutes = m.captured(10).toInt() * 60 + m.captured(11).toInt();
    // The offset is taken away to reach UTC: 12:00 at +02:00 is 10:00 UTC.
    utc = utc.addSecs(-sign * offsetMinutes * 60);
  }
  return utc.toLocalTime();
}

// Age comes from the file name, not from the file's own times; subfolders are not entered.
void VyLog::deleteFilesOlderThan(const QString& folder, const QDateTime& now) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
  const QDateTime cutoff = now.addDays(-30);
  const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
  for (const QFileInfo& entry : entries) {
    // Cuts only the last suffix, so a fraction after a dot in the stamp survives.
    const QString name = entry.completeBaseName();
    const QDateTime stamp = parseIsoDateTime(name);
    // A file whose name is no date is reported and kept.
    if (!stamp.isValid()) {
      VyConsole::print(QStringLiteral("FormatException: ") + name);
      continue;
    }
    // A stamp exactly 30 days old is still kept.
    if (stamp >= cutoff) continue;
    QFile file(entry.absoluteFilePath());
    if (file.remove()) {
      VyConsole::print(QStringLiteral("Deleted file: ") + name);
    } else {
      VyConsole::print(QStringLiteral("Something really unknown: ") + file.errorString());
    }
  }
}

// Has no co_await, so the whole clean-up runs in one go on the calling thread.
QCoro::Task<> VyLog::deleteFilesOlderThan() {
  deleteFilesOlderThan(outputPath(), QDateTime::currentDateTime());
  co_return;
}
