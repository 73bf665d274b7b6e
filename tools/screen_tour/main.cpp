// Walks the program's screens as an operator would, against an in-process simulated rack, and saves a picture of
// the main window at every step.
//   screen_tour [--out DIR]     (without --out the pictures go to a temporary folder that is removed at the end)
// Exits non-zero as soon as a step cannot find what it needs.
#include "models/rack_manager.h"
#include "my_uikits/orvik_input_dialog.h"
#include "my_uikits/vy_auto_dismiss_dialog.h"
#include "my_uikits/vy_floating_action_button.h"
#include "my_uikits/vy_line_chart.h"
#include "my_uikits/vy_confirm_dialog.h"
#include "my_uikits/vy_snack_bar.h"
#include "my_uikits/vy_vertical_interval_progress_bar.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/orvik_line_book.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/global_provider.h"
#include "providers/monitor_notifier.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "sim_rack_server.h"
#include "sim_rack_setup.h"
#include "my_uikits/circular_button.h"
#include "providers/freq_monitor_notifier.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/freq_spectrum_notifier.h"
#include "views/analysis/analysis_line_color_dialog.h"
#include "views/analysis/analysis_squelch_column.h"
#include "views/analysis/free_channel_upload_dialog.h"
#include "views/analysis/freq_monitor_chart.h"
#include "views/analysis/freq_monitor_home.h"
#include "views/analysis/freq_spectrum_chart.h"
#include "views/analysis/freq_spectrum_home.h"
#include "views/analysis/frequency_analysis_page.h"
#include "views/analysis/spectrum_markers.h"
#include "views/analysis/spectrum_plot.h"
#include "views/analysis/spectrum_waterfall.h"
#include "views/arrangement/device_arrangement_page.h"
#include "views/arrangement/rack_widget.h"
#include "views/arrangement/receiver_widget.h"
#include "views/arrangement/rx_channel_widget.h"
#include "views/control_dialog/orvik_channel_control_dialog.h"
#include "views/event_log/event_log_window.h"
#include "views/home.h"
#include "views/monitor/monitor_channel_widget.h"
#include "views/monitor/monitor_drawer.h"
#include "views/monitor/monitor_page.h"
#include "views/my_app.h"
#include "views/scanner/ports_dialog.h"
#include "views/scanner/receiver_scanner_bar.h"
#include "views/scanner/receiver_scanner_data_source.h"
#include "views/scanner/receiver_scanner_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTableWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {
// The default size of the main window, which --size can replace.
constexpr QSize kWindowSize(1400, 830);
// The second size at which every picture is taken, whatever the first one is.
constexpr QSize kLaptopSize(1366, 768);

// Ends the tour from any depth of helper calls. main() catches it, and unwinding runs the scope
// guard of the two-line steps on the way.
struct StepFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Plays the operator: it clicks and types into the real widgets, waits for the program to react
// and saves pictures. All failures go through fail(), which puts the current step in front of the
// reason. The window is held by reference and has to outlive the tour.
class Tour {
 public:
  Tour(QWidget& window, QString outDir) : _window(window), _outDir(std::move(outDir)) {}

  // Names the step for failure messages; it stays in force until the next call.
  void step(const QString& name) { _step = name; }

  // Polls the condition and runs the event loop for 20 ms between tries. The program lives in this
  // same thread, so a plain sleep would keep the awaited change from happening. The condition is
  // tested before the clock, which lets a state already reached pass without delay.
  void waitFor(const std::function<bool()>& condition, int timeoutMs, const QString& what) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
      if (clock.elapsed() > timeoutMs) fail(QStringLiteral("timed out waiting for ") + what);
      QTest::qWait(20);
    }
  }

  // Searches all descendants of the root by object name and type. Since fail() throws, the result
  // is not null and callers use it directly.
  template <typename T>
  T* need(QObject* root, const QString& name) {
    T* found = root->findChild<T*>(name);
    if (!found) fail(QStringLiteral("cannot find ") + name);
    return found;
  }

  // Looks among the top-level widgets because menus and dialogs are windows of their own. It waits
  // up to 2 s for a visible one of the type; if several are visible, the last in Qt's list is
  // taken.
  template <typename T>
  T* needPopup(const QString& what) {
    T* found = nullptr;
    waitFor(
        [&found] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) found = t;
          return found != nullptr;
        },
        2000, what);
    return found;
  }

  // A null point stands for the centre of the widget. QPoint(0, 0) is null as well, so the top
  // left corner cannot be asked for. The short wait lets the click's effects run before the next
  // step.
  void click(QWidget* widget, QPoint at = {}) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    QTest::qWait(50);
  }

  void chooseMenuEntry(const QString& entry) {
    QMenu* menu = needPopup<QMenu>(QStringLiteral("a menu"));
    for (QAction* action : menu->actions()) {
      // Compares the end of the label, so an entry may carry other text in front. The first match
      // is used, and an entry that is a suffix of an earlier one would pick that earlier one.
      if (action->text().trimmed().endsWith(entry)) {
        // Clicks the entry's rectangle instead of triggering the action, so the menu also closes
        // as it does under a hand.
        click(menu, menu->actionGeometry(action).center());
        return;
      }
    }
    fail(QStringLiteral("the menu has no entry ") + entry);
  }

  // The window with whatever floats over it (menus, dialogs), as the operator sees it: at the tour's size, and
  // again at a laptop's 1366 x 768 in a folder of its own.
  void shot(const QString& file) {
    QTest::qWait(100);
    save(grabWithPopups(), QDir(_outDir).filePath(file + QStringLiteral(".png")));
    // Taken from the window and not from the constant, so that a size given with --size is
    // restored too. "01_scanning" gives 01_scanning.png and 1366x768/01_scanning.png.
    const QSize usual = _window.size();
    resizeAndSettle(kLaptopSize);
    save(grabWithPopups(), QDir(_outDir).filePath(QStringLiteral("1366x768/") + file + QStringLiteral(".png")));
    resizeAndSettle(usual);  // the next step finds everything where it was
  }

  void resizeAndSettle(QSize size) {
    // The window may take its new size later than this call, so the size is awaited before the
    // layouts are. A window that cannot shrink to the requested size fails the step here.
    _window.resize(size);
    waitFor([this, size] { return _window.size() == size; }, 2000, QStringLiteral("the window to take its size"));
    QTest::qWait(250);  // the layouts, the rack slots and the charts follow the new size
  }

  QPixmap grabWithPopups() {
    // Grabbing a widget paints it and its children, but not other top-level windows. Those are
    // painted on afterwards.
    QPixmap picture = _window.grab();
    QPainter painter(&picture);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w == &_window || !w->isVisible()) continue;
      // The popup's corner goes through global coordinates into the window's own, so it is drawn
      // where it floats on the screen. Parts outside the window are cut off.
      painter.drawPixmap(_window.mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->grab());
    }
    // The painter has to let go of the pixmap before it is returned and saved.
    painter.end();
    return picture;
  }

  void save(const QPixmap& picture, const QString& path) {
    // Creates the folder on demand, which is how the 1366x768 folder comes into being with the
    // first picture.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !picture.save(path, "PNG"))
      fail(QStringLiteral("cannot write ") + path);
    std::printf("%s\n", qPrintable(path));
  }

  [[noreturn]] void fail(const QString& why) {
    throw StepFailed((_step + QStringLiteral(": ") + why).toStdString());
  }

 private:
  QWidget& _window;
  QString _outDir;
  QString _step;
};

