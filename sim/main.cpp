// rfdesk-sim: a simulated receiver rack on a pseudo-terminal. See README.md beside this file.

#include "sim_log.h"
#include "sim_rack_server.h"
#include "utils/signal_watcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTextStream>

#include <csignal>
#include <cstdio>

namespace {

// Turns the command line into a SimRackConfig, serves that rack from the Qt event loop until a
// signal or an unplug ends it, then prints the line's counts. The small readers and buildConfig()
// stop at the first bad option and hand back its message, which main() prints. While the rack
// runs, stdout carries just the port, so another program can read it; the channel table, errors
// and final counts go to stderr. The exit code is 2 for a bad option value and 1 when the server
// cannot start.
bool readShare(const QCommandLineParser& args, const QString& name, double* share, QString* error) {
  // An absent option is a success and leaves the caller's default in place.
  if (!args.isSet(name)) return true;
  bool ok = false;
  *share = args.value(name).toDouble(&ok);
  // Both ends are allowed. The value has already been stored by now, so after a failure the caller
  // must not use the configuration.
  if (!ok || *share < 0 || *share > 1) {
    *error = QStringLiteral("--%1 wants a share from 0 to 1").arg(name);
    return false;
  }
  return true;
}

// Like readShare() but without an upper limit. The number stays in the option's own unit;
// buildConfig() does the scaling.
bool readNumber(const QCommandLineParser& args, const QString& name, double* value, QString* error) {
  if (!args.isSet(name)) return true;
  bool ok = false;
  *value = args.value(name).toDouble(&ok);
  if (!ok || *value < 0) {
    *error = QStringLiteral("--%1 wants a number of 0 or more").arg(name);
    return false;
  }
  return true;
}

// Overwrites the defaults in `config` with the options given. On false, `error` holds the reason
// and `config` may be half filled, so it must be dropped.
bool buildConfig(const QCommandLineParser& args, SimRackConfig* config, QString* error) {
  if (args.isSet(QStringLiteral("rack"))) {
    std::optional<QList<SimChannelSetup>> rack = parseSimRack(args.value(QStringLiteral("rack")), error);
    if (!rack) return false;
    config->rack = *rack;
  }
  // Read before --listen, whose check for the two options together looks at this field.
  config->linkPath = args.value(QStringLiteral("link"));
  if (args.isSet(QStringLiteral("listen"))) {
    // tcp://HOST:PORT, an IPv6 host in brackets; port 0 takes any free one (the first output line says which).
    const QString value = args.value(QStringLiteral("listen"));
    const QString rest = value.startsWith(QLatin1String("tcp://")) ? value.mid(6) : QString();
    // The last colon separates the port, because an IPv6 host has colons of its own: "[::1]:7000"
    // splits at index 5 into "[::1]" and 7000, and the brackets then come off to leave "::1".
    const qsizetype colon = rest.lastIndexOf(u':');
    QString host = rest.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    bool ok = false;
    const int port = rest.mid(colon + 1).toInt(&ok);
    // A colon at index 0 means no host, and -1 means no port. The host is tested again because
    // "[]" becomes empty once its brackets are removed.
    if (colon <= 0 || host.isEmpty() || !ok || port < 0 || port > 65535) {
      *error = QStringLiteral("--listen wants tcp://HOST:PORT, e.g. tcp://127.0.0.1:7000");
      return false;
    }
    if (!config->linkPath.isEmpty()) {
      *error = QStringLiteral("--link makes no sense with --listen: there is no pseudo-terminal then");
      return false;
    }
    config->listenHost = host;
    config->listenPort = port;
  }
  // Starting from the configured values lets an absent option convert back to its default. The -1
  // only fills unplugAfter until the option is read; it is never copied into the configuration.
  double latencyMs = config->timing.latencyUs / 1000.0, pairingMs = double(config->pairingMs), unplugAfter = -1;
  // The || chain stops at the first failure, so a later option cannot overwrite its message.
  if (!readNumber(args, QStringLiteral("latency"), &latencyMs, error) ||
      !readNumber(args, QStringLiteral("pairing-ms"), &pairingMs, error) ||
      !readNumber(args, QStringLiteral("unplug-after"), &unplugAfter, error) ||
      !readShare(args, QStringLiteral("drop"), &config->faults.dropShare, error) ||
      !readShare(args, QStringLiteral("garble"), &config->faults.garbleShare, error) ||
      !readShare(args, QStringLiteral("stray"), &config->faults.strayShare, error))
    return false;
  // Milliseconds to whole microseconds: 0.5 becomes 500, and anything finer is cut off.
  config->timing.latencyUs = int64_t(latencyMs * 1000);
  config->timing.byteTiming = !args.isSet(QStringLiteral("no-byte-timing"));
  config->pairingMs = int64_t(pairingMs);
  // Seconds to milliseconds, so 1.5 becomes 1500. Without the option the field keeps its default
  // instead of receiving -1000.
  if (args.isSet(QStringLiteral("unplug-after"))) config->unplugAfterMs = int64_t(unplugAfter * 1000);
  config->remoteControlAtStart = args.isSet(QStringLiteral("remote-on"));
  config->evenPresets = args.isSet(QStringLiteral("even-presets"));
  if (args.isSet(QStringLiteral("seed"))) config->seed = args.value(QStringLiteral("seed")).toULongLong();
  if (args.isSet(QStringLiteral("late"))) {
    // LETTERS:MS, e.g. IJ:90
    const QStringList parts = args.value(QStringLiteral("late")).split(QLatin1Char(':'));
    // The value() calls below return an empty string for a missing part, so "IJ" without a colon
    // is refused here instead of reading past the list.
    bool letters = parts.size() == 2 && !parts[0].isEmpty();
    for (const QChar c : parts.value(0)) letters = letters && c >= u'A' && c <= u'Z';
    bool number = false;
    const double ms = parts.value(1).toDouble(&number);
    // Written as !(ms > 0) so that "nan" is refused too; ms <= 0 would be false for it.
    if (!letters || !number || !(ms > 0)) {
      *error = QStringLiteral("--late wants LETTERS:MS, e.g. IJ:90");
      return false;
    }
    config->faults.lateLetters = parts[0].toLatin1();
    config->faults.lateUs = int64_t(ms * 1000);
  }
  if (args.isSet(QStringLiteral("held"))) {
    const QString letters = args.value(QStringLiteral("held"));
    // The loop does not run for an empty text, so emptiness has to be ruled out first.
    bool valid = !letters.isEmpty();
    for (const QChar c : letters) valid = valid && c >= u'A' && c <= u'Z';
    if (!valid) {
      *error = QStringLiteral("--held wants command letters, e.g. EI");
      return false;
    }
    config->faults.heldLetters = letters.toLatin1();
  }
  // Works on the rack's channels, so it has to follow the parsing of --rack.
  if (!applySimTroubles(config->rack, args.value(QStringLiteral("drain")), args.value(QStringLiteral("tx-off")),
                        args.value(QStringLiteral("clipping")), error))
    return false;
  // Without the option there is nothing to split and no channel is silenced. Empty items are
  // skipped, so "05,,09" gives 5 and 9; toInt() reads base 10, so a leading zero does not mean
  // octal.
  for (const QString& item : args.value(QStringLiteral("silent")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int address = item.toInt(&ok);
    if (!ok || address < 1 || address > 99) {
      *error = QStringLiteral("--silent wants addresses 01 to 99, not \"%1\"").arg(item);
      return false;
    }
    config->silentAddresses.append(address);
  }
  return true;
}

// Goes through the configured channels but prints the server's present state for each, so it is
// called after start(). A channel the server has no state for is left out.
void printRack(const SimRackServer& server, QTextStream& out) {
  for (const SimChannelSetup& setup : server.config().rack) {
    const std::optional<SimChannelState> ch = server.channelState(setup.address);
    if (!ch) continue;
    // Frequencies are held in steps of 25 kHz: 24001 steps print as 600.025 MHz. A user-defined
    // frequency shows no group and channel; six spaces take the place of text such as " 01/02" to
    // keep the band column aligned.
    out << QStringLiteral("  %1  %2  %3  %4 MHz%5  band %6-%7 MHz%8\n")
               .arg(setup.address, 2, 10, QLatin1Char('0'))
               .arg(QLatin1String(ch->family().name))
               .arg(QString::fromLatin1(ch->settings.name))
               .arg(ch->settings.steps * 25 / 1000.0, 0, 'f', 3)
               .arg(ch->settings.userDefined ? QStringLiteral("      ")
                                             : QStringLiteral(" %1/%2")
                                                   .arg(ch->settings.group, 2, 10, QLatin1Char('0'))
                                                   .arg(ch->settings.channel, 2, 10, QLatin1Char('0')))
               .arg(ch->band.startKHz / 1000.0, 0, 'f', 3)
               .arg(ch->band.endKHz / 1000.0, 0, 'f', 3)
               .arg(setup.transmitterPaired ? QString() : QStringLiteral("  (transmitter not paired)"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("rfdesk-sim"));
  QCoreApplication::setApplicationVersion(QStringLiteral(RFDESK_VERSION));

  QCommandLineParser args;
  args.setApplicationDescription(QStringLiteral(
      "Simulated receiver rack on a pseudo-terminal (or a TCP port with --listen). Prints the port on the first "
      "line of its output.\n"
      "SIGUSR1 pulls the adapter out; SIGINT or SIGTERM stops the rack."));
  args.addHelpOption();
  args.addVersionOption();
  // The units and defaults named in these texts are only words: buildConfig() does the conversions
  // and SimRackConfig holds the defaults, so a change there needs one here as well.
  args.addOptions({
      {QStringLiteral("rack"), QStringLiteral("Channels, e.g. 01:synq8,02:synq8,05:synq7@606-670."),
       QStringLiteral("channels")},
      {QStringLiteral("link"), QStringLiteral("Also make a symbolic link here to the port."), QStringLiteral("path")},
      {QStringLiteral("listen"),
       QStringLiteral("Serve raw TCP here instead of a pseudo-terminal, e.g. tcp://127.0.0.1:7000 (port 0: any free "
                      "one). A new connection takes the line over from the previous one."),
       QStringLiteral("tcp://host:port")},
      {QStringLiteral("latency"), QStringLiteral("Reply latency in ms (default 3)."), QStringLiteral("ms")},
      {QStringLiteral("no-byte-timing"), QStringLiteral("Send replies at once instead of at 115200 baud.")},
      {QStringLiteral("pairing-ms"), QStringLiteral("How long a Synq pairing keeps a receiver deaf (default 4000)."),
       QStringLiteral("ms")},
      {QStringLiteral("remote-on"), QStringLiteral("Start with remote control already on.")},
      {QStringLiteral("silent"), QStringLiteral("Channels that answer nothing, e.g. 05,09."),
       QStringLiteral("addresses")},
      {QStringLiteral("drain"), QStringLiteral("Batteries that run flat so many seconds after start, e.g. 05:60,06:120."),
       QStringLiteral("address:seconds,...")},
      {QStringLiteral("tx-off"),
       QStringLiteral("Transmitters switched off so many seconds after start (no time: from the start), e.g. 05:30,09."),
       QStringLiteral("address[:seconds],...")},
      {QStringLiteral("clipping"), QStringLiteral("Channels whose audio clips, e.g. 05,12."), QStringLiteral("addresses")},
      {QStringLiteral("drop"), QStringLiteral("Share of replies lost (0 to 1)."), QStringLiteral("share")},
      {QStringLiteral("garble"), QStringLiteral("Share of replies with one wrong byte."), QStringLiteral("share")},
      {QStringLiteral("stray"), QStringLiteral("Share of replies after line noise."), QStringLiteral("share")},
      {QStringLiteral("unplug-after"), QStringLiteral("Pull the adapter out after this many seconds."),
       QStringLiteral("seconds")},
      {QStringLiteral("late"), QStringLiteral("Answer these command letters this much later, e.g. IJ:90."),
       QStringLiteral("letters:ms")},
      {QStringLiteral("held"),
       QStringLiteral("Hold the replies to these command letters back and hand them over together while the next "
                      "other command waits, e.g. EI."),
       QStringLiteral("letters")},
      {QStringLiteral("seed"), QStringLiteral("Seed of the RF noise and the faults."), QStringLiteral("n")},
      {QStringLiteral("even-presets"),
       QStringLiteral("Space every group's channels evenly, so third-order products land on other channels.")},
      {QStringLiteral("verbose"), QStringLiteral("Log every frame.")},
  });
  // process() ends the program itself for --help, --version and unknown options, so the code below
  // sees only options from this list.
  args.process(app);

  QTextStream err(stderr);
  SimRackConfig config;
  QString error;
  if (!buildConfig(args, &config, &error)) {
    err << "rfdesk-sim: " << error << "\n";
    return 2;
  }
  // Set before the server exists, so the chosen log level already applies while it starts.
  QLoggingCategory::setFilterRules(simLogRules(args.isSet(QStringLiteral("verbose"))));

  SimRackServer server;
  server.setConfig(config);
  if (!server.start()) {
    err << "rfdesk-sim: " << server.errorString() << "\n";
    return 1;
  }
  // Asked for only after start(), since with port 0 the number is not known earlier.
  std::printf("%s\n", qPrintable(server.portPath()));
  // Output to a pipe is buffered in full, so without the flush a program waiting for the port line
  // could wait until the rack ends.
  std::fflush(stdout);
  printRack(server, err);
  err.flush();

  SignalWatcher signalWatcher({SIGUSR1, SIGINT, SIGTERM});
  // SIGUSR1 does not quit directly: unplug() leads to the server's unplugged signal, and the
  // connection below ends the program. The other two signals quit at once.
  QObject::connect(&signalWatcher, &SignalWatcher::signalled, &app, [&](int number) {
    if (number == SIGUSR1)
      server.unplug();
    else
      app.quit();
  });
  QObject::connect(&server, &SimRackServer::unplugged, &app, &QCoreApplication::quit);
  const int code = app.exec();
  // The counts are read after the stop, so they cover the whole run.
  server.stop();
  const SimLine::Stats stats = server.stats();
  err << QStringLiteral("rfdesk-sim: %1 frames, %2 replies (%3 dropped, %4 garbled, %5 after noise, %6 late)\n")
             .arg(stats.frames)
             .arg(stats.replies)
             .arg(stats.dropped)
             .arg(stats.garbled)
             .arg(stats.stray)
             .arg(stats.late);
  return code;
}
