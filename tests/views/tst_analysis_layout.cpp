// The Spectrum and RF Monitor tabs at the window sizes operators have: no two visible sibling controls overlap, none
// leaves its parent and no text is cut off, whatever the state of the sweep, the analysis or the recording.
#include "../first_line.h"
#include "layout_check.h"
#include "providers/freq_monitor_notifier.h"
#include "providers/freq_spectrum_notifier.h"
#include "view_test_support.h"
#include "views/analysis/freq_monitor_home.h"
#include "views/analysis/freq_spectrum_chart.h"
#include "views/analysis/freq_spectrum_home.h"
#include "views/analysis/frequency_analysis_page.h"
#include "views/analysis/spectrum_waterfall.h"

#include <QTabWidget>

namespace {
// The main window's app bar and tab bar take about this much of its height.
constexpr int kWindowChrome = 110;
}  // namespace

class TstAnalysisLayout : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() {
    resetGlobalSelections();
    gFrAnTabProvider().set(0);
  }

  void tabsFitTheWindow_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QString>("state");
    for (QSize size : {QSize(1000, 750), QSize(1366, 768), QSize(1400, 830), QSize(1920, 1080)})
      for (const char* state : {"idle", "sweep finished", "analysing", "waterfall shown", "two antennas, recorded"})
        QTest::newRow(qPrintable(QStringLiteral("%1x%2, %3").arg(size.width()).arg(size.height()).arg(state)))
            << size << QString::fromLatin1(state);
  }
  void tabsFitTheWindow() {
    QFETCH(QSize, window);
    QFETCH(QString, state);
    ViewRig rig(QStringLiteral("01:synq8@470-474,02:synq7"));
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 2}));
    const int address = state.startsWith(QLatin1String("two antennas")) ? 2 : 1;
    gSelectedAddressProvider().set(onA(address));
    FrequencyAnalysisPage page([](int) {});
    page.resize(window.width(), window.height() - kWindowChrome);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTRY_VERIFY(rig.holder(address)->sqLevel >= 0);
    FreqSpectrumNotifier& s = OrvikProviders::instance().getSpectrumProvider(address).read();
    FreqMonitorNotifier& m = OrvikProviders::instance().getRfMonitorProvider(address).read();
    // The waterfall takes room from the trace only where it is asked for.
    FreqSpectrumChart* chart = page.spectrumHome()->chart();
    chart->setShowWaterfall(state == QLatin1String("waterfall shown"));
    // The widest state of each tab: every button its row can show.
    if (state == QLatin1String("waterfall shown")) {
      s.chartState = SpectrumChartState::finish;
      for (int pass = 0; pass < 3; ++pass) Q_EMIT s.sweepPassFinished(s.spotList);
      QCOMPARE(chart->waterfall()->rowCount(), 3);
    } else if (state == QLatin1String("sweep finished")) {
      s.chartState = SpectrumChartState::finish;
      s.analysisState = FreeChannelAnalysisState::analyzed;
      s.analysisGroup = 1;
      s.passCount = 3;
    } else if (state == QLatin1String("analysing")) {
      s.chartState = SpectrumChartState::finish;
      s.analysisState = FreeChannelAnalysisState::analysing;
      s.analysisGroup = 1;
      s.analyzedCount = 7;
      s.analysisChannelCount = 13;
    }
    Q_EMIT s.changed();
    if (state.startsWith(QLatin1String("two antennas"))) {
      m.chartState = SpectrumChartState::finish;
      Q_EMIT m.changed();
    }
    for (int tab : {0, 1}) {
      page.setTabIndex(tab);
      QWidget* shown = tab == 0 ? static_cast<QWidget*>(page.spectrumHome()) : page.monitorHome();
      QTRY_VERIFY(shown->isVisible());
      QTest::qWait(50);  // the rows settle after the tab is shown
      // RFDESK_LAYOUT_SHOTS=DIR keeps a picture of each case there, to look at.
      if (const QString dir = qEnvironmentVariable("RFDESK_LAYOUT_SHOTS"); !dir.isEmpty())
        page.grab().save(QStringLiteral("%1/%2x%3_%4_%5.png")
                             .arg(dir)
                             .arg(window.width())
                             .arg(window.height())
                             .arg(state.left(8).replace(u' ', u'_'))
                             .arg(tab));
      const QStringList faults = LayoutCheck::faults(shown, {});
      QVERIFY2(faults.isEmpty(), qPrintable((tab == 0 ? QStringLiteral("Spectrum: ") : QStringLiteral("RF Monitor: ")) +
                                            faults.join(QStringLiteral("; "))));
    }
    s.clearSpectrum();
    s.analysisGroup = 0;
    s.analysisChannelCount = 0;
    s.address = 0;
    m.clearSpectrum();
  }
};

QTEST_MAIN(TstAnalysisLayout)
#include "tst_analysis_layout.moc"
