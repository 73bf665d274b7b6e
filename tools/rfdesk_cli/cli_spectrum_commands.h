#pragma once

// The frequency-analysis commands: sweep (spectrum and its peaks, CSV for coordination tools), analyze (free
// channels of one group against the squelch threshold), upload (the free channels to the matching receivers) and
// rfmon (RF level over time). They run through the same state holders as the Frequency Analysis tab.

#include "cli_command_group.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <optional>

class QCommandLineParser;
class FreqSpectrumNotifier;
class OrvikChannelNotifier;

struct CliSpectrumOptions {
  int stepKHz = 25;
  bool continuous = false;
  std::optional<double> seconds;  // sweep --continuous, rfmon
  QString csvPath;
  bool dBuV = false;  // --unit dbuv; dBm otherwise
  std::optional<int> group;
};

// Registers only what other commands do not already have (--seconds and --group are shared).
void addCliSpectrumOptions(QCommandLineParser& parser);
// False, with the reason in *error, when a value is not of its kind.
bool readCliSpectrumOptions(const QCommandLineParser& parser, CliSpectrumOptions* options, QString* error);

class CliSpectrumCommands : public CliCommandGroup {
  Q_OBJECT
 public:
  static bool handles(const QString& command);
  static QString usage();

  CliSpectrumCommands(QTextStream& out, QTextStream& err, bool json, CliSpectrumOptions options,
                      std::function<bool()> interrupted, QObject* parent = nullptr);

  // The exit code; the reason of a failure is already printed.
  QCoro::Task<int> run(QString command, QStringList arguments);

 private:
  QCoro::Task<int> _sweep(ChannelRef ref);
  QCoro::Task<int> _analyze(ChannelRef ref, bool upload);
  QCoro::Task<int> _rfmon(ChannelRef ref);

  // Scans the channel's address on every line (every address when wholeLink) and finds the channel (_channel);
  // false, with the reason printed and _findCode set, when it did not answer.
  QCoro::Task<bool> _findChannel(ChannelRef ref, bool wholeLink);
  // _findChannel, then the channel's holder ready for the spectrum tab, or null with the reason printed.
  QCoro::Task<OrvikChannelNotifier*> _spectrumHolder(ChannelRef ref, bool wholeLink);
  // The exit status after the channel was not found or not made ready.
  int _notFound() const;
  void _progress(const QString& what, double share);
  void _endProgress();
  bool _writeFile(const QString& path, const QString& text);
  int _fail(int code, const QString& reason);  // ends the progress line first

  CliSpectrumOptions _options;
  int _lastPercent = -1;
  ChannelId _channel;  // the channel the command works on, once found
  int _findCode = 0;
};
