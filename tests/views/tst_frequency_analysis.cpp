// The Frequency Analysis tab against the simulated rack: what the Spectrum tab enables in each state, the guards
// that keep the operator on a running sweep or RF monitor, a sweep with its peaks and a tap that tunes, the squelch
// hook, the line colour dialog, the report with its upload, and the RF monitor.
#include "../first_line.h"
#include "my_uikits/circular_button.h"
#include "my_uikits/orvik_channel_widgets.h"
#include "my_uikits/orvik_common_ui.h"
#include "my_uikits/vy_blinking_button.h"
#include "my_uikits/vy_countdown_button.h"
#include "my_uikits/vy_floating_action_button.h"
#include "my_uikits/vy_line_chart.h"
#include "my_uikits/vy_vertical_interval_progress_bar.h"
#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_helper.h"
#include "providers/freq_monitor_notifier.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/tv_channel_notifier.h"
#include "utils/vy_shared_preferences.h"
#include "view_test_support.h"
#include "views/analysis/analysis_line_color_dialog.h"
#include "views/analysis/analysis_squelch_column.h"
#include "views/analysis/free_channel_upload_data_source.h"
#include "views/analysis/free_channel_upload_dialog.h"
#include "views/analysis/freq_monitor_chart.h"
#include "views/analysis/freq_monitor_home.h"
#include "views/analysis/freq_spectrum_chart.h"
#include "views/analysis/freq_spectrum_home.h"
#include "views/analysis/frequency_analysis_page.h"
#include "views/analysis/spectrum_plot.h"
#include "views/analysis/spectrum_waterfall.h"
#include "views/scanner/receiver_scanner_data_source.h"
#include "views/scanner/receiver_scanner_view.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QGuiApplication>
#include <QStyleHints>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>
#include <atomic>
#include <cmath>

Q_DECLARE_METATYPE(SpectrumChartState)
Q_DECLARE_METATYPE(FreeChannelAnalysisState)

namespace {
const QString kWarning = QStringLiteral("Cannot go to other page while performing spectrum analysis.");
// A narrow band, so a whole 25 kHz sweep takes a few seconds.
const QString kNarrowRack = QStringLiteral("01:synq8@470-474,02:synq7");

FreqSpectrumNotifier& spectrumOf(int address) { return OrvikProviders::instance().getSpectrumProvider(address).read(); }
FreqMonitorNotifier& monitorOf(int address) { return OrvikProviders::instance().getRfMonitorProvider(address).read(); }

template <typename T>
T* named(QWidget* root, const char* name) {
  T* found = root->findChild<T*>(QString::fromLatin1(name));
  if (!found) qWarning("no widget %s", name);
  return found;
}

// Frequencies (kHz) that the receiver at `address` was told to tune to since the tap was made.
// Shows a tab at a window's size and waits until it is on screen.
bool showTab(QWidget& tab, QSize size = QSize(1100, 700)) {
  tab.resize(size);
  tab.show();
  return QTest::qWaitForWindowExposed(&tab);
}

// Receiver 01's Spectrum tab on the narrow rack, on screen, its grid made and its chart showing the whole band.
struct SpectrumTab {
  ViewRig rig{kNarrowRack};
  std::unique_ptr<FreqSpectrumHome> home;  // goes before the rack
  bool open(QSize size = QSize(1100, 700)) {
    if (!rig.started() || !rig.listChannels({1})) return false;
    gSelectedAddressProvider().set(onA(1));
    home = std::make_unique<FreqSpectrumHome>();
    if (!showTab(*home, size)) return false;
    return QTest::qWaitFor([this] {
      return spectrumOf(1).spotList.size() == 161 && home->chart()->plot()->view().to == 474.0;
    });
  }
};

QList<int> tunedKHz(const FrameTap& tap, int address) {
  QList<int> kHz;
  const QString prefix = QStringLiteral("#") + OrvikHelper::toStringAddress(address) + QStringLiteral("E");
  for (const FrameTap::Line& line : tap.find(prefix)) kHz << line.text.mid(prefix.size()).toInt(nullptr, 16) * 25;
  return kHz;
}

// The pixel of the plot at frequency `mhz`, halfway up.
QPoint plotPoint(const SpectrumPlot& plot, double mhz) {
  return QPointF(plot.xOf(mhz), plot.plotRect().center().y()).toPoint();
}

// A report of group 1 of `address` as an analysis would leave it, with these levels for channels 1, 2, ...
void setReport(int address, const QList<double>& levels, int channelCount = 0) {
  FreqSpectrumNotifier& s = spectrumOf(address);
  const QPointer<OrvikChannel> ch = OrvikWirelessSystem::instance().getChannel(address);
  QVERIFY(ch);
  AnalysisReport report = AnalysisReport::newReport(address, 1, channelCount ? channelCount : int(levels.size()), *ch);
  for (int i = 0; i < levels.size(); ++i) report.channels.append({i + 1, 470.0 + 0.5 * i, levels[i], ChannelId()});
  s.analysisGroup = 1;
  s.analysisChannelCount = report.channelCount;
  s.report = report;
  s.passCount = FreeChannelRule::countFree(report, FreeChannelRule::threshold(2));
  s.analysisState = FreeChannelAnalysisState::analyzed;
  Q_EMIT s.changed();
}

void resetHolders(std::initializer_list<int> addresses) {
  for (int a : addresses) {
    FreqSpectrumNotifier& s = spectrumOf(a);
    s.clearSpectrum();
    s.address = 0;  // the next rig's receiver is read afresh
    // No grid until then: a test that waits for the grid must not take this one, which the reading replaces.
    s.spotList.clear();
    s.analysisGroup = 0;
    s.analysisChannelCount = 0;
    Q_EMIT s.changed();
    monitorOf(a).clearSpectrum();
  }
}
}  // namespace

