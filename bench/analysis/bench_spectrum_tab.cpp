// A full-band 25 kHz sweep started with the Run button of the program's Spectrum tab (the whole main window, on
// the platform plug-in it is run with: xcb under Xvfb is what an operator's screen costs), and the same sweep from
// `rfdesk-cli sweep` in the same run. Each side talks to a simulated rack of its own in a separate `rfdesk-sim`
// process with 115200-baud byte timing and no reply latency, so the rack's work is not on our threads.
//
// Both are timed the same way, from the sweep's first measured point to its last (the band's top edge): the tab's
// from the spectrum holder's notifications, the CLI's from its progress lines ("sweep 470.000 0 %" ... "100 %")
// as they arrive on its stderr. Passes alternate, tab then CLI, and the medians are compared: the tab should reach
// at least 95 % of the CLI's steps per second.
//
//   xvfb-run -a bench_spectrum_tab [RACK] [PASSES]     e.g. xvfb-run -a bench_spectrum_tab 01:synq8 3

#include "bench_helper.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "sweep_measure.h"
#include "utils/vy_console.h"
#include "utils/vy_log.h"
#include "views/analysis/freq_spectrum_chart.h"
#include "views/analysis/freq_spectrum_home.h"
#include "views/analysis/frequency_analysis_page.h"
#include "views/analysis/spectrum_plot.h"
#include "views/home.h"
#include "views/my_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QMap>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// Where the UI thread's time goes: the time in each event delivered from the event loop, by event type (and, for
// timers and queued calls, the receiver's class), counted only while `recording`.
class TimingApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool recording = false;
  struct Cost {
    int count = 0;
    double ms = 0;
  };
  QMap<QString, Cost> costs;
  QMap<QString, int> paints;  // every widget painted, at any depth
  bool notify(QObject* receiver, QEvent* event) override {
    if (recording && event->type() == QEvent::Paint)
      ++paints[QString::fromLatin1(receiver->metaObject()->className()) + u' ' + receiver->objectName()];
    if (!recording || _depth > 0) return QApplication::notify(receiver, event);
    // Named before it is delivered: some events (a deferred delete) end their receiver.
    QString key = QString::number(int(event->type()));
    if (event->type() == QEvent::Timer || event->type() == QEvent::MetaCall || event->type() == QEvent::UpdateRequest)
      key += QStringLiteral(" ") + QString::fromLatin1(receiver->metaObject()->className()) + u' ' +
             receiver->objectName();
    ++_depth;
    QElapsedTimer clock;
    clock.start();
    const bool result = QApplication::notify(receiver, event);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    --_depth;
    Cost& c = costs[key];
    ++c.count;
    c.ms += ms;
    return result;
  }

 private:
  int _depth = 0;
};

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Runs the event loop until `condition` holds. Not QTest::qWait: it sleeps between its event passes, and the sweep
// would wait for those sleeps.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
  QEventLoop loop;
  QTimer poll;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (condition() || clock.elapsed() > timeoutMs) loop.quit();
  });
  poll.start(20);
  if (!condition()) loop.exec();
  return condition();
}

// An `rfdesk-sim` rack of its own for each side.
bool startSim(bench::SimProcess& rack, const QString& channels) {
  return rack.start(QStringLiteral(RFDESK_SIM_PATH),
                    {QStringLiteral("--rack"), channels, QStringLiteral("--latency"), QStringLiteral("0"),
                     QStringLiteral("--seed"), QStringLiteral("7")});
}

struct Figure {
  double stepsPerSecond = 0;
  int steps = 0;
  double seconds = 0;
};

// Points of a 25 kHz pass from lo to hi, both edges measured.
int passPoints(int loKHz, int hiKHz) { return (hiKHz - loKHz) / SpectrumGrid::kGridKHz + 1; }

