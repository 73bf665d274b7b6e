#pragma once

// The commands that drive channels through their state holders, as the console's screens do: monitor, set,
// identify (the location check) and pair (the Synq pairing).

#include "orvik_connect/orvik_model.h"

#include "cli_command_group.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <optional>

class QCommandLineParser;
class OrvikChannelNotifier;

struct CliChannelOptions {
  double seconds = 10;  // monitor --seconds
  std::optional<double> frequency;
  std::optional<int> group;
  std::optional<int> channel;
  std::optional<int> squelch;
  std::optional<bool> mute;
  std::optional<QString> name;
  std::optional<OrvikAntenna> antenna;
  std::optional<bool> encryption;
  std::optional<int> eq;

  bool hasSettings() const {
    return frequency || group || channel || squelch || mute || name || antenna || encryption || eq;
  }
};

void addCliChannelOptions(QCommandLineParser& parser);
// False, with the reason in *error, when a value is not of its kind.
bool readCliChannelOptions(const QCommandLineParser& parser, CliChannelOptions* options, QString* error);

class CliChannelCommands : public CliCommandGroup {
  Q_OBJECT
 public:
  static bool handles(const QString& command);
  static QString usage();

  CliChannelCommands(QTextStream& out, QTextStream& err, bool json, CliChannelOptions options,
                     std::function<bool()> interrupted, QObject* parent = nullptr);

  // The exit code; the reason of a failure is already printed.
  QCoro::Task<int> run(QString command, QStringList arguments);

 private:
  QCoro::Task<int> _monitor(QList<int> addresses);
  QCoro::Task<int> _set(int address);
  QCoro::Task<int> _identify(int address);
  QCoro::Task<int> _pair(int address);

  // Scans these addresses; false, with the reason printed, unless every one answered.
  QCoro::Task<bool> _find(QList<int> addresses);
  // The holder of a found channel with the settings the control dialog reads; null when the channel is gone.
  QCoro::Task<OrvikChannelNotifier*> _controlHolder(int address);
  QCoro::Task<> _sleep(int ms);
  void _printLevels(const QString& address, const OrvikChannelNotifier& holder);

  CliChannelOptions _options;
};
