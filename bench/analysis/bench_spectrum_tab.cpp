// A full-band 25 kHz sweep started with the Spectrum tab's Run button while the Frequency Analysis page is on
// screen, against the simulated rack at 115200-baud byte timing with no reply latency: steps per second next to the
// line's limit (the same figure bench_sweep gives without the screen), the UI thread's CPU share during the sweep,
// and how often the chart was painted (repaints coalesce: far fewer than the points).
//
//   bench_spectrum_tab [RACK] [PASSES]      e.g. bench_spectrum_tab 01:synq8 2   (needs a display or
//                                           QT_QPA_PLATFORM=offscreen)

#include "my_uikits/vy_line_chart.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "sim_rack_server.h"
#include "sweep_measure.h"
#include "utils/vy_console.h"
#include "utils/vy_log.h"
#include "views/analysis/freq_spectrum_chart.h"
#include "views/analysis/freq_spectrum_home.h"
#include "views/analysis/frequency_analysis_page.h"
#include "views/analysis/spectrum_plot.h"
#include "views/my_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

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

int run(const QString& rackLine, int passes) {
  SimRackServer rack;
  SimRackConfig config;
  config.rack = *parseSimRack(rackLine);
  config.timing.byteTiming = true;
  config.timing.latencyUs = 0;
  rack.setConfig(config);
  if (!rack.start()) {
    std::fprintf(stderr, "simulated rack: %s\n", qPrintable(rack.errorString()));
    return 1;
  }
  const QString port = rack.portPath();
  OrvikConnectSerial::setPortLister([port] { return QStringList{port}; });
  QCoro::waitFor(OrvikWirelessSystem::instance().startScanAddresses({1}));
  if (!OrvikProviders::instance().getChannelProvider(1)) {
    std::fprintf(stderr, "no receiver at 01\n");
    return 1;
  }

  int rc = 0;
  {
    FrequencyAnalysisPage page;
    page.resize(1400, 830);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page)) std::fprintf(stderr, "the page was not exposed\n");
    gSelectedAddressProvider().set(1);
    FreqSpectrumNotifier& spectrum = OrvikProviders::instance().getSpectrumProvider(1).read();
    SpectrumPlot* chart = page.spectrumHome()->chart()->plot();
    if (!waitUntil([&] { return chart->view().to > 400 && !spectrum.spotList.isEmpty(); }, 5000)) {
      std::fprintf(stderr, "the band was never read\n");
      return 1;
    }
    PaintCounter paints;
    chart->installEventFilter(&paints);
    auto* runButton = page.spectrumHome()->findChild<QPushButton*>(QStringLiteral("runButton"));
    auto* clearButton = page.spectrumHome()->findChild<QPushButton*>(QStringLiteral("clearButton"));

    for (int pass = 0; pass < passes; ++pass) {
      if (clearButton->isVisible()) clearButton->click();
      waitUntil([] { return false; }, 200);
      const int framesBefore = rack.stats().frames;
      const int paintsBefore = paints.paints;
      const double cpuBefore = SweepMeasure::threadCpuMs();
      QElapsedTimer clock;
      clock.start();
      runButton->click();
      if (!waitUntil([&] { return spectrum.chartState == SpectrumChartState::finish; }, 600000)) {
        std::fprintf(stderr, "the sweep did not end\n");
        rc = 1;
        break;
      }
      const double seconds = double(clock.nsecsElapsed()) / 1e9;
      const double cpuMs = SweepMeasure::threadCpuMs() - cpuBefore;
      const int steps = rack.stats().frames - framesBefore;
      const int lo = SpectrumGrid::toKHz(spectrum.startFrequency), hi = SpectrumGrid::toKHz(spectrum.endFrequency);
      const double limit = SweepMeasure::passLineLimit(steps, lo, hi);
      const double rate = steps / seconds;
      std::printf(
          "pass %d: %.3f-%.3f MHz, %d steps in %.2f s: %.1f steps/s; line limit %.1f steps/s; %.1f %%; "
          "UI thread CPU %.1f %% of one core; chart painted %d times (%.1f/s)\n",
          pass + 1, spectrum.startFrequency, spectrum.endFrequency, steps, seconds, rate, limit, 100.0 * rate / limit,
          100.0 * cpuMs / (seconds * 1000), paints.paints - paintsBefore, (paints.paints - paintsBefore) / seconds);
      std::fflush(stdout);
    }
  }
  OrvikProviders::instance().clearAllChannels();
  QTest::qWait(200);
  rack.stop();
  return rc;
}
}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QString rackLine = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("01:synq8");
  const int passes = argc > 2 ? std::max(1, atoi(argv[2])) : 2;
  VyLog::setLineSink([](VyLogLevel, const QString&) {});
  VyConsole::setSink([](const QString&) {});
  MyApp::registerFonts();
  MyApp::applyTheme(app);
  return run(rackLine, passes);
}
