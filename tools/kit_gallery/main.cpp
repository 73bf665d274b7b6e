// Kit gallery: every kit element in its states and a chart of a made-up full-band sweep.
//   kit_gallery [--screenshot FILE [--crop X,Y,W,H]] [--delay SECONDS] [--hover MHZ]
//               [--open about|licenses|rename|warning|snack|menu]
#include "demo_spectrum.h"

#include "my_uikits/circular_busy_indicator.h"
#include "my_uikits/circular_button.h"
#include "my_uikits/orvik_button_factory.h"
#include "my_uikits/orvik_common_ui.h"
#include "my_uikits/orvik_input_dialog.h"
#include "my_uikits/vy_auto_dismiss_dialog.h"
#include "my_uikits/vy_blinking_button.h"
#include "my_uikits/vy_countdown_button.h"
#include "my_uikits/vy_floating_action_button.h"
#include "my_uikits/vy_group_widget.h"
#include "my_uikits/vy_license_page.h"
#include "my_uikits/vy_line_chart.h"
#include "my_uikits/vy_line_chart_painter.h"
#include "my_uikits/vy_loading_text.h"
#include "my_uikits/vy_snack_bar.h"
#include "my_uikits/vy_vertical_battery_level_bar.h"
#include "my_uikits/vy_vertical_interval_progress_bar.h"
#include "my_uikits/vy_vertical_smooth_progress_bar.h"
#include "views/about_dialog.h"
#include "views/my_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <cmath>
#include <cstdio>

