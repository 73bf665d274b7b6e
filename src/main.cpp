#include "app_version.h"
#include "l10n/app_localizations.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "platform/platform_host.h"
#include "platform/slumbrix_platform.h"
#include "providers/app_shutdown.h"
#include "sim_rack_server.h"
#include "utils/app_session.h"
#include "views/home.h"
#include "views/my_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Rfdesk"));
  QApplication::setOrganizationName(QStringLiteral("ORVIK"));
  QApplication::setApplicationVersion(QStringLiteral(RFDESK_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Console for a rack of wireless-microphone receivers."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                            QStringLiteral("Save a screenshot of the window to <file> and quit."),
                                            QStringLiteral("file"));
  const QCommandLineOption delayOption(QStringLiteral("screenshot-delay"),
                                       QStringLiteral("Seconds to wait before the screenshot (default 4)."),
                                       QStringLiteral("seconds"), QStringLiteral("4"));
  const QCommandLineOption portOption(QStringLiteral("port"),
                                      QStringLiteral("Also try the serial port at <path> (repeatable); tried first."),
                                      QStringLiteral("path"));
  const QCommandLineOption simulateOption(QStringLiteral("simulate"),
                                          QStringLiteral("Run against a simulated receiver rack instead of hardware."));
  const QCommandLineOption rackOption(QStringLiteral("sim-rack"),
                                      QStringLiteral("Channels of the simulated rack, e.g. 01:synq8,05:synq7."),
                                      QStringLiteral("list"));
  parser.addOption(portOption);
  parser.addOption(simulateOption);
  parser.addOption(rackOption);
  parser.addOption(screenshotOption);
  parser.addOption(delayOption);
  parser.process(app);

  // Owns the program-wide state; it ends before the application object, so the port closes while Qt is up.
  AppSession session;
  // Every way out releases the receivers from remote control first; SIGINT/SIGTERM/SIGHUP included.
  AppShutdown shutdown;
  QObject::connect(&shutdown, &AppShutdown::finished, &app, [](int code) { QCoreApplication::exit(code); });

  QStringList extraPorts = parser.values(portOption);
  // The simulated rack serves a pseudo-terminal from its own thread; it is the last port listed, so tried first.
  SimRackServer simulatedRack;
  if (parser.isSet(simulateOption)) {
    SimRackConfig config;
    if (parser.isSet(rackOption)) {
      QString error;
      const auto rack = parseSimRack(parser.value(rackOption), &error);
      if (!rack) {
        std::fprintf(stderr, "rfdesk: --sim-rack: %s\n", qPrintable(error));
        return 1;
      }
      config.rack = *rack;
    }
    simulatedRack.setConfig(config);
    if (!simulatedRack.start()) {
      std::fprintf(stderr, "rfdesk: the simulated rack could not start: %s\n", qPrintable(simulatedRack.errorString()));
      return 1;
    }
    std::fprintf(stderr, "rfdesk: simulated rack on %s\n", qPrintable(simulatedRack.portPath()));
    extraPorts.append(simulatedRack.portPath());
  }
  OrvikConnectSerial::setExtraPorts(extraPorts);

  MyApp::registerFonts();
  MyApp::applyTheme(app);
  MyApp::installToolkitTranslations(app);

  // Owns the power-event plug-in; declared before the window so it outlives every listener the screens set.
  const auto platformHost = SlumbrixPlatform::loadPlugin();

  Home home;
  home.setWindowTitle(AppLocalizations::current().appTitle());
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
  return QApplication::exec();
}
