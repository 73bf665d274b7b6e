#pragma once

// The coordination commands: coordinate (intermodulation check of every channel found on the line) and plan
// (a compatible set of new frequencies, optionally tuned into the rack).

#include "cli_command_group.h"
#include "coordination/plan_exclusions.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <optional>

class QCommandLineParser;

struct CliCoordinationOptions {
  std::optional<int> count;      // plan --count
  QList<std::pair<int, int>> ranges;  // kHz, both ends included
  QList<int> fixedKHz;
  QString tvCountry;
  QList<int> tvChannels;  // empty: those the --avoid sweep shows on air
  QString avoidPath;
  std::optional<double> above;  // in the sweep file's unit
  bool dBuV = false;            // --unit: the unit of the sweep file and --above
  bool apply = false;
  std::optional<double> seconds;  // the search's time limit
};

// Registers only what other commands do not already have (--count, --seconds and --unit are shared).
void addCliCoordinationOptions(QCommandLineParser& parser);
bool readCliCoordinationOptions(const QCommandLineParser& parser, CliCoordinationOptions* options, QString* error);

class CliCoordinationCommands : public CliCommandGroup {
  Q_OBJECT
 public:
  static bool handles(const QString& command);
  static QString usage();

  CliCoordinationCommands(QTextStream& out, QTextStream& err, bool json, CliCoordinationOptions options,
                          std::function<bool()> interrupted, QObject* parent = nullptr);

  QCoro::Task<int> run(QString command, QStringList arguments);

 private:
  QCoro::Task<int> _coordinate();
  QCoro::Task<int> _plan();
  // Scans the whole line and reads each channel's band; false, with the reason printed, when nobody answered.
  QCoro::Task<bool> _scanRack();
  // The exclusions asked for; false with the reason printed.
  QCoro::Task<bool> _exclusions(QList<KHzRange>* into);

  CliCoordinationOptions _options;
  QList<SweepPoint> _sweepPoints;  // what --avoid read
};