namespace {
const QColor kGroupBorder = QColor(0x4D, 0xD9, 0xE6);
const QColor kSurface = QColor::fromRgba(0xFF191C1D);

QLabel* caption(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setPixelSize(11);
  l->setFont(f);
  l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  return l;
}

// One element over its caption.
QWidget* captioned(QWidget* element, const QString& text) {
  // Elements stand on the bottom of their cell and captions hang from the top of theirs, so
  // elements of different heights still meet their captions closely. The box has no parent yet;
  // the layout it is added to gives it one.
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(4, 0, 4, 0);
  column->setSpacing(4);
  column->addWidget(element, 0, Qt::AlignHCenter | Qt::AlignBottom);
  column->addWidget(caption(text, box));
  return box;
}

// Takes parentless widgets and becomes their parent through the layout. Bottom alignment lines up
// the captions of items with different heights, and the closing stretch takes the spare width so
// the items stay together on the left.
QWidget* row(std::initializer_list<QWidget*> items) {
  auto* w = new QWidget;
  auto* layout = new QHBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  for (QWidget* item : items) layout->addWidget(item, 0, Qt::AlignBottom);
  layout->addStretch(1);
  return w;
}

VyGroupWidget* group(const QString& title, QWidget* content) {
  return new VyGroupWidget(title, content, kGroupBorder, kSurface, 10);
}

QIcon arrowIcon(bool right) {
  QPixmap pm(48, 48);
  // A new pixmap holds undefined pixels, so it has to be cleared before the arrow is drawn on it.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x00, 0x36, 0x3B), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The arrow is an open line of three points: right goes from x 18 to the tip at 32 and back,
  // left from 30 to 16 and back.
  const int x = right ? 18 : 30, tip = right ? 32 : 16;
  p.drawPolyline(QPolygon({QPoint(x, 10), QPoint(tip, 24), QPoint(x, 38)}));
  return QIcon(pm);
}

// Shows fixed levels side by side, then the same bars driven by timers so that their change from
// one level to the next can be watched.
QWidget* indicators() {
  auto* w = new QWidget;
  auto* column = new QVBoxLayout(w);
  column->setSpacing(12);

  auto* batteries = new QWidget;
  auto* bl = new QHBoxLayout(batteries);
  bl->setContentsMargins(0, 0, 0, 0);
  for (int level = 0; level <= 6; ++level)
    bl->addWidget(captioned(new VyVerticalBatteryLevelBar(level, 7, 17), QStringLiteral("battery %1").arg(level)));
  bl->addStretch(1);
  column->addWidget(batteries);

  auto* bars = new QWidget;
  auto* barRow = new QHBoxLayout(bars);
  barRow->setContentsMargins(0, 0, 0, 0);
  for (int level : {0, 3, 7, 10})
    barRow->addWidget(
        captioned(new VyVerticalIntervalProgressBar(level, 10, 24), QStringLiteral("blocks %1").arg(level)));
  auto* walking = new VyVerticalIntervalProgressBar(6, 10, 24);
  barRow->addWidget(captioned(walking, QStringLiteral("walking")));
  // The timer is a child of the bar it drives, so it ends with the bar and never calls a deleted
  // one.
  auto* steps = new QTimer(walking);
  // Starts at 6, so the first tick sets 2, the next 9, and then the two take turns every 900 ms.
  QObject::connect(steps, &QTimer::timeout, walking, [walking] { walking->setLevel(walking->level() > 5 ? 2 : 9); });
  steps->start(900);
  barRow->addSpacing(16);
  for (double v : {0.2, 0.55, 0.9}) {
    auto* bar = new VyVerticalSmoothProgressBar(22, 130, v, 0.45);
    bar->setValue(v);
    barRow->addWidget(captioned(bar, QStringLiteral("smooth %1").arg(v)));
  }
  auto* gliding = new VyVerticalSmoothProgressBar(22, 130, 0.3, 0.45);
  auto* glide = new QTimer(gliding);
  // The first tick goes from 0.3 up to 0.8, later ones swing between 0.25 and 0.8. Both targets
  // lie clear of the 0.5 threshold, on opposite sides.
  QObject::connect(glide, &QTimer::timeout, gliding,
                   [gliding] { gliding->setValue(gliding->value() > 0.5 ? 0.25 : 0.8); });
  glide->start(700);
  barRow->addWidget(captioned(gliding, QStringLiteral("gliding")));
  barRow->addSpacing(16);
  barRow->addWidget(captioned(new CircularBusyIndicator(QStringLiteral("42%")), QStringLiteral("busy ring")));
  auto* loading = new VyLoadingText;
  loading->setTextStyle(loading->font(), Qt::white);
  QFont mono(QStringLiteral("NotoMono"));
  mono.setPixelSize(16);
  loading->setTextStyle(mono, Qt::white);
  barRow->addWidget(captioned(loading, QStringLiteral("loading digit")));
  barRow->addStretch(1);
  column->addWidget(bars);
  return w;
}

// Two rows of buttons on the left, the antenna groups on the right. Samples captioned as disabled
// pass an empty callback or leave it out, while the others pass a lambda that does nothing. The
// window is handed on to the factories that ask for one.
QWidget* buttons(QWidget* window) {
  auto* w = new QWidget;
  auto* outer = new QHBoxLayout(w);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* column = new QVBoxLayout;
  column->setSpacing(12);
  outer->addLayout(column, 1);
  auto* pressed = new VyCountdownButton([] {});
  // The click waits for the event loop, which main starts after the whole window is built and
  // shown, so the countdown is seen from its beginning. Naming the button as context drops the
  // call if the button is gone by then.
  QTimer::singleShot(0, pressed, [pressed] { pressed->click(); });
  auto* synqIdle = new VyBlinkingButton(
      false, [] {}, QSizeF(60, 36));
  auto* synqBlink = new VyBlinkingButton(
      true, [] {}, QSizeF(60, 36));
  column->addWidget(
      row({captioned(synqIdle, "SYNQ"), captioned(synqBlink, "SYNQ blinking"),
           captioned(new VyBlinkingButton(false, {}, QSizeF(60, 36)), "SYNQ disabled"),
           captioned(new VyBlinkingButton(
                         false, [] {}, QSizeF(90, 80)),
                     "asked 80 high"),
           captioned(new VyCountdownButton([] {}), "Check"), captioned(pressed, "counting"),
           captioned(new VyCountdownButton(), "Check disabled"), captioned(new CircularButton([] {}), "close")}));
  column->addWidget(
      row({captioned(OrvikButtonFactory::buildIconFAB(
                         arrowIcon(false), [] {}, 36),
                     "icon button"),
           captioned(OrvikButtonFactory::buildIconFAB(arrowIcon(true), {}, 36), "icon disabled"),
           captioned(OrvikButtonFactory::buildFilledButton(window, "Scan", QSize(100, 34), {}, [] {}), "filled"),
           captioned(OrvikButtonFactory::buildFilledButton(window, "Stop", QSize(100, 34)), "filled disabled"),
           captioned(OrvikButtonFactory::buildOutlinedButton(window, "Sort By Address", {}, [] {}), "outlined"),
           captioned(OrvikButtonFactory::buildOutlinedButton(window, "Sort By Address"), "outlined disabled"),
           captioned(row({OrvikButtonFactory::buildColorBlockButton(QColor::fromRgba(0xC813EF1D), [] {}),
                          OrvikButtonFactory::buildColorBlockButton(QColor::fromRgba(0xC8E71717), [] {}),
                          OrvikButtonFactory::buildColorBlockButton(Qt::yellow, [] {})}),
                     "colour blocks")}));
  // A live antenna group: the gallery plays the channel and takes every asked mode at once.
  auto* live = OrvikCommonUI::buildVerticalAntennaGroupForModel8(OrvikAntenna::a, {});
  // Set after construction because the handler needs the pointer to the group itself. It hands the
  // asked mode straight back through setAntenna, in place of a channel's answer.
  live->setOnSelect([live](OrvikAntenna mode) { live->setAntenna(mode); });
  outer->addWidget(captioned(live, "antenna (live)"));
  outer->addWidget(
      captioned(OrvikCommonUI::buildVerticalAntennaGroupForModel8(OrvikAntenna::phase, {}), "no channel"));
  return w;
}

QWidget* channelUi(QWidget* window) {
  auto* w = new QWidget;
  auto* grid = new QHBoxLayout(w);
  grid->setSpacing(14);
  auto* labels = new QWidget;
  auto* lc = new QVBoxLayout(labels);
  lc->setContentsMargins(0, 0, 0, 0);
  // The middle label gets no text at all, to show how the coloured field looks without a reading.
  lc->addWidget(row({OrvikCommonUI::buildColorBgLabel(QStringLiteral("12.6 uV"), QColor::fromRgba(0xFF4AE6FA), 90),
                     OrvikCommonUI::buildColorBgLabel(std::nullopt, QColor::fromRgba(0xFFFFAEC9), 90),
                     OrvikCommonUI::buildColorBgLabel(QStringLiteral("1000 uV"), QColor::fromRgba(0xFF53FF59), 90)}));
  lc->addWidget(
      row({captioned(OrvikCommonUI::buildAddressLabel(QStringLiteral("05"), 80, 60), "address"),
           captioned(OrvikCommonUI::buildAddressLabel(QStringLiteral("12"), 80, 60, QColor(0x8B, 0, 0)), "offline"),
           captioned(OrvikCommonUI::buildAntennaButton(window, "A", {40, 40}, true, [] {}), "selected"),
           captioned(OrvikCommonUI::buildAntennaButton(window, "B", {40, 40}, false, [] {}), "not selected"),
           captioned(OrvikCommonUI::buildMuteButton(
                         window, false, false, [] {}, 48),
                     "mute"),
           captioned(OrvikCommonUI::buildMuteButton(
                         window, true, false, [] {}, 48),
                     "muted"),
           captioned(OrvikCommonUI::buildMuteButton(
                         window, true, true, [] {}, 48),
                     "disabled")}));
  lc->addStretch(1);
  grid->addWidget(labels);
  grid->addStretch(1);
  return w;
}

// One button per dialog or message, each opened over the given window. The actions run long after
// this function has returned, so they capture the window and row pointers by value.
QWidget* dialogs(QWidget* window) {
  auto* w = new QWidget;
  auto* layout = new QHBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  // Captures by reference, which holds because it is called within this function and not stored.
  // The action itself is moved into the connection, and the connection ends when the row is
  // destroyed.
  const auto add = [&](const QString& text, std::function<void()> action) {
    auto* b = new QPushButton(text, w);
    QObject::connect(b, &QPushButton::clicked, w, std::move(action));
    layout->addWidget(b);
  };
  add("Warning", [window] { VyAutoDismissDialog::showWarning(window, "Please stop the sweep first."); });
  add("Rename", [window] { OrvikInputDialog::show(window, "Rack 1"); });
  add("Message", [window] { VySnackBar::showMessage(window, "12 channels found.", 3000); });
  add("Snack warning", [window] { VySnackBar::showWarning(window, "The port could not be opened.", 3000); });
  add("About", [window] { OrvikAboutDialog::show(window, "Version " + QApplication::applicationVersion()); });
  add("Pop-up menu", [w] {
    QMenu* menu = OrvikCommonUI::createPopupMenu(w, {"Group 01", "Group 02", "Group 03"}, 2);
    // Each click makes a new menu and popup() returns while it is still open, so the menu can't be
    // deleted here. This attribute frees it on closing; without it, menus would pile up until the
    // row goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Global position of the row's lower left corner, so the menu opens right under the buttons.
    menu->popup(w->mapToGlobal(QPoint(0, w->height())));
  });
  layout->addStretch(1);
  return w;
}

// The chart with a full band, its cursor moved by taps and tooltips like the spectrum chart's.
class SpectrumDemo : public QWidget {
 public:
  // The sweep is built with the default seed, so the gallery shows the same band at every start
  // and screenshots can be compared.
  explicit SpectrumDemo(QWidget* parent = nullptr) : QWidget(parent), _spectrum(makeDemoSpectrum()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _chart = new VyLineChart(this);
    _chart->setContentsMargins(12, 14, 18, 0);
    layout->addWidget(_chart);
    // Point 5000 is 470 + 5000 * 0.025 = 595 MHz. It is set before _rebuild(), which copies the
    // value into the chart data.
    _selected = _spectrum.sweep[5000].x();
    _rebuild();
  }