// One pass from the Spectrum tab of `home`; none when it did not run through.
std::optional<Figure> tabPass(Home& home, int pass) {
  auto* page = home.findChild<FrequencyAnalysisPage*>();
  FreqSpectrumHome* tab = page->spectrumHome();
  FreqSpectrumNotifier& spectrum = OrvikProviders::instance().getSpectrumProvider(1).read();
  auto* run = tab->findChild<QPushButton*>(QStringLiteral("runButton"));
  auto* clear = tab->findChild<QPushButton*>(QStringLiteral("clearButton"));
  if (clear->isVisible()) clear->click();
  waitUntil([] { return false; }, 300);

  const int lo = SpectrumGrid::toKHz(spectrum.startFrequency), hi = SpectrumGrid::toKHz(spectrum.endFrequency);
  QElapsedTimer clock;
  std::optional<qint64> firstNs, lastNs;
  const QMetaObject::Connection watch = QObject::connect(&spectrum, &FreqSpectrumNotifier::changed, [&] {
    if (spectrum.chartState != SpectrumChartState::running || spectrum.selectedFrequency <= 0) return;
    const int kHz = SpectrumGrid::toKHz(spectrum.selectedFrequency);
    if (!firstNs && kHz == lo) firstNs = clock.nsecsElapsed();
    if (firstNs && !lastNs && kHz == hi) lastNs = clock.nsecsElapsed();
  });
  PaintCounter paints;
  tab->chart()->plot()->installEventFilter(&paints);
  const double cpuBefore = SweepMeasure::threadCpuMs();
  auto* app = static_cast<TimingApplication*>(QCoreApplication::instance());
  app->costs.clear();
  app->recording = qEnvironmentVariableIsSet("RFDESK_BENCH_EVENTS");
  clock.start();
  run->click();
  const bool ended = waitUntil([&] { return spectrum.chartState == SpectrumChartState::finish; }, 600000);
  app->recording = false;
  if (!app->costs.isEmpty()) {
    QList<std::pair<double, QString>> rows;
    for (auto it = app->costs.cbegin(); it != app->costs.cend(); ++it)
      rows.append({it->ms, QStringLiteral("%1 x %2: %3 ms (%4 ms each)")
                               .arg(it->count)
                               .arg(it.key())
                               .arg(it->ms, 0, 'f', 1)
                               .arg(it->ms / it->count, 0, 'f', 3)});
    std::sort(rows.rbegin(), rows.rend());
    for (int i = 0; i < std::min<qsizetype>(15, rows.size()); ++i) std::printf("  %s\n", qPrintable(rows[i].second));
    QList<std::pair<int, QString>> painted;
    for (auto it = app->paints.cbegin(); it != app->paints.cend(); ++it) painted.append({*it, it.key()});
    std::sort(painted.rbegin(), painted.rend());
    for (int i = 0; i < std::min<qsizetype>(25, painted.size()); ++i)
      std::printf("  painted %d x %s\n", painted[i].first, qPrintable(painted[i].second));
    app->paints.clear();
  }
  const double cpuMs = SweepMeasure::threadCpuMs() - cpuBefore;
  const double wholeSeconds = double(clock.nsecsElapsed()) / 1e9;
  QObject::disconnect(watch);
  tab->chart()->plot()->removeEventFilter(&paints);
  if (!ended || !firstNs || !lastNs) {
    std::fprintf(stderr, "tab pass %d: the sweep did not run through\n", pass);
    return std::nullopt;
  }
  if (const int missing = SpectrumGrid::missingSteps(spectrum.spotList, SpectrumGrid::kGridKHz); missing > 0) {
    std::fprintf(stderr, "tab pass %d: %d steps not measured\n", pass, missing);
    return std::nullopt;
  }
  Figure f;
  f.steps = passPoints(lo, hi) - 1;
  f.seconds = double(*lastNs - *firstNs) / 1e9;
  f.stepsPerSecond = f.steps / f.seconds;
  std::printf("tab pass %d: %.3f-%.3f MHz, %d steps in %.2f s: %.1f steps/s (line limit %.1f); whole run %.2f s; "
              "UI thread CPU %.1f %% of one core; chart painted %d times (%.1f/s)\n",
              pass, spectrum.startFrequency, spectrum.endFrequency, f.steps, f.seconds, f.stepsPerSecond,
              SweepMeasure::passLineLimit(f.steps, lo, hi), wholeSeconds, 100.0 * cpuMs / (wholeSeconds * 1000),
              paints.paints, paints.paints / wholeSeconds);
  std::fflush(stdout);
  return f;
}