class TstFrequencyAnalysis : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() {
    resetGlobalSelections();
    gFrAnTabProvider().set(0);
    gPassChLineColorProvider().set(kDefaultPassChLineColor);
    gNoPassChLineColorProvider().set(kDefaultNoPassChLineColor);
    QVERIFY(waitForNoSnackBar());
  }

  // Every control of the Spectrum tab follows the enabling rules in every state of the sweep and the analysis.
  void enablingTable_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<SpectrumChartState>("sweep");
    QTest::addColumn<FreeChannelAnalysisState>("analysis");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("found");
    // One letter per control: shown and enabled (upper case), shown but disabled (lower case), hidden ('-'):
    // Run, Stop, Clear, peaks, arrows, SYNQ, squelch, group, Analyze, Report, Export.
    QTest::addColumn<QString>("expected");
    using S = SpectrumChartState;
    using A = FreeChannelAnalysisState;
    QTest::newRow("no address") << 0 << false << S::none << A::none << 0 << 0 << "r---AYQGnro";
    QTest::newRow("idle, group chosen") << 1 << false << S::none << A::none << 1 << 0 << "R---AYQGNro";
    QTest::newRow("another channel busy") << 1 << true << S::none << A::none << 1 << 0 << "r---ayqgnro";
    QTest::newRow("sweeping") << 1 << false << S::running << A::none << 1 << 0 << "-S--ayQgnro";
    QTest::newRow("sweep finished") << 1 << false << S::finish << A::none << 1 << 0 << "R-CPAYQGNrO";
    QTest::newRow("analysing") << 1 << true << S::none << A::analysing << 1 << 0 << "r---ayqg-ro";
    // The peaks would tune the receiver under the analysis.
    QTest::newRow("analysing after a sweep") << 1 << true << S::finish << A::analysing << 1 << 0 << "r-cpayqg-rO";
    QTest::newRow("analysed, nothing free") << 1 << false << S::none << A::analyzed << 1 << 0 << "R-C-AYQGNro";
    QTest::newRow("analysed, two free") << 1 << false << S::none << A::analyzed << 1 << 2 << "R-C-AYQGNRo";
    QTest::newRow("uploading") << 1 << false << S::none << A::uploading << 1 << 2 << "R---AYQGnro";
    QTest::newRow("uploaded") << 1 << false << S::none << A::uploaded << 1 << 2 << "R-C-AYQGNRo";
    QTest::newRow("sweeping over an analysis") << 1 << false << S::running << A::analyzed << 1 << 2 << "-Sc-ayQgnro";
  }
  void enablingTable() {
    QFETCH(int, address);
    QFETCH(bool, busy);
    QFETCH(SpectrumChartState, sweep);
    QFETCH(FreeChannelAnalysisState, analysis);
    QFETCH(int, group);
    QFETCH(int, found);
    QFETCH(QString, expected);
    ViewRig rig(kNarrowRack);
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1}));
    gSelectedAddressProvider().set(onA(address));
    FreqSpectrumHome home;
    QVERIFY(showTab(home, QSize(1000, 700)));
    FreqSpectrumNotifier& s = spectrumOf(address);
    s.chartState = sweep;
    s.analysisState = analysis;
    s.analysisGroup = group;
    s.passCount = found;
    gBusyAddressProvider().set(onA(busy ? 9 : 0));
    Q_EMIT s.changed();
    auto letter = [&home](QWidget* w, char c) -> QChar {
      if (!w->isVisibleTo(&home)) return u'-';
      return w->isEnabled() ? QChar(c).toUpper() : QChar(c).toLower();
    };
    auto letters = [&] {
      QString got;
      got += letter(named<QWidget>(&home, "runButton"), 'r');
      got += letter(named<QWidget>(&home, "stopButton"), 's');
      got += letter(named<QWidget>(&home, "clearButton"), 'c');
      got += letter(named<QWidget>(&home, "topPeakButton"), 'p');
      got += letter(named<QWidget>(&home, "leftArrow"), 'a');
      got += letter(named<QWidget>(&home, "synqButton"), 'y');
      got += letter(named<QWidget>(&home, "sqUpButton"), 'q');
      got += letter(named<QWidget>(&home, "groupSelector"), 'g');
      got += letter(named<QWidget>(&home, "analyzeButton"), 'n');
      got += letter(named<QWidget>(&home, "reportButton"), 'r');
      got += letter(named<QWidget>(&home, "exportButton"), 'o');
      return got;
    };
    // A running sweep's read-outs follow on the chart's next tick; anything else shows at once.
    QTRY_COMPARE(letters(), expected);
    // Pairs that go together.
    QCOMPARE(named<QWidget>(&home, "topPeakButton")->isVisibleTo(&home),
             named<QWidget>(&home, "nextPeakButton")->isVisibleTo(&home));
    QCOMPARE(named<QWidget>(&home, "leftArrow")->isEnabled(), named<QWidget>(&home, "rightArrow")->isEnabled());
    QCOMPARE(named<QWidget>(&home, "sqUpButton")->isEnabled(), named<QWidget>(&home, "sqDownButton")->isEnabled());
    // The colour keys are always usable.
    QVERIFY(named<QWidget>(&home, "freeColorKey")->isEnabled());
    QVERIFY(named<QWidget>(&home, "interferenceColorKey")->isEnabled());
    resetHolders({address});
  }

  // No address: blank address, "－ ▼"; a toggle press during a sweep changes nothing.
  void togglesAndBlankAddress() {
    ViewRig rig(kNarrowRack);
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1}));
    FreqSpectrumHome home;
    home.show();
    QCOMPARE(named<OrvikAddressLabel>(&home, "addressLabel")->text(), QString());
    const QPushButton* selector = named<QPushButton>(&home, "groupSelector");
    QCOMPARE(selector->text(), OrvikCommonUI::drawableText(QStringLiteral("\uFF0D \u25BC"), selector->font()));
    gSelectedAddressProvider().set(onA(1));
    QCOMPARE(named<OrvikAddressLabel>(&home, "addressLabel")->text(), QStringLiteral("01"));

    FreqSpectrumNotifier& s = spectrumOf(1);
    s.chartState = SpectrumChartState::running;
    QTest::mouseClick(named<QPushButton>(&home, "step100"), Qt::LeftButton);
    QTest::mouseClick(named<QPushButton>(&home, "sweepContinuous"), Qt::LeftButton);
    QCOMPARE(home.getSelectedStepValue(), 25);
    QVERIFY(!home.isContinuous());
    QVERIFY(named<QPushButton>(&home, "step25")->isChecked());
    QVERIFY(!named<QPushButton>(&home, "step100")->isChecked());
    s.chartState = SpectrumChartState::none;
    QTest::mouseClick(named<QPushButton>(&home, "step100"), Qt::LeftButton);
    QTest::mouseClick(named<QPushButton>(&home, "sweepContinuous"), Qt::LeftButton);
    QCOMPARE(home.getSelectedStepValue(), 100);
    QVERIFY(home.isContinuous());
    QVERIFY(!named<QPushButton>(&home, "step25")->isChecked());
    resetHolders({1});
  }

  // A sweep from Run: points reach the chart while it runs, the peak buttons come at its end, "▲ Peak" tunes to the
  // highest peak, a tap tunes where it landed, and Export writes what was measured.
  void sweepPeaksTapAndExport() {
    SpectrumTab tab;
    QVERIFY(tab.open());
    ViewRig& rig = tab.rig;
    FreqSpectrumHome& home = *tab.home;
    FreqSpectrumNotifier& s = spectrumOf(1);
    SpectrumPlot* chart = home.chart()->plot();

    QTest::mouseClick(named<QPushButton>(&home, "runButton"), Qt::LeftButton);
    QTRY_VERIFY(s.chartState == SpectrumChartState::running);
    QTRY_VERIFY(named<QWidget>(&home, "stopButton")->isVisible());
    auto measuredOnChart = [chart] {
      const QList<SpectrumSpot>& sweep = chart->trace();
      return std::count_if(sweep.begin(), sweep.end(), [](const SpectrumSpot& p) { return p.level >= 0; });
    };
    QTRY_VERIFY(measuredOnChart() > 10 && s.chartState == SpectrumChartState::running);
    QVERIFY(!named<QWidget>(&home, "topPeakButton")->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(s.chartState == SpectrumChartState::finish, 30000);
    QTRY_VERIFY(named<QWidget>(&home, "topPeakButton")->isVisible());
    QVERIFY(named<QWidget>(&home, "nextPeakButton")->isVisible());
    QTRY_COMPARE(measuredOnChart(), 161);
    QVERIFY(!s.peakIndexList.isEmpty());

    FrameTap tap(rig.server);
    QTest::mouseClick(named<QPushButton>(&home, "topPeakButton"), Qt::LeftButton);
    const SpectrumSpot peak = s.spotList.at(s.peakIndexList.last());
    QTRY_COMPARE(named<QLabel>(&home, "frequencyText")->text(), QString::number(peak.frequency, 'f', 3) + " MHz");
    QTRY_VERIFY(tunedKHz(tap, 1).contains(SpectrumGrid::toKHz(peak.frequency)));

    // A tap on the sweep: the receiver is tuned to the grid frequency under the pointer.
    const double target = 472.5;
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);  // a tap, not a double click
    QTest::mouseClick(chart, Qt::LeftButton, {}, plotPoint(*chart, target));
    QTRY_VERIFY(std::abs(s.selectedFrequency - target) < 0.05);
    const int tapped = SpectrumGrid::toKHz(s.selectedFrequency);
    QTRY_VERIFY(tunedKHz(tap, 1).contains(tapped));
    QTRY_COMPARE(SpectrumGrid::toKHz(rig.holder(1)->frequency), tapped);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sweep.csv"));
    QVERIFY(home.exportCsv(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 161);
    QCOMPARE(lines.first().section(u',', 0, 0), QStringLiteral("470.000"));
    QCOMPARE(lines.last().section(u',', 0, 0), QStringLiteral("474.000"));
    const double firstDbm = lines.first().section(u',', 1).toDouble();
    QVERIFY(std::abs(firstDbm - (s.spotList.first().level - 107.0)) <= 0.05 + 1e-9);
    QVERIFY(!home.exportCsv(dir.filePath(QStringLiteral("missing/sweep.csv"))));

    // Clear takes the sweep and the peak buttons away.
    QTest::mouseClick(named<QPushButton>(&home, "clearButton"), Qt::LeftButton);
    QTRY_VERIFY(!named<QWidget>(&home, "topPeakButton")->isVisible());
    QTRY_COMPARE(measuredOnChart(), 0);
    resetHolders({1});
  }

  // A receiver that stops answering part-way: the chart's line breaks where nothing was measured instead of lying
  // on the floor like a quiet band, and the tab says where and why.
  void silentReceiverLeavesAGapTheTabNames() {
    SpectrumTab tab;
    QVERIFY(tab.open());
    ViewRig& rig = tab.rig;
    FreqSpectrumHome& home = *tab.home;
    FreqSpectrumNotifier& s = spectrumOf(1);
    std::atomic<int> writes{0};
    rig.server.setFrameHook([&writes](QByteArrayView frame, SimEngine& engine) {
      if (frame.startsWith("#01E") && ++writes == 42) engine.setSilent(1, true);  // 470.000 twice, then 40 more
    });
    QTest::mouseClick(named<QPushButton>(&home, "runButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(s.chartState == SpectrumChartState::finish, 30000);
    rig.server.setFrameHook({});

    auto* note = named<QLabel>(&home, "sweepGapNote");
    QTRY_VERIFY(note->isVisible());
    const QStringList lines = note->text().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("01 stopped answering at 471.000 MHz"));
    // A step may miss its time-out on a loaded machine and add a stretch of its own before.
    QVERIFY2(lines[1].startsWith(QLatin1String("not measured: ")) &&
                 lines[1].endsWith(QStringLiteral("471.000\u2013474.000 MHz")),
             qPrintable(lines[1]));
    // Up to 470.975 measured; the 121 spots after are gaps in the line, not points at the bottom: no pixel column
    // past the last measured one has a level.
    SpectrumPlot* chart = home.chart()->plot();
    QTRY_VERIFY(chart->trace().size() == 161);
    QTRY_COMPARE(chart->trace(), s.spotList);
    const int lastMeasured = [&s] {
      int last = -1;
      for (int i = 0; i < s.spotList.size(); ++i)
        if (s.spotList[i].level != SpectrumGrid::kUnmeasured) last = i;
      return last;
    }();
    QVERIFY(lastMeasured >= 0 && lastMeasured < 40);
    const int columns = chart->plotRect().width();
    const std::vector<SpectrumAxes::TraceColumn> cols =
        SpectrumAxes::reduceToColumns(chart->trace(), chart->view().from, chart->view().to, columns);
    const double lastX = chart->xOf(s.spotList[lastMeasured].frequency) - chart->plotRect().left();
    for (int c = int(std::ceil(lastX)) + 1; c < columns; ++c) QVERIFY2(!cols[size_t(c)].has(), qPrintable(QString::number(c)));
    QVERIFY(cols[0].has());

    // Clear takes the note away with the sweep.
    QTest::mouseClick(named<QPushButton>(&home, "clearButton"), Qt::LeftButton);
    QTRY_VERIFY(!note->isVisible());
    rig.server.setChannelSilent(1, false);
    resetHolders({1});
  }

  // The coordinator's view of the band: the wheel zooms around the pointer, a drag pans, "Full band" goes back; the
  // level scale grows over a strong carrier, and its unit is toggled on the chart and remembered.
  void zoomPanUnitAndScaleOnTheTab() {
    ViewRig rig(kNarrowRack);
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1}));
    gSelectedAddressProvider().set(onA(1));
    auto home = std::make_unique<FreqSpectrumHome>();
    home->resize(1400, 830);
    home->show();
    QVERIFY(QTest::qWaitForWindowExposed(home.get()));
    FreqSpectrumNotifier& s = spectrumOf(1);
    QTRY_VERIFY(s.spotList.size() == 161);
    SpectrumPlot* plot = home->chart()->plot();
    QTRY_COMPARE(plot->view().to, 474.0);
    auto* fullBand = named<QPushButton>(home.get(), "fullBandButton");
    QVERIFY(fullBand->isVisible() && !fullBand->isEnabled());

    const QPointF at(plot->xOf(471.0), plot->plotRect().center().y());
    QWheelEvent wheel(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    QVERIFY(plot->view().span() < 4.0 * 0.6);
    QVERIFY(std::abs(plot->frequencyAt(at.x()) - 471.0) < 1e-6);
    QVERIFY(fullBand->isEnabled());
    const double from = plot->view().from;
    QTest::mousePress(plot, Qt::LeftButton, {}, at.toPoint());
    QTest::mouseMove(plot, at.toPoint() - QPoint(40, 0));
    QTest::mouseMove(plot, at.toPoint() - QPoint(80, 0));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, at.toPoint() - QPoint(80, 0));
    QVERIFY(plot->view().from > from);
    QCOMPARE(s.selectedFrequency, 0.0);  // a drag tunes nothing
    QTest::mouseClick(fullBand, Qt::LeftButton);
    QVERIFY(plot->view().isFull());
    QVERIFY(!fullBand->isEnabled());

    // A carrier far above the old 70 dBuV top: the scale grows so it is drawn whole.
    for (SpectrumSpot& spot : s.spotList) spot.level = 12;
    s.spotList[80].level = 104;
    s.chartState = SpectrumChartState::finish;
    Q_EMIT s.changed();
    QTRY_COMPARE(plot->levelTop(), 110.0);
    QVERIFY(plot->yOf(104) > plot->plotRect().top());

    auto* unit = named<QPushButton>(home.get(), "levelUnitButton");
    QCOMPARE(plot->unit(), SpectrumAxes::LevelUnit::dBuV);
    QTest::mouseClick(unit, Qt::LeftButton);
    QCOMPARE(plot->unit(), SpectrumAxes::LevelUnit::dBm);
    QCOMPARE(unit->text(), QStringLiteral("dBm"));
    QCOMPARE(VySharedPreferences::shared().getStringNow(FreqSpectrumChart::kLevelUnitKey), QStringLiteral("dBm"));
    home.reset();
    FreqSpectrumHome again;
    QCOMPARE(again.chart()->plot()->unit(), SpectrumAxes::LevelUnit::dBm);
    again.chart()->setLevelUnit(SpectrumAxes::LevelUnit::dBuV);
    resetHolders({1});
  }

  // Shift+click places a marker and tunes nothing; a second one gives the delta; "Peaks" lists the strongest and a
  // double-click on one tunes there.
  void markersAndPeaksOnTheTab() {
    SpectrumTab tab;
    QVERIFY(tab.open(QSize(1400, 830)));
    ViewRig& rig = tab.rig;
    FreqSpectrumHome& home = *tab.home;
    FreqSpectrumNotifier& s = spectrumOf(1);
    SpectrumPlot* plot = home.chart()->plot();
    // As a finished sweep leaves it: four equal peaks at spots 20, 60, 100 and 140 over a floor of 5 dBuV.
    for (int i = 0; i < s.spotList.size(); ++i) s.spotList[i].level = 5 + (i % 40 == 20 ? 30 : 0);
    s.peakIndexList = *SpectrumGrid::peakIndexes(s.spotList);
    s.chartState = SpectrumChartState::finish;
    Q_EMIT s.changed();
    QTRY_COMPARE(plot->trace(), s.spotList);
    FrameTap tap(rig.server);

    auto shiftClick = [plot](double mhz) {
      QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);  // clicks, not a double click
      QTest::mouseClick(plot, Qt::LeftButton, Qt::ShiftModifier, plotPoint(*plot, mhz));
    };
    shiftClick(470.5);
    QCOMPARE(plot->markers(), QList<double>{470.5});
    shiftClick(471.0);
    QCOMPARE(plot->markers(), (QList<double>{470.5, 471.0}));
    const QStringList lines = plot->markerLines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("M1  470.500 MHz  35.0 dBuV"));
    QCOMPARE(lines[1], QStringLiteral("M2  471.000 MHz  5.0 dBuV"));
    QCOMPARE(lines[2], QStringLiteral("\u0394 M2\u2212M1  +0.500 MHz  \u221230.0 dB"));
    shiftClick(470.5);  // on a marker: taken away
    QCOMPARE(plot->markers(), QList<double>{471.0});
    QTest::qWait(200);
    QCOMPARE(tunedKHz(tap, 1), QList<int>{});
    QCOMPARE(s.selectedFrequency, 0.0);

    auto* peaks = named<QPushButton>(&home, "peaksButton");
    QTRY_VERIFY(peaks->isEnabled());
    QTest::mouseClick(peaks, Qt::LeftButton);
    QTRY_VERIFY(home.chart()->peaksPopup() && home.chart()->peaksPopup()->isVisible());
    auto* list = home.chart()->peaksPopup()->findChild<QListWidget*>(QStringLiteral("peaksList"));
    QVERIFY(list);
    QCOMPARE(list->count(), 4);
    QVERIFY(list->item(0)->text().contains(QStringLiteral("473.500 MHz")));
    const QPoint row = list->visualItemRect(list->item(0)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
    QTRY_VERIFY(!home.chart()->peaksPopup());
    QTRY_VERIFY2(tunedKHz(tap, 1).contains(473500), qPrintable(QString::number(s.selectedFrequency)));
    QTest::keyClick(plot, Qt::Key_Escape);
    QVERIFY(plot->markers().isEmpty());
    resetHolders({1});
  }

  // The TV channels of the chosen country over the band, remembered with the country; off again from the menu.
  void tvChannelsOverTheBand() {
    SpectrumTab tab;
    QVERIFY(tab.open(QSize(1400, 830)));
    FreqSpectrumHome& home = *tab.home;
    SpectrumPlot* plot = home.chart()->plot();
    QTRY_VERIFY(gTvChannelProvider().countries().contains(QStringLiteral("europe")));
    QVERIFY(plot->tvColumns().isEmpty());

    auto* tvButton = named<QPushButton>(&home, "tvButton");
    QTest::mouseClick(tvButton, Qt::LeftButton);
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = home.findChild<QMenu*>(QStringLiteral("tvMenu"))) && menu->isVisible());
    QAction* europe = menu->findChild<QAction*>(QStringLiteral("tvCountry_europe"));
    QVERIFY(europe);
    europe->trigger();
    menu->close();
    // 470-474 MHz lies in Europe's channel 21 (470-478).
    QTRY_COMPARE(plot->tvColumns(), (QList<SpectrumPlot::TvColumn>{{21, 470.0, 478.0}}));
    QVERIFY(tvButton->isChecked());
    QCOMPARE(VySharedPreferences::shared().getStringNow(QStringLiteral("TvChCountry")), QStringLiteral("europe"));
    QCOMPARE(VySharedPreferences::shared().getIntNow(FreqSpectrumChart::kTvOverlayKey), 1);
    {
      FreqSpectrumHome again;  // a new tab shows them at once
      QTRY_COMPARE(again.chart()->plot()->tvColumns().size(), 1);
    }

    QTest::mouseClick(tvButton, Qt::LeftButton);
    QTRY_VERIFY((menu = home.findChild<QMenu*>(QStringLiteral("tvMenu"))) && menu->isVisible());
    QAction* show = menu->findChild<QAction*>(QStringLiteral("tvShow"));
    QVERIFY(show && show->isChecked());
    show->trigger();
    menu->close();
    QTRY_VERIFY(plot->tvColumns().isEmpty());
    QVERIFY(!tvButton->isChecked());
    QCOMPARE(VySharedPreferences::shared().getIntNow(FreqSpectrumChart::kTvOverlayKey), 0);
    resetHolders({1});
  }

  // A continuous sweep adds a waterfall line per pass, every spot of it measured, at the trace's x under zoom; hiding
  // the waterfall gives its room to the trace and is remembered; Clear empties it.
  void waterfallFillsPerPassAndHides() {
    SpectrumTab tab;
    QVERIFY(tab.open(QSize(1400, 830)));
    FreqSpectrumHome& home = *tab.home;
    SpectrumPlot* plot = home.chart()->plot();
    SpectrumWaterfall* waterfall = home.chart()->waterfall();
    auto* button = named<QPushButton>(&home, "waterfallButton");
    if (!button->isChecked()) QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(waterfall->isVisible());
    QCOMPARE(VySharedPreferences::shared().getIntNow(FreqSpectrumChart::kWaterfallKey), 1);
    QTRY_VERIFY(plot->height() > 0 && waterfall->height() > 60);
    const int plotHeight = plot->height();

    QTest::mouseClick(named<QPushButton>(&home, "sweepContinuous"), Qt::LeftButton);
    QTest::mouseClick(named<QPushButton>(&home, "step125"), Qt::LeftButton);
    QTest::mouseClick(named<QPushButton>(&home, "runButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(waterfall->rowCount() >= 2, 20000);
    QTest::mouseClick(named<QPushButton>(&home, "stopButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(spectrumOf(1).chartState == SpectrumChartState::finish, 5000);
    const int rows = waterfall->rowCount();
    // The newest line spans the band with levels: no pixel of it is "no level" or empty.
    const QImage image = waterfall->grab().toImage();
    const QRect area = waterfall->imageRect();
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb c = image.pixel(x, area.top() + 1);
      QVERIFY2(c != SpectrumWaterfall::kNoLevelColour.rgb(), qPrintable(QString::number(x)));
    }
    // Zoomed, a frequency sits at the same x in the trace and under it.
    plot->zoomBy(0.25, 471.0);
    for (double f : {plot->view().from + 0.1, 471.0, plot->view().to - 0.1})
      QVERIFY2(std::abs(waterfall->xOf(f) - plot->xOf(f)) < 1.0, qPrintable(QString::number(f)));
    plot->resetView();

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!waterfall->isVisible());
    QTRY_VERIFY(plot->height() > plotHeight + 60);
    QCOMPARE(VySharedPreferences::shared().getIntNow(FreqSpectrumChart::kWaterfallKey), 0);
    QCOMPARE(waterfall->rowCount(), rows);  // kept while hidden
    {
      FreqSpectrumHome again;
      QVERIFY(!again.chart()->showsWaterfall());
      QVERIFY(!named<QPushButton>(&again, "waterfallButton")->isChecked());
    }
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(waterfall->isVisible());
    QTest::mouseClick(named<QPushButton>(&home, "clearButton"), Qt::LeftButton);
    QTRY_COMPARE(waterfall->rowCount(), 0);
    resetHolders({1});
  }

  // A saved scan laid over the sweep shows in its own colour, hides and shows again from its row; a file that is not
  // a scan is refused with its line and loads nothing; a fourth waits for one of three to go.
  void overlayLoadsHidesAndRefuses() {
    SpectrumTab tab;
    QVERIFY(tab.open(QSize(1400, 830)));
    FreqSpectrumHome& home = *tab.home;
    SpectrumPlot* plot = home.chart()->plot();
    QTemporaryDir dir;
    auto write = [&dir](const QString& name, const QByteArray& text) {
      QFile f(dir.filePath(name));
      f.open(QIODevice::WriteOnly);
      f.write(text);
      return f.fileName();
    };
    const QString scan = write(QStringLiteral("stage_left.csv"), "Frequency [MHz];Level [dBm]\n470,0;-60\n472,0;-20\n474,0;-70\n");
    QString error;
    QVERIFY2(home.loadOverlay(scan, &error), qPrintable(error));
    QCOMPARE(plot->overlayCount(), 1);
    QCOMPARE(home.chart()->overlays().first().name, QStringLiteral("stage_left"));
    QCOMPARE(plot->levelTop(), 100.0);  // -20 dBm is 87 dBuV: the scale makes room
    // A row's button once it is laid out (rows are rebuilt on every change).
    auto rowButton = [&home](int row, const char* name) -> QPushButton* {
      QPushButton* found = nullptr;
      auto ready = [&] {
        for (QWidget* w : home.findChildren<QWidget*>(QStringLiteral("overlay_%1").arg(row)))
          if (w->isVisible())
            if (auto* b = w->findChild<QPushButton*>(QLatin1String(name)); b && !b->rect().isEmpty()) found = b;
        return found != nullptr;
      };
      return QTest::qWaitFor(ready, 2000) ? found : nullptr;
    };
    QPushButton* hide = rowButton(0, "overlayHide");
    QVERIFY(hide);
    QTest::mouseClick(hide, Qt::LeftButton);
    QCOMPARE(plot->overlayCount(), 0);
    QVERIFY(!home.chart()->overlays().first().visible);
    QTest::qWait(50);  // the old rows go
    QVERIFY((hide = rowButton(0, "overlayHide")));
    QCOMPARE(hide->text(), QStringLiteral("Show"));
    QTest::mouseClick(hide, Qt::LeftButton);
    QCOMPARE(plot->overlayCount(), 1);

    const QString broken = write(QStringLiteral("broken.csv"), "470,-90\n471,-91\nsee attached\n472,-92\n");
    QVERIFY(!home.loadOverlay(broken, &error));
    QCOMPARE(error, QStringLiteral("line 3: expected two columns (frequency and level), found 1"));
    QCOMPARE(home.chart()->overlays().size(), 1);
    QCOMPARE(plot->overlayCount(), 1);

    QVERIFY(home.loadOverlay(scan, &error));
    QVERIFY(home.loadOverlay(scan, &error));
    QVERIFY(!home.loadOverlay(scan, &error));
    QCOMPARE(home.chart()->overlays().size(), 3);
    QPushButton* remove = rowButton(2, "overlayRemove");
    QVERIFY(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(home.chart()->overlays().size(), 2);
    QCOMPARE(plot->overlayCount(), 2);
    resetHolders({1});
  }

  // While a sweep or an RF monitor run goes on, the operator stays: on the tab, on the main tab and on the receiver.
  void guardsKeepTheOperatorOnARunningSweep() {
    ViewRig rig(kNarrowRack);
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 2}));
    gSelectedAddressProvider().set(onA(1));
    gHomeTabProvider().set(1);
    QList<int> homeTabRequests;
    FrequencyAnalysisPage page([&homeTabRequests](int tab) { homeTabRequests << tab; });
    page.resize(1400, 800);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    FreqSpectrumHome* home = page.spectrumHome();
    QTest::mouseClick(named<QPushButton>(home, "sweepContinuous"), Qt::LeftButton);
    QTest::mouseClick(named<QPushButton>(home, "runButton"), Qt::LeftButton);
    QTRY_VERIFY(spectrumOf(1).chartState == SpectrumChartState::running);
    // A continuous sweep keeps its max-hold trace under the live one.
    QTRY_VERIFY(home->chart()->showsMaxHold());
    QCOMPARE(home->chart()->layout().sweep, 2);

    page.tabs()->setCurrentIndex(1);
    QTRY_COMPARE(page.tabs()->currentIndex(), 0);
    QCOMPARE(gFrAnTabProvider().value(), 0);
    QVERIFY(snackBarTexts(&page).contains(kWarning));
    QVERIFY(waitForNoSnackBar());

    gHomeTabProvider().set(2);
    QCOMPARE(homeTabRequests, QList<int>{1});
    QVERIFY(snackBarTexts(&page).contains(kWarning));
    QVERIFY(waitForNoSnackBar());
    gHomeTabProvider().set(1);

    ReceiverScannerView* scanner = page.scanner();
    const int row = scanner->dataSource()->rowOfAddress(onA(2));
    QVERIFY(row >= 0);
    const QRect cell =
        scanner->table()->visualRect(scanner->dataSource()->index(row, ReceiverScannerDataSource::ColAdd));
    QTest::mouseClick(scanner->table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::qWait(100);
    QCOMPARE(gSelectedAddressProvider().value(), onA(1));
    QVERIFY(snackBarTexts(&page).contains(kWarning));
    QVERIFY(waitForNoSnackBar());

    QTest::mouseClick(named<QPushButton>(home, "stopButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(spectrumOf(1).chartState == SpectrumChartState::finish, 5000);
    QVERIFY(home->chart()->showsMaxHold());
    QTest::mouseClick(named<QPushButton>(home, "clearButton"), Qt::LeftButton);
    QTRY_VERIFY(!home->chart()->showsMaxHold());

    // The RF monitor's run holds the RF Monitor tab and the main tab alike.
    page.tabs()->setCurrentIndex(1);
    QCOMPARE(gFrAnTabProvider().value(), 1);
    QTest::mouseClick(named<QPushButton>(page.monitorHome(), "monitorRunButton"), Qt::LeftButton);
    QTRY_VERIFY(monitorOf(1).chartState == SpectrumChartState::running);
    page.tabs()->setCurrentIndex(0);
    QTRY_COMPARE(page.tabs()->currentIndex(), 1);
    QVERIFY(snackBarTexts(&page).contains(kWarning));
    QVERIFY(waitForNoSnackBar());
    gHomeTabProvider().set(0);
    QCOMPARE(homeTabRequests, (QList<int>{1, 1}));
    QVERIFY(waitForNoSnackBar());
    QTest::mouseClick(named<QPushButton>(page.monitorHome(), "monitorStopButton"), Qt::LeftButton);
    QTRY_VERIFY(monitorOf(1).chartState == SpectrumChartState::finish);

    // Nothing runs: leaving is free.
    gHomeTabProvider().set(1);
    gHomeTabProvider().set(2);
    QCOMPARE(homeTabRequests.size(), 2);
    page.tabs()->setCurrentIndex(0);
    QCOMPARE(page.tabs()->currentIndex(), 0);
    resetHolders({1});
  }

  // A squelch change recounts "Found" and recolours the analysis lines; a level equal to the threshold stays
  // interference.
  void squelchHookRecountsFound() {
    SpectrumTab tab;
    QVERIFY(tab.open());
    ViewRig& rig = tab.rig;
    FreqSpectrumHome& home = *tab.home;
    OrvikChannelNotifier* holder = rig.holder(1);
    QTRY_COMPARE(holder->sqLevel, 2);
    setReport(1, {10.0, 22.0, FreeChannelRule::threshold(3)});
    auto* found = named<OrvikColorBgLabel>(&home, "foundChannels");
    QTRY_COMPARE(found->text().value_or(QString()), QStringLiteral("1"));
    auto lineColor = [&home](int entry) {
      home.chart()->rebuildNow();
      return home.chart()->plot()->lines().at(entry).color;
    };
    const QColor free = QColor::fromRgba(kDefaultPassChLineColor);
    const QColor interfered = QColor::fromRgba(kDefaultNoPassChLineColor);
    QCOMPARE(lineColor(1), interfered);

    QTest::mouseClick(home.squelchColumn()->upButton(), Qt::LeftButton);
    QTRY_COMPARE(holder->sqLevel, 3);
    QTRY_COMPARE(found->text().value_or(QString()), QStringLiteral("2"));
    QCOMPARE(lineColor(0), free);
    QCOMPARE(lineColor(1), free);
    QCOMPARE(lineColor(2), interfered);  // exactly at the threshold
    QTRY_COMPARE(home.squelchColumn()->bar()->level(), 3);
    QTest::mouseClick(home.squelchColumn()->downButton(), Qt::LeftButton);
    QTRY_COMPARE(found->text().value_or(QString()), QStringLiteral("1"));
    resetHolders({1});
  }

  // Picking a colour recolours at once; only OK stores it, with alpha 200.
  void colourPickStoresOnlyOnOk() {
    ViewRig rig(kNarrowRack);
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1}));
    gSelectedAddressProvider().set(onA(1));
    FreqSpectrumHome home;
    home.show();
    VySharedPreferences& prefs = VySharedPreferences::shared();
    const QString key = AnalysisLineColorDialog::settingsKey(AnalysisLineColorDialog::Line::free);
    const qint64 before = prefs.getIntNow(key);

    QTest::mouseClick(named<QWidget>(&home, "freeColorKey"), Qt::LeftButton);
    AnalysisLineColorDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = visibleTopLevel<AnalysisLineColorDialog>()));
    QCOMPARE(dialog->picker()->currentColor().rgb(), QColor::fromRgba(kDefaultPassChLineColor).rgb());
    dialog->picker()->setCurrentColor(QColor(0, 0, 255));
    QCOMPARE(gPassChLineColorProvider().value(), 0xFF0000FFu);
    QCOMPARE(named<OrvikColorBlockButton>(&home, "freeColorKey")->color(), QColor(0, 0, 255));
    dialog->reject();  // as a click outside it does
    QTRY_VERIFY(!visibleTopLevel<AnalysisLineColorDialog>());
    QCOMPARE(prefs.getIntNow(key), before);
    QCOMPARE(gPassChLineColorProvider().value(), 0xFF0000FFu);  // shown until the next start

    QTest::mouseClick(named<QWidget>(&home, "freeColorKey"), Qt::LeftButton);
    QTRY_VERIFY((dialog = visibleTopLevel<AnalysisLineColorDialog>()));
    dialog->picker()->setCurrentColor(QColor(0, 255, 0));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    QTRY_VERIFY(!visibleTopLevel<AnalysisLineColorDialog>());
    QCOMPARE(prefs.getIntNow(key), qint64(0xC800FF00u));
    prefs.setInt(key, before);
    prefs.flush();
  }

  // The report lists the free channels; Upload runs once per press until it ends and fills the addresses; opening
  // again clears them; closing during an upload stops it.
  void reportAndUpload() {
    // The measured rule alone: these made-up frequencies lie on a regular grid, where every third is a product.
    const FreeChannelImdCheck measuredOnly(false);
    ViewRig rig(QStringLiteral("01:synq8,02:synq8,03:synq8,04:synq8,05:synq8,06:synq8,07:synq7"));
    QVERIFY(rig.started());
    const QList<int> all{1, 2, 3, 4, 5, 6, 7};
    QVERIFY(rig.listChannels(all));
    gSelectedAddressProvider().set(onA(1));
    FreqSpectrumHome home;
    home.show();
    FreqSpectrumNotifier& s = spectrumOf(1);
    QTRY_COMPARE(rig.holder(1)->sqLevel, 2);
    QCoro::waitFor(s.setAnalysisGroup(1));
    const int count = s.analysisChannelCount;
    QVERIFY(count >= 8);
    QList<double> levels(count, 5.0);
    levels[1] = 30.0;                           // interfered
    levels[2] = FreeChannelRule::threshold(2);  // at the threshold: not free
    levels[3] = 1.0;                            // the lowest
    setReport(1, levels, count);
    int uploads = 0;
    FreeChannelAnalysisState last = s.analysisState;
    QObject counting;  // the count stops with this test
    connect(&s, &FreqSpectrumNotifier::changed, &counting, [&] {
      if (s.analysisState == FreeChannelAnalysisState::uploading && last != s.analysisState) ++uploads;
      last = s.analysisState;
    });

    QTRY_VERIFY(named<QWidget>(&home, "reportButton")->isEnabled());
    QTest::mouseClick(named<QPushButton>(&home, "reportButton"), Qt::LeftButton);
    FreeChannelUploadDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = visibleTopLevel<FreeChannelUploadDialog>()));
    QCOMPARE(dialog->sqLabel()->text(), QStringLiteral("SQ = 2"));
    QCOMPARE(dialog->rows().size(), count - 2);
    QCOMPARE(dialog->rows().first().channel, 1);
    QTest::mouseClick(dialog->sortByLevelButton(), Qt::LeftButton);
    QCOMPARE(dialog->rows().first().channel, 4);
    QCOMPARE(dialog->rows().at(1).channel, 1);  // equal levels in channel order
    QTest::mouseClick(dialog->sortByChannelButton(), Qt::LeftButton);
    QCOMPARE(dialog->rows().first().channel, 1);

    QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
    QVERIFY(!dialog->uploadButton()->isEnabled());
    QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->statusLabel()->text(), QStringLiteral("Upload completed."), 20000);
    QTRY_VERIFY(dialog->uploadButton()->isEnabled());
    QCOMPARE(uploads, 1);
    // Six synq8 receivers took the first six free channels, in link order; the synq7 took none.
    auto assigned = [dialog] {
      QList<int> addresses;
      for (const AnalyzedChannelInfo& e : dialog->dataSource()->rows())
        if (!e.assignedAddress.isNone()) addresses << e.assignedAddress.address;
      return addresses;
    };
    QTRY_COMPARE(assigned(), (QList<int>{1, 2, 3, 4, 5, 6}));
    auto* check = dialog->table()->findChild<VyCountdownButton*>(QStringLiteral("uploadCheck_03"));
    QVERIFY(check);
    gBusyAddressProvider().set(onA(5));
    QVERIFY(!check->isEnabled());
    gBusyAddressProvider().set(ChannelId());
    QVERIFY(check->isEnabled());

    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!visibleTopLevel<FreeChannelUploadDialog>());
    QVERIFY(!s.report->channels.first().assignedAddress.isNone());  // kept after closing

    // Opening again starts without addresses; closing during the next upload stops it.
    QTest::mouseClick(named<QPushButton>(&home, "reportButton"), Qt::LeftButton);
    QTRY_VERIFY((dialog = visibleTopLevel<FreeChannelUploadDialog>()));
    for (const AnalyzedChannelInfo& e : s.report->channels) QCOMPARE(e.assignedAddress, ChannelId());
    QVERIFY(!dialog->table()->findChild<VyCountdownButton*>());
    QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->statusLabel()->text(), QStringLiteral("Uploading..."), 10000);
    // Every receiver is examined before the first is written; close once the writing has begun.
    auto anyHandedOut = [&s] {
      for (const AnalyzedChannelInfo& e : s.report->channels)
        if (!e.assignedAddress.isNone()) return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(anyHandedOut(), 20000);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!visibleTopLevel<FreeChannelUploadDialog>());
    QTRY_VERIFY_WITH_TIMEOUT(s.analysisState == FreeChannelAnalysisState::uploaded, 10000);
    QCOMPARE(uploads, 2);
    int handedOut = 0;
    for (const AnalyzedChannelInfo& e : s.report->channels) handedOut += !e.assignedAddress.isNone() ? 1 : 0;
    QVERIFY2(handedOut >= 1 && handedOut < 6, qPrintable(QString::number(handedOut)));
    resetHolders({1});
  }

  // A channel measured free on a product of two receivers that stay on air (another family) says so in the report
  // and is never handed out; the report's switch shows the hand-out without the screen; the chart's IMD toggle
  // marks those carriers and the product.
  void reportMarksImdAndTheChartShowsWhy() {
    const FreeChannelImdCheck imdCheck(true);
    QList<SimChannelSetup> rack = *parseSimRack(
        QStringLiteral("01:synq8@470-510,02:synq8@470-510,03:synq8@470-510,04:synq7@470-510,05:synq7@470-510"));
    const SimPresetTable presets(SimFamily::of(SimModel::synq8), rack[0].band);
    const int onProductKHz = presets.steps(1, 4) * 25;
    rack[3].userFrequencyKHz = onProductKHz + 700;
    rack[4].userFrequencyKHz = onProductKHz + 1400;  // 2 x (f + 700) - (f + 1400) = f
    ViewRig rig(rack);
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 2, 3, 4, 5}));
    gSelectedAddressProvider().set(onA(1));
    FreqSpectrumHome home;
    QVERIFY(showTab(home));
    FreqSpectrumNotifier& s = spectrumOf(1);
    QTRY_COMPARE(rig.holder(1)->sqLevel, 2);
    QCoro::waitFor(s.setAnalysisGroup(1));
    QCOMPARE(s.analysisChannelCount, presets.channelCount(1));
    // As an analysis leaves it: 01-03 hear their own transmitters on channels 1-3, the rest is quiet.
    AnalysisReport report =
        AnalysisReport::newReport(1, 1, s.analysisChannelCount, *OrvikWirelessSystem::instance().getChannel(1));
    for (int c = 1; c <= s.analysisChannelCount; ++c)
      report.channels.append({c, presets.steps(1, c) * 25 / 1000.0, c <= 3 ? 40.0 : 5.0, ChannelId()});
    s.report = report;
    s.passCount = FreeChannelRule::countFree(report, FreeChannelRule::threshold(2));
    s.analysisState = FreeChannelAnalysisState::analyzed;
    Q_EMIT s.changed();

    QTRY_VERIFY(named<QWidget>(&home, "reportButton")->isEnabled());
    QTest::mouseClick(named<QPushButton>(&home, "reportButton"), Qt::LeftButton);
    FreeChannelUploadDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = visibleTopLevel<FreeChannelUploadDialog>()));
    FreeChannelUploadDataSource* rows = dialog->dataSource();
    auto addressCell = [rows](int channel, int role) {
      for (int r = 0; r < rows->rowCount(); ++r)
        if (rows->rows()[r].channel == channel) return rows->index(r, FreeChannelUploadDataSource::ColAdd).data(role);
      return QVariant();
    };
    QCOMPARE(rows->rows().first().channel, 4);
    // Before the upload: why channel 4 is left out, and where the next ones are planned to go.
    QCOMPARE(addressCell(4, Qt::DisplayRole).toString(), QStringLiteral("IMD: 2T3 of 04 and 05"));
    QCOMPARE(addressCell(5, Qt::DisplayRole).toString(), QStringLiteral("\u2192 01"));
    QCOMPARE(addressCell(6, Qt::DisplayRole).toString(), QStringLiteral("\u2192 02"));

    QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->statusLabel()->text(), QStringLiteral("Upload completed."), 20000);
    QTRY_VERIFY(dialog->uploadButton()->isEnabled());
    QList<int> assigned;
    for (const AnalyzedChannelInfo& e : s.report->channels)
      if (!e.assignedAddress.isNone()) assigned << e.channel;
    QVERIFY(!assigned.isEmpty());
    QVERIFY(!assigned.contains(4));
    // After it: what the upload did and why.
    QCOMPARE(addressCell(4, Qt::DisplayRole).toString(), QStringLiteral("IMD: 2T3 of 04 and 05"));

    // The switch turns the screen off in the settings and shows the hand-out without it: channel 4 goes out first.
    QVERIFY(dialog->imdScreenSwitch()->isChecked());
    QTest::mouseClick(dialog->imdScreenSwitch(), Qt::LeftButton);
    QVERIFY(!CoordinationProfile::load(VySharedPreferences::shared()).checkFreeChannels);
    QCOMPARE(addressCell(4, Qt::DisplayRole).toString(), QStringLiteral("\u2192 01"));
    QTest::mouseClick(dialog->imdScreenSwitch(), Qt::LeftButton);
    QVERIFY(CoordinationProfile::load(VySharedPreferences::shared()).checkFreeChannels);
    QCOMPARE(addressCell(4, Qt::DisplayRole).toString(), QStringLiteral("IMD: 2T3 of 04 and 05"));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!visibleTopLevel<FreeChannelUploadDialog>());

    // The chart marks what stays on air, 04 and 05, and their 2T3 on channel 4.
    auto* toggle = named<QPushButton>(&home, "imdToggle");
    QVERIFY(toggle && toggle->isVisible());
    QVERIFY(home.chart()->imdMarks().isEmpty());
    QTest::mouseClick(toggle, Qt::LeftButton);
    home.chart()->rebuildNow();
    auto has = [&home](ImdKind kind, int kHz) {
      for (const AnalysisChartRules::ImdMark& m : home.chart()->imdMarks())
        if (m.kind == kind && SpectrumGrid::toKHz(m.frequency) == kHz) return true;
      return false;
    };
    QVERIFY(has(ImdKind::carrier, onProductKHz + 700));
    QVERIFY(has(ImdKind::carrier, onProductKHz + 1400));
    QVERIFY(has(ImdKind::twoTone3, onProductKHz));
    QVERIFY(named<QWidget>(&home, "imdLegend")->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    home.chart()->rebuildNow();
    QVERIFY(home.chart()->imdMarks().isEmpty());
    resetHolders({1});
  }

  // While Analyze runs nothing else tunes the measuring receiver: a tap on the chart and the peak buttons wait, and
  // the report lists the group's presets. The analysis shows its progress ("7 / 13") and has a Stop.
  void analyzeKeepsTheReceiverToItself() {
    SpectrumTab tab;
    QVERIFY(tab.open(QSize(1400, 830)));
    ViewRig& rig = tab.rig;
    FreqSpectrumHome& home = *tab.home;
    FreqSpectrumNotifier& s = spectrumOf(1);
    QTRY_COMPARE(rig.holder(1)->sqLevel, 2);
    SpectrumPlot* chart = home.chart()->plot();
    // As a finished sweep leaves it: peaks to jump to.
    for (int i = 0; i < s.spotList.size(); ++i) s.spotList[i].level = 5 + (i % 40 == 20 ? 30 : 0);
    s.peakIndexList = *SpectrumGrid::peakIndexes(s.spotList);
    s.chartState = SpectrumChartState::finish;
    QCoro::waitFor(s.setAnalysisGroup(1));
    const int count = s.analysisChannelCount;
    QVERIFY(count >= 8);
    QTRY_VERIFY(named<QWidget>(&home, "topPeakButton")->isVisible());
    FrameTap tap(rig.server);

    QTest::mouseClick(named<QPushButton>(&home, "analyzeButton"), Qt::LeftButton);
    QTRY_VERIFY(s.analyzedCount >= 2 && s.analysisState == FreeChannelAnalysisState::analysing);
    QTRY_COMPARE(named<QLabel>(&home, "analysisProgress")->text(),
                 QStringLiteral("%1 / %2").arg(s.analyzedCount).arg(count));
    QVERIFY(named<QWidget>(&home, "analysisStopButton")->isVisible());
    QVERIFY(!named<QWidget>(&home, "analyzeButton")->isVisible());
    QTest::mouseClick(named<QPushButton>(&home, "topPeakButton"), Qt::LeftButton);
    QTest::mouseClick(named<QPushButton>(&home, "nextPeakButton"), Qt::LeftButton);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);  // taps, not a double click
    QTest::mouseClick(chart, Qt::LeftButton, {}, plotPoint(*chart, 472.5));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QTest::mouseClick(chart, Qt::LeftButton, {}, plotPoint(*chart, 471.0));
    QTRY_VERIFY_WITH_TIMEOUT(s.analysisState == FreeChannelAnalysisState::analyzed, 30000);
    QCOMPARE(tunedKHz(tap, 1), QList<int>{});  // no frequency was written meanwhile
    const SimPresetTable presets(SimFamily::of(SimModel::synq8), SimBand{470000, 474000});
    QCOMPARE(s.report->channels.size(), count);
    for (const AnalyzedChannelInfo& c : s.report->channels)
      QCOMPARE(SpectrumGrid::toKHz(c.frequency), presets.steps(1, c.channel) * 25);
    QTRY_VERIFY(named<QWidget>(&home, "analyzeButton")->isVisible());
    QCOMPARE(named<QLabel>(&home, "analysisProgress")->text(), QString());

    // Stop keeps what was measured and gives the receiver back.
    const SimChannelSettings before = rig.server.channelState(1)->settings;
    QCoro::waitFor(s.setAnalysisGroup(2));
    QTest::mouseClick(named<QPushButton>(&home, "analyzeButton"), Qt::LeftButton);
    QTRY_VERIFY(s.analyzedCount >= 2 && s.analysisState == FreeChannelAnalysisState::analysing);
    QTest::mouseClick(named<QPushButton>(&home, "analysisStopButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(s.analysisState == FreeChannelAnalysisState::analyzed, 10000);
    QVERIFY(s.analyzedCount < s.analysisChannelCount);
    QVERIFY(rig.server.channelState(1)->settings == before);
    resetHolders({1});
  }

  // Leaving the Spectrum tab ends an analysis; a page that goes ends its sweep or its RF monitor run. Each time the
  // receiver is back on the preset it was on.
  void leavingEndsTheRunAndGivesTheReceiverBack() {
    ViewRig rig(kNarrowRack);
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 2}));
    gSelectedAddressProvider().set(onA(1));
    gHomeTabProvider().set(1);
    const SimChannelSettings before = rig.server.channelState(1)->settings;
    auto back = [&] { return rig.server.channelState(1)->settings == before; };
    auto page = std::make_unique<FrequencyAnalysisPage>([](int) {});
    page->resize(1400, 800);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    FreqSpectrumNotifier& s = spectrumOf(1);
    QTRY_COMPARE(rig.holder(1)->sqLevel, 2);
    QCoro::waitFor(s.setAnalysisGroup(2));
    QTest::mouseClick(named<QPushButton>(page->spectrumHome(), "analyzeButton"), Qt::LeftButton);
    QTRY_VERIFY(s.analyzedCount >= 2);
    page->setTabIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(s.analysisState == FreeChannelAnalysisState::analyzed, 10000);
    QVERIFY(s.analyzedCount < s.analysisChannelCount);
    QVERIFY(back());
    page->setTabIndex(0);

    QTest::mouseClick(named<QPushButton>(page->spectrumHome(), "runButton"), Qt::LeftButton);
    QTRY_VERIFY(s.chartState == SpectrumChartState::running && s.selectedFrequency > 470.5);
    page.reset();
    QTRY_VERIFY_WITH_TIMEOUT(s.chartState == SpectrumChartState::finish, 10000);
    QVERIFY(back());

    page = std::make_unique<FrequencyAnalysisPage>([](int) {});
    page->resize(1400, 800);
    page->show();
    page->setTabIndex(1);
    QTest::mouseClick(named<QPushButton>(page->monitorHome(), "monitorRunButton"), Qt::LeftButton);
    QTRY_VERIFY(monitorOf(1).spotsA().size() >= 3);
    rig.holder(1)->setFrequency(471.5);  // something moves it meanwhile
    QTRY_COMPARE(rig.server.channelState(1)->settings.steps * 25, 471500);
    page.reset();
    QTRY_VERIFY_WITH_TIMEOUT(monitorOf(1).chartState == SpectrumChartState::finish, 10000);
    QTRY_VERIFY(back());
    resetHolders({1});
  }

  // Two antennas draw two lines and two read-outs; a click after the run picks a sample; one antenna draws one.
  void rfMonitor() {
    ViewRig rig(kNarrowRack);
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 2}));
    gSelectedAddressProvider().set(onA(9));  // no receiver there
    FreqMonitorHome home;
    QVERIFY(showTab(home));
    QCOMPARE(named<QLabel>(&home, "monitorFrequency")->text(), QStringLiteral("626.000 MHz"));

    gSelectedAddressProvider().set(onA(2));
    QTRY_VERIFY(home.showsTwoAntennas());
    QTRY_VERIFY(named<QWidget>(&home, "levelB")->isVisible());
    OrvikChannelNotifier* holder = rig.holder(2);
    QTRY_VERIFY(holder->frequency > 0);
    QTRY_COMPARE(named<QLabel>(&home, "monitorFrequency")->text(), QString::number(holder->frequency, 'f', 3) + " MHz");
    // Hidden (a sweep on the Spectrum tab retunes the receiver meanwhile), the tab shows the tuning once it is back.
    home.hide();
    const double before = holder->frequency;
    holder->frequency = before + 0.5;
    Q_EMIT holder->changed();
    home.show();
    QCOMPARE(named<QLabel>(&home, "monitorFrequency")->text(), QString::number(before + 0.5, 'f', 3) + " MHz");
    holder->frequency = before;
    Q_EMIT holder->changed();
    QTest::mouseClick(named<QPushButton>(&home, "monitorRunButton"), Qt::LeftButton);
    FreqMonitorNotifier& m = monitorOf(2);
    QTRY_VERIFY_WITH_TIMEOUT(m.spotsA().size() >= 15, 10000);
    QVERIFY(!named<QWidget>(&home, "monitorClearButton")->isVisible());
    QTest::mouseClick(named<QPushButton>(&home, "monitorStopButton"), Qt::LeftButton);
    QTRY_VERIFY(m.chartState == SpectrumChartState::finish);
    QTRY_VERIFY(named<QWidget>(&home, "monitorClearButton")->isVisible());
    VyLineChart* chart = home.chart()->chart();
    home.chart()->rebuildNow();
    QCOMPARE(chart->data().series.size(), 3);
    QCOMPARE(chart->data().minX, 0.0);
    QCOMPARE(chart->data().maxX, 30.0);

    // Click the fifth sample.
    const int index = 4;
    const QPointF sample(m.spotsA().at(index).x() - m.startTime, m.spotsA().at(index).y());
    const QRectF plot = chart->plotRect();
    const QPoint at = QPointF(plot.left() + sample.x() / 30.0 * plot.width(), plot.center().y()).toPoint();
    QTest::mouseMove(chart, at);
    QTest::mouseClick(chart, Qt::LeftButton, {}, at);
    QTRY_COMPARE(m.cursorIndex, index);
    QCOMPARE(named<OrvikColorBgLabel>(&home, "levelA")->text().value_or(QString()),
             OrvikHelper::getString_uV_from_dBuV(m.spotsA().at(index).y()));
    QCOMPARE(named<OrvikColorBgLabel>(&home, "levelB")->text().value_or(QString()),
             OrvikHelper::getString_uV_from_dBuV(m.spotsB().at(index).y()));

    gSelectedAddressProvider().set(onA(1));
    QTRY_VERIFY(!home.showsTwoAntennas());
    QTRY_VERIFY(!named<QWidget>(&home, "levelB")->isVisible());
    home.chart()->rebuildNow();
    QCOMPARE(chart->data().series.size(), 2);
    resetHolders({1, 2});
  }
};

QTEST_MAIN(TstFrequencyAnalysis)
#include "tst_frequency_analysis.moc"