  VyLineChart* chart() const { return _chart; }

 protected:
  // A light panel, so the dark labels beside the plot read as they will on their page.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0xE8, 0xEC, 0xEE)); }

 private:
  // Makes the complete chart data again and hands it to the chart. This is needed after every
  // cursor move, because the dot test inside the sweep series holds its own copy of the selected
  // frequency; changing _selected alone would leave the dot where it was.
  void _rebuild() {
    VyLineChartData d = demoSpectrumChart(_spectrum, _selected, true);
    d.touch.tooltip.background = QColor(0x80, 0x80, 0x80, 0x50);
    d.touch.tooltip.fitInsideVertically = true;
    d.touch.touchedIndicator = [](const VyLineSeries&, int) {
      return VyTouchedIndicator{Qt::transparent, 1, std::make_shared<VySquareDotPainter>(1, Qt::blue, 1, Qt::blue)};
    };
    d.touch.tooltipItems = [this](const QList<VyTouchedSpot>& spots) {
      // One slot per touched spot, in the same order, all empty at first. A slot is filled only
      // for the series that is to have text.
      QList<std::optional<VyTooltipItem>> items(spots.size());
      QFont f;
      f.setPixelSize(14);
      f.setBold(true);
      for (int i = 0; i < spots.size(); ++i) {
        const VyTouchedSpot& s = spots[i];
        // Series 0 is the squelch line and 1 the sweep, so series 2 belongs to analysis[0] and
        // reads "CH: 1"; series 65 belongs to analysis[63] and reads "CH: 64".
        if (s.seriesIndex >= 2) {
          const QPointF ch = _spectrum.analysis[s.seriesIndex - 2];
          items[i] = VyTooltipItem{QStringLiteral("CH: %1\n%2 MHz\n%3 dBuV")
                                       .arg(s.seriesIndex - 1)
                                       .arg(ch.x(), 0, 'f', 3)
                                       .arg(ch.y(), 0, 'f', 1),
                                   f, Qt::white};
          return items;  // the first analysis line wins
        }
      }
      // Reached only when no analysis line was touched. The sweep gets its text here, and the
      // squelch line keeps its empty slot.
      for (int i = 0; i < spots.size(); ++i) {
        if (spots[i].seriesIndex == 1)
          items[i] = VyTooltipItem{
              QStringLiteral("%1 MHz\n%2 dBuV").arg(spots[i].spot.x(), 0, 'f', 3).arg(spots[i].spot.y(), 0, 'f', 1), f,
              Qt::white};
      }
      return items;
    };
    d.touch.onTouch = [this](VyTouchEvent event, const QList<VyTouchedSpot>& spots) {
      // Moves and other events are left out, so hovering shows tooltips without shifting the
      // cursor.
      if (event != VyTouchEvent::tapUp) return;
      for (const VyTouchedSpot& s : spots) {
        // Taking x from a sweep spot, and not from the tap position or another series, keeps
        // _selected equal to a sweep point, as the dot test needs. A tap that touches no sweep
        // point leaves the cursor in place.
        if (s.seriesIndex == 1) {
          _selected = s.spot.x();
          _rebuild();
        }
      }
    };
    _chart->setData(std::move(d));
  }

