#include "app_version.h"
#include "l10n/app_localizations.h"
#include "models/rack_manager.h"
#include "models/rack_sample.h"
#include "orvik_connect/network_line.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "platform/platform_host.h"
#include "platform/slumbrix_platform.h"
#include "providers/app_shutdown.h"
#include "providers/show_log_hooks.h"
#include "show_log/show_log.h"
#include "sim_rack_server.h"
#include "utils/app_session.h"
#include "utils/channel_id.h"
#include "views/home.h"
#include "views/my_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace {
constexpr int kMaxSimLines = 16;

struct CommandLine {
  QCommandLineParser parser;
  const QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                      QStringLiteral("Save a screenshot of the window to <file> and quit."),
                                      QStringLiteral("file")};
  const QCommandLineOption delay{QStringLiteral("screenshot-delay"),
                                 QStringLiteral("Seconds to wait before the screenshot (default 4)."),
                                 QStringLiteral("seconds"), QStringLiteral("4")};
  const QCommandLineOption port{QStringLiteral("port"),
                                QStringLiteral("Also try the serial port at <path>, or a network port tcp://HOST:PORT "
                                               "or rfc2217://HOST:PORT (repeatable); tried first."),
                                QStringLiteral("path")};
  const QCommandLineOption simulate{QStringLiteral("simulate"),
                                    QStringLiteral("Run against a simulated receiver rack instead of hardware.")};
  const QCommandLineOption rack{QStringLiteral("sim-rack"),
                                QStringLiteral("Channels of the simulated rack, e.g. 01:synq8,05:synq7; repeatable, "
                                               "one for each line in turn (the last serves the lines after it)."),
                                QStringLiteral("list")};
  const QCommandLineOption lines{QStringLiteral("sim-lines"),
                                 QStringLiteral("Simulated racks, each on a line of its own: 1 to 16 (default 1)."),
                                 QStringLiteral("count"), QStringLiteral("1")};
  const QCommandLineOption drain{QStringLiteral("sim-drain"),
                                 QStringLiteral("Simulated batteries that run flat after so many seconds, e.g. 05:60."),
                                 QStringLiteral("list")};
  const QCommandLineOption txOff{
      QStringLiteral("sim-tx-off"),
      QStringLiteral("Simulated transmitters switched off after so many seconds (none: at once), e.g. 05:30,09."),
      QStringLiteral("list")};
  const QCommandLineOption clipping{QStringLiteral("sim-clipping"),
                                    QStringLiteral("Simulated channels whose audio clips, e.g. 05,12."),
                                    QStringLiteral("list")};

  CommandLine() {
    parser.setApplicationDescription(QStringLiteral("Console for a rack of wireless-microphone receivers."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({port, simulate, rack, lines, drain, txOff, clipping, screenshot, delay});
  }
};

void setApplicationIdentity() {
  QCoreApplication::setApplicationName(QStringLiteral("Rfdesk"));
  QCoreApplication::setOrganizationName(QStringLiteral("ORVIK"));
  QCoreApplication::setApplicationVersion(QStringLiteral(RFDESK_VERSION));
}

// --help and --version need no window: answer them before the GUI platform starts, so they work without a display.
void answerHelpOrVersion(int& argc, char* argv[]) {
  const QStringList noDisplay = {QStringLiteral("-h"),         QStringLiteral("-?"), QStringLiteral("--help"),
                                 QStringLiteral("--help-all"), QStringLiteral("-v"), QStringLiteral("--version")};
  QStringList args;
  bool asked = false;
  for (int i = 0; i < argc; ++i) {
    args << QString::fromLocal8Bit(argv[i]);
    if (i > 0 && noDisplay.contains(args.last())) asked = true;
  }
  if (!asked) return;
  // A core application (no GUI platform) gives the help text the program's own name.
  QCoreApplication core(argc, argv);
  setApplicationIdentity();
  // parse(), not process(): Qt's own options (-platform ...) are unknown here and must not stop the answer.
  CommandLine commandLine;
  commandLine.parser.parse(args);
  if (commandLine.parser.isSet(QStringLiteral("version"))) commandLine.parser.showVersion();
  commandLine.parser.showHelp();
}
QString familyName(SimModel model) {
  switch (model) {
    case SimModel::synq5: return QStringLiteral("synq5");
    case SimModel::synq6: return QStringLiteral("synq6");
    case SimModel::synq7: return QStringLiteral("synq7");
    case SimModel::synq8: return QStringLiteral("synq8");
  }
  return {};
}

// A first look at the simulated racks shows their receivers in slots at once, not an empty page: a rack of the
// document for each line. Nothing to save yet.
void startWithSampleDocument(const QList<SimRackConfig>& lines) {
  QList<SampleChannel> channels;
  for (int line = 0; line < lines.size(); ++line)
    for (const SimChannelSetup& channel : lines[line].rack)
      channels.append({channel.address, familyName(channel.model), line});
  rackManager().replaceWithUnsaved(sampleRackDocument(channels));
}
}  // namespace