// Flattens racks, receivers and slots in that order. With a 4-channel receiver followed by a
// 2-channel one, indices 0 to 3 belong to the first and 4 and 5 to the second. The steps call it
// anew instead of keeping the list, as slots are added along the way.
QList<RxChannelWidget*> slotsOf(DeviceArrangementPage& page) {
  QList<RxChannelWidget*> all;
  for (RackWidget* rack : page.rackWidgets())
    for (ReceiverWidget* rx : rack->receiverWidgets()) all << rx->channelSlots();
  return all;
}

// Builds one rack from an empty page, and each step rests on the one before: the scan supplies the
// addresses, the receivers supply the slots, and binding joins the two. The rename then leaves the
// unsaved change that the closing question needs.
void deviceArrangementSteps(Tour& tour, Home& home, SimRackServer& rack) {
  auto* page = home.findChild<DeviceArrangementPage*>();
  if (!page) tour.fail(QStringLiteral("no Device Arrangement page"));
  ReceiverScannerBar* bar = page->scanner()->bar();

  tour.step(QStringLiteral("start-up scan"));
  // Nothing is clicked for this; the program starts its scan by itself once the window is up.
  tour.waitFor([bar] { return bar->isScanningShown(); }, 3000, QStringLiteral("the scan to start"));
  // Two channels together with a busy indicator give a picture from the middle of the scan, with
  // rows already in the table.
  tour.waitFor([bar] { return bar->busyIndicator() && OrvikWirelessSystem::instance().getFoundChannelCount() >= 2; },
               10000, QStringLiteral("the first channels"));
  tour.shot(QStringLiteral("01_scanning"));

  tour.step(QStringLiteral("scan result"));
  tour.waitFor([page] { return page->scanner()->scanFinished(); }, 30000, QStringLiteral("the scan to end"));
  tour.shot(QStringLiteral("02_scan_result"));

  tour.step(QStringLiteral("ports dialog"));
  // Held by a QPointer, so that the wait below sees null instead of a dangling pointer if the
  // dialog is deleted early.
  QPointer<PortsDialog> ports = bar->openPortsDialog();
  tour.waitFor([ports] { return ports && ports->isVisible(); }, 2000, QStringLiteral("the Ports dialog"));
  tour.shot(QStringLiteral("02b_ports_dialog"));
  ports->close();

  tour.step(QStringLiteral("add a rack with receivers"));
  tour.click(page->addButton());
  tour.waitFor([page] { return page->rackWidgets().size() == 1; }, 2000, QStringLiteral("the new rack"));
  tour.click(page->rackWidgets().first()->menuButton());
  tour.shot(QStringLiteral("03_rack_menu"));
  tour.chooseMenuEntry(QStringLiteral("+ 4CH Receiver"));
  tour.click(page->rackWidgets().first()->menuButton());
  tour.chooseMenuEntry(QStringLiteral("+ 2CH Receiver"));
  tour.waitFor([page] { return slotsOf(*page).size() == 6; }, 2000, QStringLiteral("six channel slots"));
  tour.shot(QStringLiteral("04_rack_with_receivers"));

  tour.step(QStringLiteral("bind slots"));
  // Five addresses for six slots: the last slot stays unbound and shows up empty in the pictures.
  // 09 lands at index 4, which the offline step relies on.
  const QStringList addresses = {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("05"),
                                 QStringLiteral("06"), QStringLiteral("09")};
  for (int i = 0; i < addresses.size(); ++i) {
    // Looked up in each round, so no slot pointer is carried over from before the previous
    // binding.
    RxChannelWidget* slot = slotsOf(*page).at(i);
    tour.click(tour.need<QWidget>(slot, QStringLiteral("slotAddress")));
    // One picture of the channel menu is enough, taken while the first slot's menu is open.
    if (i == 0) tour.shot(QStringLiteral("05_channel_menu"));
    tour.chooseMenuEntry(addresses.at(i));
  }
  tour.waitFor(
      [page] {
        auto* rf = slotsOf(*page).first()->findChild<VyVerticalIntervalProgressBar*>(QStringLiteral("slotRf"));
        // The bar's shown level has to catch up with its real one, otherwise the picture would
        // catch it in mid-movement. The test for > 0 rules out a bar where both are still 0.
        return rf && rf->shownLevel() > 0 && rf->shownLevel() == rf->level();
      },
      8000, QStringLiteral("live levels in the first slot"));
  tour.shot(QStringLiteral("06_slots_live"));

  tour.step(QStringLiteral("a channel that stops answering"));
  // Silences address 9 alone, the one bound to slot index 4. It answers again after the picture,
  // because the Monitor steps later wait for every tile to be live.
  rack.setChannelSilent(9, true);
  tour.waitFor([page] { return slotsOf(*page).at(4)->showsError(); }, 8000, QStringLiteral("09 to go offline"));
  tour.shot(QStringLiteral("07_offline_slot"));
  rack.setChannelSilent(9, false);

  tour.step(QStringLiteral("rename the rack"));
  tour.click(page->rackWidgets().first()->menuButton());
  tour.chooseMenuEntry(QStringLiteral("Rename"));
  auto* rename = tour.needPopup<OrvikInputDialog>(QStringLiteral("the rename dialog"));
  // Selecting everything makes the typed text replace the old name instead of being added to it.
  rename->field()->selectAll();
  QTest::keyClicks(rename->field(), QStringLiteral("Stage left"));
  tour.shot(QStringLiteral("08_rename"));
  tour.click(rename->okButton());
  tour.waitFor([page] { return page->rackWidgets().first()->nameLabel()->text() == u"Stage left"; }, 2000,
               QStringLiteral("the new name"));

  tour.step(QStringLiteral("close with unsaved changes"));
  home.close();
  auto* question = tour.needPopup<VyConfirmDialog>(QStringLiteral("the unsaved-changes question"));
  tour.shot(QStringLiteral("09_unsaved_changes"));
  // Escape has to count as "do not close": the remaining steps use this same window, so the wait
  // checks that it is still visible.
  QTest::keyClick(question, Qt::Key_Escape);
  tour.waitFor([&home] { return home.isVisible() && !QApplication::activePopupWidget(); }, 2000,
               QStringLiteral("the window to stay"));
}