// One `rfdesk-cli sweep 1` against a rack of its own, timed by its progress lines.
std::optional<Figure> cliPass(const QString& rackLine, int pass) {
  bench::SimProcess rack;
  if (!startSim(rack, rackLine)) {
    std::fprintf(stderr, "cli pass %d: rfdesk-sim did not start\n", pass);
    return std::nullopt;
  }
  QProcess cli;
  QElapsedTimer clock;
  std::optional<qint64> firstNs, lastNs;
  std::optional<double> firstMHz, lastMHz;
  QByteArray pending;
  static const QRegularExpression progress(QStringLiteral("^sweep (\\d+\\.\\d+) (\\d+) %$"));
  QObject::connect(&cli, &QProcess::readyReadStandardError, [&] {
    const qint64 now = clock.nsecsElapsed();  // as the line arrives
    pending += cli.readAllStandardError();
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
      const QRegularExpressionMatch m = progress.match(QString::fromUtf8(pending.left(end)).trimmed());
      if (!m.hasMatch()) continue;
      const int percent = m.captured(2).toInt();
      if (percent == 0 && !firstNs) firstNs = now, firstMHz = m.captured(1).toDouble();
      if (percent == 100 && !lastNs) lastNs = now, lastMHz = m.captured(1).toDouble();
    }
  });
  clock.start();
  cli.start(QStringLiteral(RFDESK_CLI_PATH), {QStringLiteral("--port"), rack.port, QStringLiteral("sweep"),
                                              QStringLiteral("1"), QStringLiteral("--step"), QStringLiteral("25")});
  const bool ended = waitUntil([&] { return cli.state() == QProcess::NotRunning; }, 600000);
  const double wholeSeconds = double(clock.nsecsElapsed()) / 1e9;
  if (!ended || cli.exitCode() != 0 || !firstNs || !lastNs) {
    std::fprintf(stderr, "cli pass %d: the sweep did not run through (exit %d): %s\n", pass, cli.exitCode(),
                 cli.readAllStandardOutput().constData());
    if (cli.state() != QProcess::NotRunning) cli.kill(), cli.waitForFinished();
    return std::nullopt;
  }
  const int lo = SpectrumGrid::toKHz(*firstMHz), hi = SpectrumGrid::toKHz(*lastMHz);
  Figure f;
  f.steps = passPoints(lo, hi) - 1;
  f.seconds = double(*lastNs - *firstNs) / 1e9;
  f.stepsPerSecond = f.steps / f.seconds;
  std::printf("cli pass %d: %.3f-%.3f MHz, %d steps in %.2f s: %.1f steps/s (line limit %.1f); whole command %.2f s\n",
              pass, *firstMHz, *lastMHz, f.steps, f.seconds, f.stepsPerSecond,
              SweepMeasure::passLineLimit(f.steps, lo, hi), wholeSeconds);
  std::fflush(stdout);
  return f;
}

double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  const qsizetype n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int run(const QString& rackLine, int passes) {
  std::printf("platform %s; rack %s in separate rfdesk-sim processes, 115200 baud, no reply latency\n",
              qPrintable(QGuiApplication::platformName()), qPrintable(rackLine));
  bench::SimProcess rack;
  if (!startSim(rack, rackLine)) {
    std::fprintf(stderr, "rfdesk-sim did not start\n");
    return 1;
  }
  const QString port = rack.port;
  OrvikConnectSerial::setPortLister([port] { return QStringList{port}; });

  QList<double> tabRates, cliRates;
  int rc = 0;
  {
    Home home;
    home.resize(1400, 830);
    home.show();
    if (!QTest::qWaitForWindowExposed(&home)) std::fprintf(stderr, "the window was not exposed\n");
    // The program scans the link at start; then the operator goes to the Spectrum tab and picks the receiver.
    if (!waitUntil([] { return OrvikProviders::instance().getChannelProvider(1) &&
                               !OrvikWirelessSystem::instance().isScanning(); }, 30000)) {
      std::fprintf(stderr, "no receiver at 01\n");
      return 1;
    }
    home.tabWidget()->setCurrentIndex(1);
    gSelectedAddressProvider().set(ChannelId::onFirstLine(1));
    FreqSpectrumNotifier& spectrum = OrvikProviders::instance().getSpectrumProvider(1).read();
    SpectrumPlot* plot = home.findChild<FrequencyAnalysisPage*>()->spectrumHome()->chart()->plot();
    if (!waitUntil([&] { return plot->view().to > 400 && !spectrum.spotList.isEmpty(); }, 5000)) {
      std::fprintf(stderr, "the band was never read\n");
      return 1;
    }
    // A pass that missed a step (a reply later than its time-out on a busy machine) is left out of the medians: its
    // time holds the time-out.
    for (int pass = 1; pass <= passes; ++pass) {
      const std::optional<Figure> tab = tabPass(home, pass);
      const std::optional<Figure> cli = cliPass(rackLine, pass);
      if (!tab || !cli) rc = 1;
      if (tab) tabRates << tab->stepsPerSecond;
      if (cli) cliRates << cli->stepsPerSecond;
    }
    OrvikProviders::instance().clearAllChannels();
    OrvikWirelessSystem::instance().dispose();
    waitUntil([] { return false; }, 300);
  }
  if (!tabRates.isEmpty() && !cliRates.isEmpty()) {
    const double tab = median(tabRates), cli = median(cliRates);
    std::printf("median of %d tab and %d cli passes: tab %.1f steps/s (%.3f ms a step), cli %.1f steps/s (%.3f ms a "
                "step): tab %.1f %% of cli\n",
                int(tabRates.size()), int(cliRates.size()), tab, 1000 / tab, cli, 1000 / cli, 100.0 * tab / cli);
  }
  return rc;
}
}  // namespace

int main(int argc, char* argv[]) {
  TimingApplication app(argc, argv);
  const QString rackLine = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("01:synq8");
  const int passes = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
  VyLog::setLineSink([](VyLogLevel, const QString&) {});
  VyConsole::setSink([](const QString&) {});
  MyApp::registerFonts();
  MyApp::applyTheme(app);
  return run(rackLine, passes);
}
