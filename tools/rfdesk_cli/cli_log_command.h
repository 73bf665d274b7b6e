#pragma once

// rfdesk-cli log: the show log's events, oldest first, as lines or as one JSON object a line.

#include "cli_command_group.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <optional>

class QCommandLineParser;

struct CliLogOptions {
  std::optional<qint64> sinceMs;  // --since
  int address = 0;                // --address; 0: every address
  int line = 0;                   // of --address: "B:05" is line 1; a bare address means line A, as the log writes it
};

void addCliLogOptions(QCommandLineParser& parser);
// False, with the reason in *error, when a value is not of its kind.
bool readCliLogOptions(const QCommandLineParser& parser, CliLogOptions* options, QString* error);
// "30m", "2h", "1d", "45s" ago; "21:14" or "21:14:03" (the latest such time, today or yesterday); "2026-12-16" (its
// midnight); "2026-12-16T21:14" or "2026-12-16 21:14:03" (local unless it names its offset). None when unreadable.
std::optional<qint64> parseCliSince(const QString& text, const QDateTime& now);

class CliLogCommand : public CliCommandGroup {
  Q_OBJECT
 public:
  static bool handles(const QString& command) { return command == QLatin1String("log"); }
  static QString usage();

  CliLogCommand(QTextStream& out, QTextStream& err, bool json, CliLogOptions options,
                std::function<bool()> interrupted, QObject* parent = nullptr);

  // The exit code: 0, or 1 when a file of the log could not be read (what could be read is printed first).
  int run(const QStringList& arguments);

 private:
  CliLogOptions _options;
};