// ---- Frequency Analysis ----------------------------------------------------------------------------------------

void selectReceiver(Tour& tour, FrequencyAnalysisPage& page, int address) {
  ReceiverScannerView* scanner = page.scanner();
  // The row depends on the table's current order, so it is looked up by address. A negative row
  // means that the address is not listed.
  const int row = scanner->dataSource()->rowOfAddress(ChannelId::onFirstLine(address));
  if (row < 0) tour.fail(QStringLiteral("no row for ") + QString::number(address));
  const QRect cell = scanner->table()->visualRect(scanner->dataSource()->index(row, ReceiverScannerDataSource::ColAdd));
  // visualRect() gives viewport coordinates, so the click goes to the viewport; sent to the table
  // itself it would be off by the header.
  tour.click(scanner->table()->viewport(), cell.center());
  tour.waitFor([address] { return gSelectedAddressProvider().value() == ChannelId::onFirstLine(address); }, 2000,
               QStringLiteral("the receiver to be selected"));
}

// Converts chart values to a pixel, with y turned round because pixels grow downwards. With a plot
// from x 50, 600 wide, and an axis from 0 to 10, x = 3 gives 50 + 0.3 * 600 = 230. With the bottom
// at 220, a height of 200 and levels from 0 to 100, y = 35 gives 220 - 70 = 150. Both axes need a
// range above zero.
QPoint chartPoint(const VyLineChart& chart, double x, double y) {
  const QRectF plot = chart.plotRect();
  const VyLineChartData& d = chart.data();
  return QPointF(plot.left() + (x - d.minX) / (d.maxX - d.minX) * plot.width(),
                 plot.bottom() - (y - d.minY) / (d.maxY - d.minY) * plot.height())
      .toPoint();
}