int main(int argc, char* argv[]) {
  setApplicationIdentity();
  answerHelpOrVersion(argc, argv);

  QApplication app(argc, argv);
  setApplicationIdentity();

  CommandLine commandLine;
  QCommandLineParser& parser = commandLine.parser;
  const QCommandLineOption& portOption = commandLine.port;
  const QCommandLineOption& simulateOption = commandLine.simulate;
  const QCommandLineOption& rackOption = commandLine.rack;
  const QCommandLineOption& screenshotOption = commandLine.screenshot;
  const QCommandLineOption& delayOption = commandLine.delay;
  parser.process(app);

  // Owns the program-wide state; it ends before the application object, so the port closes while Qt is up.
  AppSession session;
  // Every way out releases the receivers from remote control first; SIGINT/SIGTERM/SIGHUP included.
  AppShutdown shutdown;
  QObject::connect(&shutdown, &AppShutdown::finished, &app, [](int code) { QCoreApplication::exit(code); });

  // The show's log: written on its own thread; a log that cannot be written is said once and costs nothing else.
  ShowLog& showLog = ShowLog::instance();
  QObject::connect(&showLog, &ShowLog::unavailable, &showLog, [](const QString& reason) {
    std::fprintf(stderr, "rfdesk: %s\n", qPrintable(ShowLog::unavailableText(reason)));
  });
  QObject::connect(&showLog, &ShowLog::movedAside, &showLog, [](const QString& movedTo) {
    std::fprintf(stderr, "rfdesk: %s\n", qPrintable(ShowLog::movedAsideText(movedTo)));
  });
  showLog.start();
  recordLinkErrorsInShowLog();
  recordAlertsInShowLog();

  QStringList extraPorts = parser.values(portOption);
  for (const QString& extra : extraPorts) {
    QString malformed;
    if (NetworkAddress::isNetworkName(extra) && !NetworkAddress::parse(extra, &malformed)) {
      std::fprintf(stderr, "rfdesk: --port %s\n", qPrintable(malformed));
      return 1;
    }
  }
  // Each simulated rack serves a pseudo-terminal from its own thread. Their ports are listed last, so they are tried
  // first and take the first labels: rack k is line k.
  std::vector<std::unique_ptr<SimRackServer>> simulatedRacks;
  if (parser.isSet(simulateOption)) {
    bool countOk = false;
    const int lineCount = parser.value(commandLine.lines).toInt(&countOk);
    if (!countOk || lineCount < 1 || lineCount > kMaxSimLines) {
      std::fprintf(stderr, "rfdesk: --sim-lines wants 1 to %d\n", kMaxSimLines);
      return 1;
    }
    QList<QList<SimChannelSetup>> racks;
    for (const QString& text : parser.values(rackOption)) {
      QString error;
      const auto rack = parseSimRack(text, &error);
      if (!rack) {
        std::fprintf(stderr, "rfdesk: --sim-rack: %s\n", qPrintable(error));
        return 1;
      }
      racks << *rack;
    }
    if (racks.isEmpty()) racks << defaultSimRack();
    QStringList portPaths;
    QList<SimRackConfig> configs;
    for (int k = 0; k < lineCount; ++k) {
      SimRackConfig config;
      config.rack = racks.value(k, racks.last());
      config.seed += uint64_t(k);
      offsetSimPresets(config.rack, k);
      // The troubles are the first rack's.
      if (k == 0) {
        QString troubles;
        if (!applySimTroubles(config.rack, parser.value(commandLine.drain), parser.value(commandLine.txOff),
                              parser.value(commandLine.clipping), &troubles)) {
          // The simulator's own option names, as this program spells them.
          troubles.replace(QStringLiteral("--"), QStringLiteral("--sim-"));
          std::fprintf(stderr, "rfdesk: %s\n", qPrintable(troubles));
          return 1;
        }
      }
      configs << config;
      auto server = std::make_unique<SimRackServer>();
      server->setConfig(config);
      if (!server->start()) {
        std::fprintf(stderr, "rfdesk: the simulated rack could not start: %s\n", qPrintable(server->errorString()));
        return 1;
      }
      const QString line = lineCount > 1 ? QStringLiteral(" (line %1)").arg(ChannelId::lineLabel(k)) : QString();
      std::fprintf(stderr, "rfdesk: simulated rack on %s%s\n", qPrintable(server->portPath()), qPrintable(line));
      portPaths.prepend(server->portPath());
      simulatedRacks.push_back(std::move(server));
    }
    extraPorts << portPaths;
    // Every simulated rack is a line; ports beyond them are not kept.
    if (lineCount > 1) OrvikWirelessSystem::instance().setMaxLines(lineCount);
    startWithSampleDocument(configs);
  } else {
    // Every port where receivers answer is a line of its own: racks on several adapters or serial servers.
    OrvikWirelessSystem::instance().setMaxLines(std::numeric_limits<int>::max());
  }
  OrvikConnectSerial::loadSavedPorts();
  OrvikConnectSerial::setExtraPorts(extraPorts);

  MyApp::registerFonts();
  MyApp::applyTheme(app);
  MyApp::installToolkitTranslations(app);

  // Owns the power-event plug-in; declared before the window so it outlives every listener the screens set.
  const auto platformHost = SlumbrixPlatform::loadPlugin();

  Home home;
  home.setWindowTitle(AppLocalizations::current().appTitle() + QStringLiteral("[*]"));
  showLog.recordProgram(QStringLiteral("start"), QStringLiteral("Rfdesk %1 started%2")
                                                   .arg(QStringLiteral(RFDESK_VERSION))
                                                   .arg(parser.isSet(simulateOption)
                                                            ? QStringLiteral(" with the simulated rack")
                                                            : QString()));
  MyApp::placeWindow(home);
  MyApp::routeExitPaths(home, shutdown);
  home.show();

  if (parser.isSet(screenshotOption)) {
    const QString file = QDir::current().absoluteFilePath(parser.value(screenshotOption));
    const int delayMs = int(parser.value(delayOption).toDouble() * 1000);
    QTimer::singleShot(delayMs, &home, [&home, file] {
      // Grab the whole screen where there is one (Xvfb), so the real window frame shows; else the widget.
      QPixmap shot;
      if (QScreen* screen = home.screen(); screen && QGuiApplication::platformName() == u"xcb")
        shot = screen->grabWindow(0);
      if (shot.isNull()) shot = home.grab();
      const bool saved = shot.save(file, "PNG");
      std::printf("%s\n", saved ? qPrintable(file) : "screenshot could not be saved");
      QApplication::exit(saved ? 0 : 1);
    });
  }
  const int code = QApplication::exec();
  showLog.recordProgram(QStringLiteral("exit"), QStringLiteral("Rfdesk exited"));
  return code;
}