  // Not changed after construction; the tooltips index its analysis list by series number, so it
  // must be the same spectrum the chart was built from.
  DemoSpectrum _spectrum;
  VyLineChart* _chart;
  // In MHz, and exactly the x of a sweep point, or the cursor dot disappears.
  double _selected = 0;
};

void saveScreenshot(QWidget& window, const QString& file, const QRect& crop) {
  QPixmap shot;
  // The whole screen where there is one (Xvfb), so pop-up dialogs show too; else the window alone.
  if (QScreen* screen = window.screen(); screen && QGuiApplication::platformName() == u"xcb")
    shot = screen->grabWindow(0);
  // The pixmap is still null on platforms other than xcb, or when the screen could not be grabbed.
  if (shot.isNull()) shot = window.grab();
  // The crop counts in pixels from the corner of whichever picture was taken: the screen's on xcb,
  // the window's after the fallback. An empty rectangle keeps the whole picture.
  if (!crop.isEmpty()) shot = shot.copy(crop);
  const bool saved = shot.save(file, "PNG");
  std::printf("%s\n", saved ? qPrintable(file) : "screenshot could not be saved");
  // Ends the event loop started in main, whose return value becomes 0 for a saved file and 1 for a
  // failure, so a script can tell them apart.
  QApplication::exit(saved ? 0 : 1);
}
}  // namespace

