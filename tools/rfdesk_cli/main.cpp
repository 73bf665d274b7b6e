// rfdesk-cli: the receiver core without a window, for installers and scripts.

#include "app_version.h"
#include "cli_stop_signal.h"
#include "orvik_connect/network_line.h"
#include "providers/show_log_hooks.h"
#include "rfdesk_cli.h"
#include "show_log/show_log.h"
#include "utils/vy_console.h"
#include "utils/vy_log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {
// The handler writes to [1] and the event loop reads from [0]; both are -1 until the pipe is made.
int signalPipe[2] = {-1, -1};

// Runs in signal context, so it is limited to lock-free stores and write(), which are allowed
// there; no Qt call, allocation or lock belongs here. The signal number is stored before the flag,
// so code that sees the flag set also finds the number.
void onSignal(int signal) {
  gCliStopSignal.store(signal);
  gCliStopRequested.store(true);
  const char byte = 1;
  // The byte's value carries nothing; its arrival is what wakes the event loop.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Ctrl-C and SIGTERM stop the command through the event loop, so remote control is still switched off.
void watchStopSignals(RfdeskCli& cli) {
  // Without a pipe no handler is installed, and both signals keep the action they had before.
  if (::pipe(signalPipe) != 0) return;
  // Close-on-exec keeps a program started from this process from inheriting the pipe ends.
  for (int fd : signalPipe) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // The notifier is a child of cli and is deleted with it, so the captured reference does not
  // outlive its object.
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &cli);
  QObject::connect(notifier, &QSocketNotifier::activated, &cli, [&cli] {
    char byte;
    // One byte is taken per activation. If two signals arrived close together, the notifier fires
    // again for the byte left over, and interrupt() is called once for each.
    [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
    cli.interrupt();
  });
  // Zeroed flags leave SA_RESTART off, so a blocking system call may return with EINTR when a
  // signal arrives. The handlers go in last, once the pipe and its reader exist.
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

// Text and newline go out in one write to stderr, which leaves stdout to results even when logging
// is verbose.
void writeStderr(const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}
}  // namespace

// Parses and checks the whole command line before the show log is opened or a command runs, so a
// bad option ends the program with kCliError and no side effects on the receivers. The command
// itself is a coroutine that is waited for at the end.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("rfdesk-cli"));
  QCoreApplication::setApplicationVersion(QStringLiteral(RFDESK_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Finds and drives the receivers on the serial lines.\n\n"
      "Every port whose receivers answer is a line of its own, labelled A, B, ... in the order \"ports\" lists\n"
      "them. ADDR is a channel's address, 01 to 64; with several lines it also names the line: B:05.\n\n"
      "Commands:\n"
      "  ports                      the serial ports a scan tries, in order\n"
      "  scan [--json]              find every receiver channel (addresses 01 to 64)\n"
      "  info ADDR [--json]         identity, tuning, name, squelch, equaliser and flags of one channel\n"
      "  levels ADDR [--count N]    N level readings, back to back\n"
      "  remote on|off              switch remote control of all receivers, on every line\n"
      "  monitor ADDR... [--seconds S] [--json]\n"
      "                             watch levels as the Monitor page does; one line per change\n"
      "  set ADDR [--frequency MHZ] [--group G --channel C] [--squelch L] [--mute on|off] [--name TEXT]\n"
      "           [--antenna a|b|diversity] [--encryption on|off] [--eq N] [--json]\n"
      "                             change a channel, then print what it reports\n"
      "  identify ADDR              location check: squelch 5/0 for 5 s, then restored\n"
      "  pair ADDR                  Synq pairing of the channel's transmitter\n"
      "  sweep ADDR [--step 25|50|100|125] [--continuous --seconds S] [--csv FILE [--unit dbm|dbuv]] [--json]\n"
      "                             sweep the channel's band; prints the peaks, highest first; CSV: MHz,level\n"
      "                             of what was measured; exit status 1 when part of the band was not\n"
      "  analyze ADDR --group G [--json]\n"
      "                             free channels of a group: each channel's level against the squelch threshold\n"
      "  upload ADDR --group G [--json]\n"
      "                             analyse, then hand the free channels to the matching receivers on the link;\n"
      "                             says why a free channel went to none and which receivers kept their tuning\n"
      "  rfmon ADDR --seconds S [--csv FILE] [--json]\n"
      "                             RF level ten times a second at the tuned frequency\n"
      "  coordinate [--json]        intermodulation check of the frequencies of every channel on every line;\n"
      "                             exit status 1 when any conflict is found\n"
      "  plan --count N [--range A-B]... [--exclude-tv COUNTRY[:CH,...]] [--avoid SWEEP.csv --above LEVEL]\n"
      "       [--fixed F]... [--seconds S] [--apply] [--json]\n"
      "                             N compatible new frequencies (MHz); --apply tunes the channels found on\n"
      "                             the lines that are not on a --fixed frequency to them; only where the\n"
      "                             --avoid sweep measured; --seconds at most 600; SIGINT or SIGTERM ends the\n"
      "                             search with the best plan so far (exit status 130 or 143)\n"
      "  log [--since TIME] [--address ADDR] [--json]\n"
      "                             the show log: alerts, changes, scans, link errors, program start and exit;\n"
      "                             TIME: 30m, 2h, 1d (ago), 21:14, 2026-12-16 or 2026-12-16T21:14\n"
      "  watch [ADDR...] [--seconds S] [--json]\n"
      "                             poll the channels (all found without ADDR) as the Monitor tab does and print\n"
      "                             each alert as it is raised and cleared, one line or JSON object each; runs\n"
      "                             until Ctrl-C or SIGTERM unless --seconds; exit status 1 when the line is lost\n\n"
      "Exit status: 0 success, 2 no receiver answered, 1 any other error."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOptions({
      {QStringLiteral("port"), QStringLiteral("Also try this serial port, or a network port tcp://HOST:PORT (raw) or "
                                     "rfc2217://HOST:PORT (Telnet), repeatable; given ports are tried first."),
       QStringLiteral("path")},
      {QStringLiteral("json"), QStringLiteral("Print JSON.")},
      {QStringLiteral("count"), QStringLiteral("levels: number of readings (default 1); plan: frequencies wanted."),
       QStringLiteral("n")},
      {QStringLiteral("verbose"), QStringLiteral("Log every frame on stderr.")},
  });
  // Each group adds its own options to the same parser. QCommandLineParser refuses a name that is
  // already registered, so an option shared by several commands must be added in one place only.
  addCliChannelOptions(parser);
  addCliSpectrumOptions(parser);
  addCliCoordinationOptions(parser);
  addCliLogOptions(parser);
  parser.addPositionalArgument(QStringLiteral("command"),
                               QStringLiteral("ports, scan, info, levels, remote, monitor, set, identify, pair, sweep, analyze, upload, "
                                              "rfmon, coordinate, plan, log or watch"));
  // parse() is used rather than process(), which would exit by itself on an error. The message
  // gets the program's prefix and the exit code stays ours, but help and version then have to be
  // handled by hand below.
  if (!parser.parse(app.arguments())) {
    writeStderr(QStringLiteral("rfdesk-cli: ") + parser.errorText());
    return kCliError;
  }
  if (parser.isSet(QStringLiteral("help"))) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return kCliSuccess;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    std::printf("rfdesk-cli %s\n", RFDESK_VERSION);
    return kCliSuccess;
  }

  // stdout carries only the command's result.
  const bool verbose = parser.isSet(QStringLiteral("verbose"));
  // Both sinks are set before any receiver code runs, also without --verbose: the lines are then
  // swallowed instead of going wherever they would by default.
  VyConsole::setSink([verbose](const QString& line) {
    if (verbose) writeStderr(line);
  });
  VyLog::setLineSink([verbose](VyLogLevel, const QString& line) {
    if (verbose) writeStderr(line);
  });

  CliRequest request;
  const QStringList positional = parser.positionalArguments();
  // value(0) yields an empty string when no command was given, and mid(1) an empty list, so
  // neither needs a length check here.
  request.command = positional.value(0);
  request.arguments = positional.mid(1);
  request.json = parser.isSet(QStringLiteral("json"));
  // values() keeps the order of the command line, and so does request.ports.
  for (const QString& port : parser.values(QStringLiteral("port"))) {
    if (port.isEmpty()) {
      writeStderr(QStringLiteral("rfdesk-cli: --port wants a path"));
      return kCliError;
    }
    QString malformed;
    // Only names recognised as network ports are checked for form. Anything else is passed on as a
    // path, without a look at whether it exists.
    if (NetworkAddress::isNetworkName(port) && !NetworkAddress::parse(port, &malformed)) {
      writeStderr(QStringLiteral("rfdesk-cli: --port ") + malformed);
      return kCliError;
    }
    request.ports << port;
  }
  if (parser.isSet(QStringLiteral("count"))) {
    bool ok = false;
    // toInt clears ok for text, fractions and numbers too large for an int, so "2.5" is refused
    // rather than cut to 2.
    request.count = parser.value(QStringLiteral("count")).toInt(&ok);
    if (!ok || request.count < 1) {
      writeStderr(QStringLiteral("rfdesk-cli: --count wants a whole number of 1 or more"));
      return kCliError;
    }
  }

  {
    QString error;
    // The chain stops at the first reader that fails, so error holds the reason of that one alone.
    if (!readCliChannelOptions(parser, &request.channel, &error) ||
        !readCliSpectrumOptions(parser, &request.spectrum, &error) ||
        !readCliCoordinationOptions(parser, &request.coordination, &error) ||
        !readCliLogOptions(parser, &request.log, &error)) {
      writeStderr(QStringLiteral("rfdesk-cli: ") + error);
      return kCliError;
    }
  }
  // --seconds is a shared option whose value was read into the channel options above, so this copy
  // has to come after them. Without the option watchSeconds is left as it was, and the watch has
  // no deadline.
  if (request.command == QLatin1String("watch") && parser.isSet(QStringLiteral("seconds")))
    request.watchSeconds = request.channel.seconds;

  // What this run changes goes into the show log as the console's changes do; reading it writes nothing.
  if (request.command != QLatin1String("log") && request.command != QLatin1String("ports")) {
    ShowLog& showLog = ShowLog::instance();
    // Both signals are connected before start(), so a problem reported while the log is being
    // opened still reaches stderr.
    QObject::connect(&showLog, &ShowLog::unavailable, &showLog, [](const QString& reason) {
      writeStderr(QStringLiteral("rfdesk-cli: ") + ShowLog::unavailableText(reason));
    });
    QObject::connect(&showLog, &ShowLog::movedAside, &showLog, [](const QString& movedTo) {
      writeStderr(QStringLiteral("rfdesk-cli: ") + ShowLog::movedAsideText(movedTo));
    });
    ShowLogOptions options;
    options.source = QStringLiteral("rfdesk-cli");
    showLog.start(options);
    recordLinkErrorsInShowLog();
  }

  // Declared after app and therefore destroyed before it, together with the notifier it owns.
  RfdeskCli cli;
  // Installed before the command starts, so a stop during its first scan already goes through
  // interrupt().
  watchStopSignals(cli);
  // waitFor() runs an event loop until the coroutine has finished, which is why app.exec() is not
  // called. Serial traffic, timers and the stop notifier are all served from that loop, so code
  // that blocks it also delays interrupt().
  const int code = QCoro::waitFor(cli.run(request));
  // Reached for every command that ran, including log and ports, for which the log was not started
  // above.
  ShowLog::instance().stop();
  // Pushes out what stdio still buffers before the exit code is returned.
  std::fflush(stdout);
  return code;
}