// Works through the two analysis tabs in a fixed order. The sweep of receiver 1 comes first
// because the peaks, markers, overlay and waterfall steps all use the spots it leaves in
// `spectrum`. The later steps put back views and switches they changed, so the next one finds a
// plain chart.
void frequencyAnalysisSteps(Tour& tour, Home& home) {
  auto* page = home.findChild<FrequencyAnalysisPage*>();
  if (!page) tour.fail(QStringLiteral("no Frequency Analysis page"));
  FreqSpectrumHome* spectrumTab = page->spectrumHome();
  OrvikProviders& providers = OrvikProviders::instance();

  tour.step(QStringLiteral("open Frequency Analysis"));
  QTabBar* mainTabs = home.tabWidget()->tabBar();
  tour.click(mainTabs, mainTabs->tabRect(1).center());
  tour.waitFor([&home] { return home.tabWidget()->currentIndex() == 1; }, 2000, QStringLiteral("the tab"));
  selectReceiver(tour, *page, 1);
  FreqSpectrumNotifier& spectrum = providers.getSpectrumProvider(1).read();
  SpectrumPlot* chart = spectrumTab->chart()->plot();
  // An upper edge above 400 is taken as the sign that the receiver's own band has replaced the
  // initial view.
  tour.waitFor([chart] { return chart->view().to > 400; }, 5000, QStringLiteral("the receiver's band"));
  tour.shot(QStringLiteral("20_spectrum_idle"));

  tour.step(QStringLiteral("a full sweep"));
  // The whole band in 125 kHz steps: a fifth of the 25 kHz sweep's time, so the tour stays within its limit.
  tour.click(tour.need<QPushButton>(spectrumTab, QStringLiteral("step125")));
  tour.click(tour.need<QPushButton>(spectrumTab, QStringLiteral("runButton")));
  // Two seconds into the sweep the chart holds a part of the curve, which is what this picture is
  // meant to show.
  tour.waitFor(
      [&spectrum] { return spectrum.chartState == SpectrumChartState::running && spectrum.elapsedSeconds >= 2; }, 10000,
      QStringLiteral("the sweep to run"));
  tour.shot(QStringLiteral("21_sweep_running"));
  tour.waitFor([&spectrum] { return spectrum.chartState == SpectrumChartState::finish; }, 180000,
               QStringLiteral("the sweep to end"));
  tour.shot(QStringLiteral("22_sweep_done"));

  tour.step(QStringLiteral("peaks"));
  tour.click(tour.need<QPushButton>(spectrumTab, QStringLiteral("topPeakButton")));
  tour.waitFor(
      [&spectrum] {
        // Both halves matter: value() returns 0 for an index outside the list, so with peakCursor
        // at -1 a cursor resting on spot 0 would pass as the top peak.
        return spectrum.peakCursor >= 0 && spectrum.cursorIndex == spectrum.peakIndexList.value(spectrum.peakCursor);
      },
      3000, QStringLiteral("the cursor on the top peak"));
  tour.shot(QStringLiteral("23_top_peak"));
  tour.click(tour.need<QPushButton>(spectrumTab, QStringLiteral("nextPeakButton")));
  tour.waitFor([&spectrum] { return spectrum.cursorIndex == spectrum.peakIndexList.value(spectrum.peakCursor); }, 3000,
               QStringLiteral("the cursor on the next peak"));

  tour.step(QStringLiteral("a tap that tunes"));
  OrvikChannelNotifier* holder = &providers.getChannelProvider(1)->read();
  const double target = 500.0;
  const QPoint at = QPointF(chart->xOf(target), chart->yOf(35)).toPoint();
  QTest::mouseMove(chart, at);
  tour.click(chart, at);
  // Accepts anything within 0.05 MHz of the target, that is between 499.95 and 500.05, because a
  // tap hits a pixel and not an exact frequency.
  tour.waitFor([holder, target] { return holder && std::abs(holder->frequency - target) < 0.05; }, 3000,
               QStringLiteral("the receiver tuned to 500 MHz"));
  QTest::mouseMove(chart, at);
  tour.shot(QStringLiteral("24_tap_tuned"));

  tour.step(QStringLiteral("zoomed in around the tuned frequency, levels in dBm"));
  chart->zoomBy(0.08, target);
  tour.click(tour.need<QPushButton>(spectrumTab, QStringLiteral("levelUnitButton")));
  tour.waitFor([chart] { return !chart->view().isFull() && chart->unit() == SpectrumAxes::LevelUnit::dBm; }, 2000,
               QStringLiteral("the zoomed view in dBm"));
  tour.shot(QStringLiteral("24a_spectrum_zoomed"));
  // Back to dBuV and the whole band. The marker clicks below need every peak to lie inside the
  // view.
  spectrumTab->chart()->setLevelUnit(SpectrumAxes::LevelUnit::dBuV);
  tour.click(tour.need<QPushButton>(spectrumTab, QStringLiteral("fullBandButton")));
  tour.waitFor([chart] { return chart->view().isFull(); }, 2000, QStringLiteral("the whole band again"));

  tour.step(QStringLiteral("two markers and the peak list"));
  const QList<SpectrumMarkers::Peak> peaks = SpectrumMarkers::strongestPeaks(spectrum.spotList);
  // The loop below indexes two peaks, so the count is checked first.
  if (peaks.size() < 2) tour.fail(QStringLiteral("fewer than two peaks"));
  for (int i = 0; i < 2; ++i) {
    // Waits longer than the system's double-click interval. Otherwise the second marker click
    // could be joined with the one before it into a double click and set no marker.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    // The column comes from the peak's frequency; the height is just the middle of the plot, well
    // inside it.
    QTest::mouseClick(chart, Qt::LeftButton, Qt::ShiftModifier,
                      QPointF(chart->xOf(peaks[i].frequency), chart->plotRect().center().y()).toPoint());
  }
  tour.waitFor([chart] { return chart->markers().size() == 2; }, 2000, QStringLiteral("two markers"));
  tour.shot(QStringLiteral("24b_spectrum_markers"));
  tour.click(tour.need<QPushButton>(spectrumTab, QStringLiteral("peaksButton")));
  tour.waitFor([spectrumTab] { return spectrumTab->chart()->peaksPopup() && spectrumTab->chart()->peaksPopup()->isVisible(); },
               2000, QStringLiteral("the peak list"));
  tour.shot(QStringLiteral("24c_peak_list"));
  spectrumTab->chart()->peaksPopup()->close();
  QTest::keyClick(chart, Qt::Key_Escape);

  tour.step(QStringLiteral("TV channels of a country over the band"));
  tour.click(tour.need<QPushButton>(spectrumTab, QStringLiteral("tvButton")));
  QMenu* tvMenu = nullptr;
  // The menu is looked up inside the condition because it may not exist yet when the wait begins.
  // The assignment also leaves the found menu in tvMenu for the lines below.
  tour.waitFor([&] { return (tvMenu = spectrumTab->findChild<QMenu*>(QStringLiteral("tvMenu"))) && tvMenu->isVisible(); },
               2000, QStringLiteral("the TV menu"));
  QAction* europe = tvMenu->findChild<QAction*>(QStringLiteral("tvCountry_europe"));
  if (!europe) tour.fail(QStringLiteral("no Europe in the TV menu"));
  // The action is triggered directly instead of through a click, so the menu is closed by hand
  // afterwards.
  europe->trigger();
  tvMenu->close();
  tour.waitFor([chart] { return !chart->tvColumns().isEmpty(); }, 3000, QStringLiteral("the TV channels"));
  tour.shot(QStringLiteral("24d_tv_channels"));
  spectrumTab->chart()->setShowTv(false);

  tour.step(QStringLiteral("an earlier scan laid over the sweep"));
  {
    // As a handheld analyser writes it: a header, semicolons, decimal commas, dBm; this one saw 8 dB more.
    QTemporaryDir scans;
    QFile file(scans.filePath(QStringLiteral("handheld_scan.csv")));
    if (!file.open(QIODevice::WriteOnly)) tour.fail(QStringLiteral("no file for the scan"));
    QByteArray text = "Frequency [MHz];Level [dBm]\r\n";
    // Every fourth spot is enough for a curve, and spots that were not measured are left out. The
    // level is turned from dBuV to dBm by subtracting 107, as holds for 50 ohms, then raised by 8.
    // A spot at 614.125 MHz with 42 dBuV becomes "614,125;-57,0".
    for (int i = 0; i < spectrum.spotList.size(); i += 4)
      if (spectrum.spotList[i].level > SpectrumGrid::kUnmeasured)
        text += QString::number(spectrum.spotList[i].frequency, 'f', 3).replace(u'.', u',').toUtf8() + ';' +
                QString::number(spectrum.spotList[i].level - 107 + 8, 'f', 1).replace(u'.', u',').toUtf8() + "\r\n";
    file.write(text);
    // Closing flushes the text to disk before the chart opens the file by name. The temporary
    // folder is removed at the end of this block, after the load.
    file.close();
    QString error;
    if (!spectrumTab->loadOverlay(file.fileName(), &error)) tour.fail(QStringLiteral("the scan was refused: ") + error);
  }
  tour.waitFor([chart] { return chart->overlayCount() == 1; }, 2000, QStringLiteral("the overlay"));
  tour.shot(QStringLiteral("24e_overlay"));
  spectrumTab->chart()->removeOverlay(0);

  tour.step(QStringLiteral("a continuous sweep over a waterfall"));
  {
    FreqSpectrumChart* spectrumChart = spectrumTab->chart();
    SpectrumWaterfall* waterfall = spectrumChart->waterfall();
    auto* waterfallButton = tour.need<QPushButton>(spectrumTab, QStringLiteral("waterfallButton"));
    // The button is a toggle: clicking it while it is already on would hide the waterfall.
    if (!waterfallButton->isChecked()) tour.click(waterfallButton);
    tour.waitFor([waterfall] { return waterfall->isVisible(); }, 2000, QStringLiteral("the waterfall"));
    // Minutes of watching stand in as earlier passes: the finished sweep again, 4 s apart, with a carrier that was
    // switched on a minute and a half ago and the noise of each pass.
    QList<SpectrumSpot> earlier = spectrum.spotList;
    // A point 37% of the way up the band. For a band from 470 to 870 MHz it would be 618 MHz.
    const double carrier = spectrum.startFrequency + (spectrum.endFrequency - spectrum.startFrequency) * 0.37;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Counts down so that the passes go in oldest first: pass 40 is stamped 160 s ago, pass 1 is
    // stamped 4 s ago.
    for (int pass = 40; pass >= 1; --pass) {
      // Each pass starts from the untouched sweep. Changing `earlier` itself would pile up the
      // noise from pass to pass.
      QList<SpectrumSpot> spots = earlier;
      for (int i = 0; i < spots.size(); ++i) {
        if (spots[i].level <= SpectrumGrid::kUnmeasured) continue;
        // Repeatable noise from -3 to +3 dB: the remainder is 0 to 6, less 3. For i = 1 and pass =
        // 1 the sum is 112648, the remainder 4 and the offset +1. No random source is used, so the
        // same sweep gives the same pattern.
        spots[i].level += ((i * 7919 + pass * 104729) % 7) - 3;
        // Passes 21 to 1 carry the signal, which makes it begin 84 s ago. It is set after the
        // noise, so its level is a steady 52. The window of 0.1 MHz to each side is wider than the
        // 0.125 MHz step and thus catches at least one spot.
        if (pass < 22 && std::abs(spots[i].frequency - carrier) < 0.1) spots[i].level = 52;
      }
      waterfall->addPass(spots, now.addSecs(-4 * pass));
    }
    tour.click(tour.need<QPushButton>(spectrumTab, QStringLiteral("sweepContinuous")));
    tour.click(tour.need<QPushButton>(spectrumTab, QStringLiteral("runButton")));
    // The 40 rows added above and two more from the running sweep make 42.
    tour.waitFor([waterfall] { return waterfall->rowCount() >= 42; }, 120000, QStringLiteral("two passes"));
    tour.shot(QStringLiteral("24f_waterfall"));
    tour.click(tour.need<QPushButton>(spectrumTab, QStringLiteral("stopButton")));
    // The stop has to take effect before the sweep mode is changed back and the waterfall hidden,
    // which returns the tab to the state it had before this step.
    tour.waitFor([&spectrum] { return spectrum.chartState == SpectrumChartState::finish; }, 10000,
                 QStringLiteral("the sweep to stop"));
    tour.click(tour.need<QPushButton>(spectrumTab, QStringLiteral("sweepSingle")));
    tour.click(waterfallButton);
  }

  tour.step(QStringLiteral("free-channel analysis"));
  auto* groupSelector = tour.need<QPushButton>(spectrumTab, QStringLiteral("groupSelector"));
  // The selector is usable once the receiver's group count is known, so the click waits for both.
  tour.waitFor([&spectrum, groupSelector] { return spectrum.maxGroup > 0 && groupSelector->isEnabled(); }, 5000,
               QStringLiteral("the receiver's groups"));
  tour.click(groupSelector);
  tour.shot(QStringLiteral("25_group_menu"));
  tour.chooseMenuEntry(QStringLiteral("01"));
  tour.waitFor([&spectrum] { return spectrum.analysisGroup == 1 && spectrum.analysisChannelCount > 0; }, 3000,
               QStringLiteral("the group's channels"));
  tour.click(tour.need<QPushButton>(spectrumTab, QStringLiteral("analyzeButton")));
  // Three analysed channels give a picture of the analysis in progress rather than at its start or
  // end.
  tour.waitFor([&spectrum] { return spectrum.analyzedCount >= 3; }, 10000, QStringLiteral("the analysis to run"));
  tour.shot(QStringLiteral("26_analysing"));
  tour.waitFor([&spectrum] { return spectrum.analysisState == FreeChannelAnalysisState::analyzed; }, 60000,
               QStringLiteral("the analysis to end"));
  // Nothing free at this squelch: raise it until something is, as an operator would.
  for (int i = 0; i < 5 && spectrum.passCount == 0; ++i) {
    // Up to five presses, with 400 ms after each for the result to be worked out again. If no
    // channel is free after the fifth, the wait below fails the step.
    tour.click(spectrumTab->squelchColumn()->upButton());
    QTest::qWait(400);
  }
  tour.waitFor([&spectrum] { return spectrum.passCount > 0; }, 3000, QStringLiteral("a free channel"));
  tour.shot(QStringLiteral("27_analysed"));

  tour.step(QStringLiteral("line colour"));
  tour.click(tour.need<QWidget>(spectrumTab, QStringLiteral("interferenceColorKey")));
  auto* colours = tour.needPopup<AnalysisLineColorDialog>(QStringLiteral("the colour dialog"));
  tour.shot(QStringLiteral("28_pick_color"));
  // Leaves without applying a colour, so the pictures that follow keep the usual ones.
  colours->reject();

  tour.step(QStringLiteral("report and upload"));
  tour.click(tour.need<QPushButton>(spectrumTab, QStringLiteral("reportButton")));
  auto* report = tour.needPopup<FreeChannelUploadDialog>(QStringLiteral("the report"));
  tour.shot(QStringLiteral("29_report"));
  tour.click(report->sortByLevelButton());
  tour.click(report->uploadButton());
  tour.waitFor([report] { return report->statusLabel()->text() == u"Upload completed."; }, 30000,
               QStringLiteral("the upload to end"));
  tour.shot(QStringLiteral("30_uploaded"));
  tour.click(report->closeButton());
  // While the report is modal it blocks the main window, and the next click would have no effect.
  tour.waitFor([] { return !QApplication::activeModalWidget(); }, 2000, QStringLiteral("the report to close"));

  tour.step(QStringLiteral("intermodulation marks"));
  auto* imdToggle = tour.need<QPushButton>(spectrumTab, QStringLiteral("imdToggle"));
  tour.click(imdToggle);
  tour.waitFor([spectrumTab] { return !spectrumTab->chart()->imdMarks().isEmpty(); }, 3000,
               QStringLiteral("the rack's carriers and products"));
  tour.shot(QStringLiteral("30b_imd_marks"));
  // Takes the marks away again with the same toggle.
  tour.click(imdToggle);

  tour.step(QStringLiteral("RF monitor with two antennas"));
  QTabBar* analysisTabs = page->tabs()->tabBar();
  tour.click(analysisTabs, analysisTabs->tabRect(1).center());
  tour.waitFor([] { return gFrAnTabProvider().value() == 1; }, 2000, QStringLiteral("the RF Monitor tab"));
  selectReceiver(tour, *page, 5);  // a synq7: both antennas
  FreqMonitorHome* monitorTab = page->monitorHome();
  // Waits for the tab to have followed the new selection before the monitor of address 5 is
  // started.
  tour.waitFor([monitorTab] { return monitorTab->showsTwoAntennas(); }, 3000, QStringLiteral("two antennas"));
  FreqMonitorNotifier& monitor = providers.getRfMonitorProvider(5).read();
  tour.click(tour.need<QPushButton>(monitorTab, QStringLiteral("monitorRunButton")));
  // More than 6 s of levels are collected so that the tap at 3 s below falls well inside the run.
  tour.waitFor([&monitor] { return monitor.lastTime - monitor.startTime > 6; }, 15000, QStringLiteral("6 s of levels"));
  tour.shot(QStringLiteral("31_rf_monitor_running"));
  tour.click(tour.need<QPushButton>(monitorTab, QStringLiteral("monitorStopButton")));
  tour.waitFor([&monitor] { return monitor.chartState == SpectrumChartState::finish; }, 3000,
               QStringLiteral("the run to stop"));
  VyLineChart* monitorChart = monitorTab->chart()->chart();
  // The newest sample does not count as picked: with 60 samples the cursor has to be between 0 and
  // 58. A cursor resting at the end of the run is thus not mistaken for the result of the tap.
  const auto picked = [&monitor] {
    return monitor.cursorIndex >= 0 && monitor.cursorIndex < int(monitor.spotsA().size()) - 1;
  };
  // A busy machine may still be laying the chart out after the last picture; a second tap then finds it settled.
  QPoint sample;
  // Up to three taps, each given about a second to show an effect. The point is worked out anew
  // per attempt because the plot rectangle may have moved in between.
  for (int attempt = 0; attempt < 3 && !picked(); ++attempt) {
    sample = chartPoint(*monitorChart, 3.0, 35);
    QTest::mouseMove(monitorChart, sample);
    tour.click(monitorChart, sample);
    for (int i = 0; i < 50 && !picked(); ++i) QTest::qWait(20);
  }
  tour.waitFor(picked, 1000, QStringLiteral("a sample picked"));
  QTest::mouseMove(monitorChart, sample);
  tour.shot(QStringLiteral("32_rf_monitor_picked"));
  tour.click(tour.need<QPushButton>(monitorTab, QStringLiteral("monitorClearButton")));
}

