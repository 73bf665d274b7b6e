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
  QCoro::Task<int> _monitor(QList<ChannelRef> refs);
  QCoro::Task<int> _set(ChannelRef ref);
  QCoro::Task<int> _identify(ChannelRef ref);
  QCoro::Task<int> _pair(ChannelRef ref);

  // Scans these channels' addresses on every line and yields the channels, in order; empty, with the reason
  // printed and _findCode set, unless every one answered.
  QCoro::Task<QList<ChannelId>> _find(QList<ChannelRef> refs);
  // The holder of a found channel with the settings the control dialog reads; null when the channel is gone.
  QCoro::Task<OrvikChannelNotifier*> _controlHolder(ChannelId id);
  QCoro::Task<> _sleep(int ms);
  void _printLevels(ChannelId id, const OrvikChannelNotifier& holder);
  // The exit status after _find found nothing.
  int _notFound() const;

  CliChannelOptions _options;
  int _findCode = 0;
};