// Options are read first, then fonts and theme are set, then the window is built and shown. What
// the options ask for is put on timers, since it needs a running event loop: by default the dialog
// opens at 300 ms, the hover comes at 400 ms and the screenshot at 1500 ms.
int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Rfdesk kit gallery"));
  QApplication::setApplicationVersion(QStringLiteral("0.0.0-gallery"));
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption shotOption("screenshot", "Save a screenshot to <file> and quit.", "file");
  const QCommandLineOption delayOption("delay", "Seconds before the screenshot (default 1.5).", "seconds", "1.5");
  const QCommandLineOption openOption("open", "Open about|licenses|rename|warning|snack|menu at start.", "what");
  const QCommandLineOption hoverOption("hover", "Rest the pointer on the chart at <MHz> (shows a tooltip).", "MHz");
  const QCommandLineOption cropOption("crop", "Save only the part x,y,width,height of the screenshot.", "rect");
  parser.addOptions({shotOption, delayOption, openOption, hoverOption, cropOption});
  // Ends the program here on --help or an unknown option, before a window is made.
  parser.process(app);

  // Both come before the first widget, so the widgets are created with the fonts and theme already
  // in place.
  MyApp::registerFonts();
  MyApp::applyTheme(app);

  // Parent of everything below, and declared after the application so that it is destroyed before
  // it.
  QWidget window;
  window.setWindowTitle(QStringLiteral("Rfdesk kit gallery"));
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(12, 8, 12, 12);
  layout->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->addWidget(group(QStringLiteral("Level and progress indicators"), indicators()), 3);
  top->addWidget(group(QStringLiteral("Common channel UI"), channelUi(&window)), 2);
  layout->addLayout(top);
  layout->addWidget(group(QStringLiteral("Buttons"), buttons(&window)));
  layout->addWidget(group(QStringLiteral("Dialogs and messages"), dialogs(&window)));
  auto* spectrum = new SpectrumDemo(&window);
  // The only item with a stretch factor, so the chart takes the height the groups leave over.
  layout->addWidget(spectrum, 1);
  window.resize(1580, 980);
  window.move(10, 10);
  window.show();

  const QString open = parser.value(openOption);
  // The delay lets the window come up first, so the dialog has a visible parent. A --delay under
  // 0.3 would take the screenshot before the dialog opens. A word that matches none of the names
  // opens nothing.
  QTimer::singleShot(300, &window, [&window, open] {
    if (open == u"about") OrvikAboutDialog::show(&window, "Version " + QApplication::applicationVersion());
    if (open == u"licenses") VyLicensePage::showLicensePage(&window, "Rfdesk", "Version 1.0.0");
    if (open == u"rename") OrvikInputDialog::show(&window, "Rack 1");
    if (open == u"warning") VyAutoDismissDialog::showWarning(&window, "Please stop the sweep first.");
    if (open == u"snack") VySnackBar::showWarning(&window, "The port could not be opened.", 5000);
    if (open == u"menu") {
      QMenu* menu = OrvikCommonUI::createPopupMenu(&window, {"Group 01", "Group 02", "Group 03"}, 2);
      menu->popup(window.mapToGlobal(QPoint(700, 300)));
    }
  });
  if (parser.isSet(hoverOption)) {
    // Text that is not a number becomes 0, which lies below the band.
    const double mhz = parser.value(hoverOption).toDouble();
    // The plot rectangle is read inside the timer because it depends on the size the layout gives
    // the chart.
    QTimer::singleShot(400, spectrum, [spectrum, mhz] {
      VyLineChart* chart = spectrum->chart();
      const QRectF plot = chart->plotRect();
      // Uses the chart's own x range, so the position follows the data. The y range plays no part
      // here, as the height is taken from the middle of the plot.
      const VyChartMapping map(plot, chart->data().minX, chart->data().maxX, 0, 70);
      const QPointF at(map.pixelX(mhz), plot.center().y());
      // A move without buttons counts as hovering. The real pointer stays where it is; sendEvent
      // delivers at once and does not take ownership, so the event can live on the stack.
      QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(chart, &move);
    });
  }
  if (parser.isSet(shotOption)) {
    // Made absolute so that the path printed after saving can be used from any directory.
    const QString file = QDir::current().absoluteFilePath(parser.value(shotOption));
    const QStringList c = parser.value(cropOption).split(u',');
    // Needs exactly four parts: "10,20,300,200" is a 300 x 200 piece starting at (10, 20). Any
    // other count gives an empty rectangle, which means no cropping.
    const QRect crop = c.size() == 4 ? QRect(c[0].toInt(), c[1].toInt(), c[2].toInt(), c[3].toInt()) : QRect();
    // Seconds to milliseconds: "1.5" becomes 1500. The file and crop are captured by value because
    // they are gone when the timer fires.
    QTimer::singleShot(int(parser.value(delayOption).toDouble() * 1000), &window,
                       [&window, file, crop] { saveScreenshot(window, file, crop); });
  }
  // With --screenshot this returns the code set by saveScreenshot; otherwise the gallery runs
  // until its last window is closed.
  return QApplication::exec();
}