// The Monitor tab: the drawer on the first visit, ticking, a drag, the control dialog of each family with a typed
// frequency and a refused one, and a tile whose channel stops answering.
void monitorSteps(Tour& tour, Home& home, SimRackServer& rack) {
  auto* page = home.findChild<MonitorPage*>();
  if (!page) tour.fail(QStringLiteral("no Monitor page"));
  MonitorDrawer* drawer = page->drawer();
  // Gives null when the address has no provider, and looks the holder up on each call instead of
  // keeping a pointer to it.
  const auto holderOf = [](int address) -> OrvikChannelNotifier* {
    ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(address);
    return entry ? &entry->read() : nullptr;
  };
  const auto allTilesLive = [page] {
    // A tile counts as live with a holder that is online, at least two level readings and a name.
    // The check after the loop matters because an empty page would otherwise pass as "all tiles
    // live".
    for (MonitorChannelWidget* tile : page->tiles()) {
      OrvikChannelNotifier* holder = tile->boundHolder();
      if (!holder || holder->isOffline || holder->adcReadingCount < 2 || holder->name.isEmpty()) return false;
    }
    return !page->tiles().isEmpty();
  };

  tour.step(QStringLiteral("first visit of the Monitor tab"));
  QTabBar* tabs = home.tabWidget()->tabBar();
  tour.click(tabs, tabs->tabRect(2).center());
  // Waits for the end of the drawer's movement as well, so that it is fully in view.
  tour.waitFor([drawer] { return drawer->isOpen() && drawer->isSettled(); }, 3000, QStringLiteral("the drawer"));
  tour.shot(QStringLiteral("40_monitor_drawer"));

  tour.step(QStringLiteral("tick channels in the drawer"));
  // The same box is clicked twice. The channel has to leave the list and come back, because the
  // later steps want the full set of tiles.
  auto* tick = tour.need<QCheckBox>(page->scanner(), QStringLiteral("tick_06"));
  tour.click(tick);
  tour.waitFor([] { return !gMonitorProvider().addressList.contains(ChannelId::onFirstLine(6)); }, 2000,
               QStringLiteral("06 to leave the list"));
  tour.shot(QStringLiteral("41_monitor_unticked"));
  tour.click(tick);
  tour.waitFor([] { return gMonitorProvider().addressList.contains(ChannelId::onFirstLine(6)); }, 2000,
               QStringLiteral("06 to come back"));
  tour.click(drawer, QPoint(200, 200));
  // The drawer has to be gone before the drag, since the press goes to whatever lies under the
  // pointer.
  tour.waitFor([drawer] { return !drawer->isVisible(); }, 2000, QStringLiteral("the drawer to close"));

  tour.step(QStringLiteral("live tiles"));
  tour.waitFor(allTilesLive, 10000, QStringLiteral("a reading on every tile"));
  tour.shot(QStringLiteral("42_monitor_tiles"));

  tour.step(QStringLiteral("drag a tile"));
  MonitorChannelWidget* last = page->tiles().last();
  MonitorChannelWidget* first = page->tiles().first();
  // Through the window system, so the press lands on what is under the pointer, as a hand's does.
  QWindow* window = home.windowHandle();
  // The positions are in the main window's coordinates, as the events are sent to its window
  // handle. The grip is 24 pixels below the top edge of the tile.
  const QPoint start = last->mapTo(&home, QPoint(last->width() / 2, 24));
  const QPoint end = first->mapTo(&home, QPoint(first->width() / 2, 24));
  QTest::mousePress(window, Qt::LeftButton, {}, start);
  // Moves in twelve small steps with time for events between them, so the drag is recognised and
  // followed. Over a distance of 240 pixels each step is 20, and the twelfth ends exactly on the
  // target.
  for (int i = 1; i <= 12; ++i) {
    QTest::mouseMove(window, start + (end - start) * i / 12);
    QTest::qWait(15);
  }
  QTest::mouseRelease(window, Qt::LeftButton, {}, end);
  // The id is copied, so the wait compares addresses and does not depend on where the widget ends
  // up.
  const ChannelId moved = last->address();
  tour.waitFor([moved] { return gMonitorProvider().addressList.value(0) == moved; }, 2000,
               QStringLiteral("the dragged tile in first place"));
  // A drag has to switch the order away from "by address"; if it did not, the dragged tile could
  // be sorted back again.
  if (page->sortBoxTicked()) tour.fail(QStringLiteral("the order is still by address"));
  tour.shot(QStringLiteral("43_monitor_dragged"));
  // Brings back the address order for the steps that follow.
  tour.click(page->sortButton());
  tour.waitFor([page] { return page->sortBoxTicked(); }, 2000, QStringLiteral("address order"));

  // One dialog per family, opened with the tile's "More…".
  const QList<std::pair<int, QString>> families = {{1, QStringLiteral("synq8")},
                                                   {9, QStringLiteral("synq6")},
                                                   {5, QStringLiteral("synq7")},
                                                   {12, QStringLiteral("synq5")}};
  // Continues after picture 43. The families take 44, 45, 46 and 49, since synq7 adds 47 and 48
  // for its two extra pictures, and the offline tile gets 50.
  int shotNumber = 44;
  for (const auto& [address, family] : families) {
    tour.step(QStringLiteral("control dialog of a ") + family);
    MonitorChannelWidget* tile = page->tile(ChannelId::onFirstLine(address));
    if (!tile) tour.fail(QStringLiteral("no tile ") + QString::number(address));
    tour.click(tour.need<QWidget>(tile, QStringLiteral("tileMore")));
    auto* dialog = tour.needPopup<OrvikChannelControlDialog>(QStringLiteral("the control dialog"));
    OrvikChannelNotifier* holder = holderOf(address);
    // Opening the dialog starts reads that end later. A top frequency above 0, a squelch level
    // that is not negative and one reading show that they have arrived.
    tour.waitFor(
        [holder] { return holder && holder->maxFrequency > 0 && holder->sqLevel >= 0 && holder->adcReadingCount > 0; },
        5000, QStringLiteral("the channel's settings"));
    // A text that begins with 0 is the editor's state before the real frequency reached it.
    tour.waitFor([dialog] { return !dialog->frequencyEditor()->text().startsWith(u'0'); }, 2000,
                 QStringLiteral("the frequency"));
    tour.shot(QString::number(shotNumber++) + QStringLiteral("_dialog_") + family);

    if (family == u"synq7") {
      tour.step(QStringLiteral("a frequency typed and snapped"));
      QLineEdit* freq = dialog->frequencyEditor();
      tour.click(freq);
      freq->selectAll();
      QTest::keyClicks(freq, QStringLiteral("614.13"));
      // A click into the name field takes the focus from the frequency field, and that is what
      // commits the typed value.
      tour.click(dialog->nameEditor());
      // The typed 614.13 has to come out as 614.125. The exact comparison works because 614.125 is
      // 614 plus an eighth, which a double holds without rounding.
      tour.waitFor([holder] { return holder->frequency == 614.125; }, 3000, QStringLiteral("614.125 MHz"));
      tour.shot(QString::number(shotNumber++) + QStringLiteral("_dialog_frequency_snapped"));

      tour.step(QStringLiteral("a frequency out of range"));
      tour.click(freq);
      freq->selectAll();
      // A frequency the receiver has to refuse, so that the warning appears.
      QTest::keyClicks(freq, QStringLiteral("800"));
      tour.click(dialog->nameEditor());
      auto* warning = tour.needPopup<VyAutoDismissDialog>(QStringLiteral("the warning"));
      tour.shot(QString::number(shotNumber++) + QStringLiteral("_dialog_out_of_range"));
      // Closed here instead of waiting for it to go by itself, because it lies over the dialog
      // whose close button is clicked next.
      warning->close();
      tour.waitFor([warning] { return !warning->isVisible(); }, 2000, QStringLiteral("the warning to go"));
    }
    tour.click(tour.need<QWidget>(dialog, QStringLiteral("closeButton")));
    // Waits until no address is set for the dialog. If it were still open, the search for the next
    // family's dialog could find this one.
    tour.waitFor([] { return gCtrlDialogAddressProvider().value().isNone(); }, 2000,
                 QStringLiteral("the dialog to close"));
  }

  tour.step(QStringLiteral("a tile whose channel stops answering"));
  rack.setChannelSilent(12, true);
  tour.waitFor([&] { return holderOf(12) && holderOf(12)->isOffline; }, 8000, QStringLiteral("12 to go offline"));
  tour.shot(QString::number(shotNumber++) + QStringLiteral("_monitor_offline"));
  // Lets the channel answer again for the steps that come afterwards.
  rack.setChannelSilent(12, false);
}
// A second rack on a line of its own: both lines' channels in the scanner and on the Monitor tab, a name for the
// line in the Ports dialog, and the line pulled while the first keeps working.
void twoLineSteps(Tour& tour, Home& home, const QString& portA) {
  SimRackServer rackB;
  SimRackConfig config;
  config.seed = 11;
  // Three channels whose addresses the first rack uses too. In the pictures they are therefore
  // told apart by their line. The text is a fixed literal, so the result is used without a check.
  config.rack = *parseSimRack(QStringLiteral("01:synq8,05:synq7,09:synq6"));
  offsetSimPresets(config.rack, 1);
  rackB.setConfig(config);
  if (!rackB.start()) tour.fail(QStringLiteral("the second rack could not start: ") + rackB.errorString());
  const QString portB = rackB.portPath();
  // Ports listed last are tried first: the tour's own rack stays line A.
  OrvikConnectSerial::setPortLister([portA, portB] { return QStringList{portB, portA}; });
  OrvikWirelessSystem& wireless = OrvikWirelessSystem::instance();
  // The second port is kept as a line of its own only if the limit allows two; the guard below
  // sets it back to 1.
  wireless.setMaxLines(2);
  // Undoes the setup on every way out, including a failed step. It is declared after rackB and the
  // values it refers to, so it runs while they still exist. The channels are cleared before rackB
  // stops, so that nothing goes on polling a rack that has gone.
  const auto restore = qScopeGuard([&] {
    OrvikLineBook::instance().setName(portB, {});
    OrvikProviders::instance().clearAllChannels();
    wireless.setMaxLines(1);
    OrvikConnectSerial::setPortLister([portA] { return QStringList{portA}; });
    rackB.stop();
  });

  tour.step(QStringLiteral("scan two lines"));
  auto* page = home.findChild<DeviceArrangementPage*>();
  QTabBar* tabs = home.tabWidget()->tabBar();
  tour.click(tabs, tabs->tabRect(0).center());
  ReceiverScannerBar* bar = page->scanner()->bar();
  tour.click(tour.need<QWidget>(bar, QStringLiteral("scanButton")));
  tour.waitFor([bar] { return bar->isScanningShown(); }, 3000, QStringLiteral("the scan to start"));
  // Both conditions are needed: the second line can be open while the scan is still running.
  tour.waitFor([&] { return !bar->isScanningShown() && wireless.lineCount() == 2; }, 30000,
               QStringLiteral("both lines scanned"));
  tour.shot(QStringLiteral("60_two_lines_scanned"));

  tour.step(QStringLiteral("name line B in the Ports dialog"));
  tour.click(bar->portsButton());
  auto* ports = tour.needPopup<PortsDialog>(QStringLiteral("the Ports dialog"));
  tour.waitFor([ports] { return ports->linesTable()->isVisible() && ports->linesTable()->rowCount() == 2; }, 2000,
               QStringLiteral("the open lines"));
  // Row 1 is the second line and column 2 holds its name. Setting the item's text has the effect
  // of an edit in the table. The guard removes the name from the line book again.
  ports->linesTable()->item(1, 2)->setText(QStringLiteral("Machine room"));
  tour.shot(QStringLiteral("61_two_lines_ports"));
  ports->close();
  tour.waitFor([ports] { return !ports->isVisible(); }, 2000, QStringLiteral("the Ports dialog to close"));

  tour.step(QStringLiteral("both lines on the Monitor tab"));
  auto* monitor = home.findChild<MonitorPage*>();
  tour.click(tabs, tabs->tabRect(2).center());
  // Called directly on the notifier, since the ticking of channels by hand was already shown in
  // the Monitor steps.
  gMonitorProvider().selectAll();
  tour.waitFor(
      [&] {
        // The number of tiles has to match the channels of both lines together, so the first
        // line's tiles alone do not satisfy the wait.
        if (monitor->tiles().size() != wireless.getFoundChannelCount()) return false;
        for (MonitorChannelWidget* tile : monitor->tiles())
          if (!tile->boundHolder() || tile->boundHolder()->adcReadingCount < 2) return false;
        return true;
      },
      15000, QStringLiteral("a reading on every tile of both lines"));
  MonitorDrawer* drawer = monitor->drawer();
  // The drawer opened by itself on the first visit to this tab, but may stay closed on this one;
  // both cases are accepted.
  if (drawer->isOpen()) {
    tour.click(drawer, QPoint(200, 200));
    tour.waitFor([drawer] { return !drawer->isVisible(); }, 2000, QStringLiteral("the drawer to close"));
  }
  QScrollArea* scroll = tour.need<QScrollArea>(monitor, QStringLiteral("monitorScroll"));
  // Line index 1 and address 1, the first channel of line B. Scrolling there makes sure that the
  // picture shows tiles of the second line.
  scroll->ensureWidgetVisible(monitor->tile(ChannelId(1, 1)));
  tour.shot(QStringLiteral("62_two_lines_monitor"));

  tour.step(QStringLiteral("line B pulled"));
  rackB.unplug();
  // The program has to notice the loss by itself; line A stays open, so the count falls to 1 and
  // not to 0.
  tour.waitFor([&] { return wireless.lineCount() == 1; }, 5000, QStringLiteral("line B to go"));
  tour.shot(QStringLiteral("63_line_pulled"));
}

