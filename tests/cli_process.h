#pragma once

// Runs the rfdesk-cli program the test was built against (RFDESK_CLI_PATH) and collects what it printed.

#include <QProcess>
#include <QStringList>
#include <QTest>

#include <functional>

struct CliRun {
  int exitCode = -1;  // -1 when it crashed or did not finish in time
  QString out;
  QString err;
};

// `during`, when given, runs `afterMs` after the start while the program is still running.
inline CliRun runCli(const QStringList& args, int timeoutMs = 60000, int afterMs = -1,
                     const std::function<void()>& during = {}) {
  QProcess cli;
  cli.start(QStringLiteral(RFDESK_CLI_PATH), args);
  if (during) {
    QTest::qWait(afterMs);
    during();
  }
  CliRun run;
  if (!cli.waitForFinished(timeoutMs)) {
    cli.kill();
    cli.waitForFinished();
    return run;
  }
  run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
  run.out = QString::fromUtf8(cli.readAllStandardOutput());
  run.err = QString::fromUtf8(cli.readAllStandardError());
  return run;
}
