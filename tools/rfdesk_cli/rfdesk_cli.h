#pragma once

#include "cli_channel_commands.h"
#include "cli_coordination_commands.h"
#include "cli_log_command.h"
#include "cli_spectrum_commands.h"
#include "cli_watch_command.h"
#include "utils/channel_id.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

class OrvikChannel;

// What the command line asked for.
struct CliRequest {
  QString command;  // ports, scan, info, levels, remote
  QStringList arguments;
  QStringList ports;  // --port, in the order given
  bool json = false;
  int count = 1;  // levels --count
  CliChannelOptions channel;  // monitor, set, identify, pair
  CliSpectrumOptions spectrum;  // sweep, analyze, upload, rfmon
  CliCoordinationOptions coordination;  // coordinate, plan
  CliLogOptions log;                    // log
  std::optional<double> watchSeconds;   // watch --seconds; none: until stopped
};

// Exit codes.
enum CliExit { kCliSuccess = 0, kCliError = 1, kCliNoReceiver = 2 };

// Runs one command on the core and prints its result: data on stdout, progress and the reason of a failure on
// stderr (one line). Leaves remote control off when it ends, except after "remote on".
class RfdeskCli : public QObject {
  Q_OBJECT
 public:
  explicit RfdeskCli(QObject* parent = nullptr);

  QCoro::Task<int> run(CliRequest request);
  // A stop from outside (Ctrl-C): the running scan or reading loop ends early, then the command winds down.
  void interrupt();

 private:
  QCoro::Task<int> _ports();
  QCoro::Task<int> _scan();
  QCoro::Task<int> _info(ChannelRef ref);
  QCoro::Task<int> _levels(ChannelRef ref, int count);
  QCoro::Task<int> _remote(bool on);

  // Scans only that address, on every port, and yields the channel, or null with the reason already printed.
  QCoro::Task<OrvikChannel*> _findChannel(ChannelRef ref);
  // The exit status of a command whose channel was not found (the reason is printed already).
  int _exitWithoutChannel() const;
  void _showProgress(const QString& portName, double progress);
  int _fail(int code, const QString& reason);
  // Why the command failed when a link did: the failed link's line and port (`line` when no error came yet).
  QString _linkFailure(int line) const;

  CliRequest _request;
  QTextStream _out;
  QTextStream _err;
  bool _interrupted = false;
  bool _remoteSettled = false;  // "remote on|off" set it as asked; the exit leaves it so
  QString _linkError;           // the port a read error came from; null while none
  int _linkErrorLine = -1;      // and its line
  int _notFoundCode = kCliNoReceiver;  // why _findChannel found none: no receiver, or a channel written unclearly
  bool _progressOnTerminal = false;
  int _lastProgressShown = -1;
};