// Opens the log through the menu and waits for isLoaded(), because the window can be visible
// before its entries have been read. At the end it waits until no log window is registered as
// open, so nothing floats over the later pictures.
void eventLogSteps(Tour& tour, Home& home) {
  tour.step(QStringLiteral("the Event Log from the app bar's menu"));
  tour.click(tour.need<QToolButton>(&home, QStringLiteral("appMenuButton")));
  tour.chooseMenuEntry(QStringLiteral("Event Log"));
  auto* log = tour.needPopup<EventLogWindow>(QStringLiteral("the Event Log"));
  tour.waitFor([log] { return log->isLoaded(); }, 5000, QStringLiteral("the show log to be read"));
  tour.shot(QStringLiteral("50_event_log"));
  log->close();
  tour.waitFor([] { return EventLogWindow::openWindow() == nullptr; }, 2000, QStringLiteral("the Event Log to close"));
}
}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Rfdesk"));
  QCommandLineParser parser;
  const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder for the pictures."),
                                     QStringLiteral("dir"));
  parser.addOption(outOption);
  const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size (default 1400x830)."),
                                      QStringLiteral("WxH"));
  parser.addOption(sizeOption);
  parser.addHelpOption();
  // Handles --help and unknown options itself and ends the process in both cases.
  parser.process(app);

  // Lives until main() returns, after the last picture has been written; its folder is deleted
  // then.
  QTemporaryDir temporary;
  const QString outDir = parser.isSet(outOption) ? parser.value(outOption) : temporary.path();
  if (!QDir().mkpath(outDir)) {
    std::fprintf(stderr, "screen_tour: cannot create %s\n", qPrintable(outDir));
    return 1;
  }

  SimRackServer rack;
  SimRackConfig config;
  config.seed = 7;
  rack.setConfig(config);
  if (!rack.start()) {
    std::fprintf(stderr, "screen_tour: the simulated rack could not start: %s\n", qPrintable(rack.errorString()));
    return 1;
  }
  const QString port = rack.portPath();
  // Replaced before Home is created, because the start-up scan would otherwise search the
  // computer's real serial ports.
  OrvikConnectSerial::setPortLister([port] { return QStringList{port}; });

  MyApp::registerFonts();
  MyApp::applyTheme(app);

  int result = 0;
  {
    // The window has a block of its own so that it is destroyed before the rack is stopped below.
    Home home;
    home.setWindowTitle(QStringLiteral("Rfdesk[*]"));
    QSize size = kWindowSize;
    if (parser.isSet(sizeOption)) {
      const QStringList wh = parser.value(sizeOption).split(u'x');
      // Takes sizes such as 1600x900. A text with another number of parts, or with a part that is
      // 0 or not a number, leaves the default in place without a message.
      if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0) size = QSize(wh[0].toInt(), wh[1].toInt());
    }
    home.resize(size);
    home.show();
    Tour tour(home, outDir);
    try {
      if (!QTest::qWaitForWindowExposed(&home)) tour.fail(QStringLiteral("the window never showed"));
      // The order matters: the scan of the first steps supplies the receivers for the analysis and
      // Monitor tabs. The two-line steps come last because they clear all channels when they end.
      deviceArrangementSteps(tour, home, rack);
      frequencyAnalysisSteps(tour, home);
      monitorSteps(tour, home, rack);
      eventLogSteps(tour, home);
      twoLineSteps(tour, home, port);
    } catch (const StepFailed& failure) {
      // The first failed step ends the tour with exit status 1. The pictures taken up to then stay
      // in the folder given with --out.
      std::fprintf(stderr, "screen_tour: %s\n", failure.what());
      result = 1;
    }
    // Let the polling that is under way wind down before the rack goes.
    OrvikProviders::instance().clearAllChannels();
    OrvikWirelessSystem::instance().dispose();
    // Runs the event loop a little longer, so that requests already sent can end while the window
    // and the rack still exist.
    QTest::qWait(300);
  }
  rack.stop();
  return result;
}
