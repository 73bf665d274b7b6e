#pragma once

// rfdesk-cli watch [ADDR...] [--seconds S] [--json]: polls the channels as the Monitor tab does and prints each
// alert as it is raised and cleared, one line (or one JSON object) each, for show-control scripts.

#include "cli_command_group.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

struct AlertEvent;

class CliWatchCommand : public CliCommandGroup {
  Q_OBJECT
 public:
  static bool handles(const QString& command) { return command == QLatin1String("watch"); }
  static QString usage() { return QStringLiteral("watch [ADDR...] [--seconds S] [--json]"); }

  // Without `seconds` it watches until Ctrl-C or SIGTERM.
  CliWatchCommand(QTextStream& out, QTextStream& err, bool json, std::optional<double> seconds,
                  std::function<bool()> interrupted, QObject* parent = nullptr);

  QCoro::Task<int> run(QStringList arguments);

 private:
  void _print(const AlertEvent& event);

  std::optional<double> _seconds;
  bool _lineLost = false;
};
