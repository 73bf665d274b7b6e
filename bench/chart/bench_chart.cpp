// Drawing the spectrum plot over a full band (9121 points, 470 to 698 MHz at 25 kHz) with a squelch line and 64
// analysis lines at 1400 x 700:
//   FullRepaint   the whole plot painted into an image from its cached layer, with the lines over it (what an
//                 exposed window, a tooltip or a squelch change costs);
//   Rebuild       everything from scratch into an image: frame, axes, grid, the trace reduced to pixel columns and
//                 the lines over it (what a resize or a unit change costs);
//   NewPoint      one sweep point changed on the shown plot, then Qt's repaint of what it marked dirty (what every
//                 step of a running sweep costs on screen);
//   ZoomStep      one wheel notch: the view narrows, columns and layer are rebuilt, the plot repainted;
//   PointerMove   nothing changed but the tooltip under the pointer;
//   WaterfallPass a finished pass of a continuous sweep lands in a full waterfall (200 lines) 1400 x 300 on screen:
//                 the new line kept, the image redrawn, the widget repainted (once per pass, never per point);
//   WaterfallRepaint  the same waterfall painted from its cached image.
// Each repetition times single repaints; read the *_median lines.
#include "demo_spectrum.h"

#include "views/analysis/spectrum_plot.h"
#include "views/analysis/spectrum_waterfall.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

namespace {
constexpr QSize kSize(1400, 700);

struct BenchData {
  QList<SpectrumSpot> spots;
  QList<SpectrumPlot::Line> lines;
  double squelch = 0;
};

const BenchData& benchData() {
  static const BenchData data = [] {
    const DemoSpectrum demo = makeDemoSpectrum();
    BenchData d;
    for (const QPointF& p : demo.sweep) d.spots.append({p.x(), p.y(), true});
    for (const QPointF& a : demo.analysis)
      d.lines.append({a.x(), QColor::fromRgba(a.y() < demo.squelch ? 0xC813EF1D : 0xC8E71717)});
    d.squelch = demo.squelch;
    return d;
  }();
  return data;
}

// A plot as the Spectrum tab shows it, on screen (the offscreen platform's backing store).
struct ShownPlot {
  SpectrumPlot plot;
  ShownPlot() {
    const BenchData& d = benchData();
    plot.resize(kSize);
    plot.setBand(d.spots.first().frequency, d.spots.last().frequency);
    plot.setTrace(d.spots);
    plot.setThreshold(d.squelch);
    plot.setLines(d.lines);
    plot.setCursor(600.0);
    plot.show();
    QCoreApplication::processEvents();
  }
};

void paintWhole(benchmark::State& state, bool rebuild) {
  const BenchData& d = benchData();
  SpectrumPlot plot;
  plot.resize(kSize);
  plot.setBand(d.spots.first().frequency, d.spots.last().frequency);
  plot.setTrace(d.spots);
  plot.setThreshold(d.squelch);
  plot.setLines(d.lines);
  plot.setCursor(600.0);
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  plot.render(&image);
  for (auto _ : state) {
    if (rebuild) plot.invalidateLayers();
    plot.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void FullRepaint(benchmark::State& state) { paintWhole(state, false); }
void Rebuild(benchmark::State& state) { paintWhole(state, true); }

void NewPoint(benchmark::State& state) {
  ShownPlot shown;
  QList<SpectrumSpot> spots = benchData().spots;
  int i = 0;
  for (auto _ : state) {
    // A running sweep: one more point measured, the whole list handed over again.
    SpectrumSpot& s = spots[(i++ * 7) % spots.size()];
    s.level = s.level > 40 ? 10 : s.level + 3;
    shown.plot.setTrace(spots);
    QCoreApplication::processEvents();
  }
}

void ZoomStep(benchmark::State& state) {
  ShownPlot shown;
  const QPointF at(700, 300);
  int i = 0;
  for (auto _ : state) {
    // In five notches, out five, so the span stays in a working range.
    const int notch = (i++ / 5) % 2 == 0 ? 120 : -120;
    QWheelEvent wheel(at, shown.plot.mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&shown.plot, &wheel);
    QCoreApplication::processEvents();
  }
}

void PointerMove(benchmark::State& state) {
  ShownPlot shown;
  shown.plot.setTooltipText([](const QPointF&) { return QStringLiteral("600.000 MHz\n12.6 uV"); });
  int i = 0;
  for (auto _ : state) {
    const QPointF at(shown.plot.xOf(560 + (i++ % 200) * 0.05), 300);
    QMouseEvent move(QEvent::MouseMove, at, shown.plot.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&shown.plot, &move);
    QCoreApplication::processEvents();
  }
}

// A waterfall as the tab shows it under a full-band trace, its ring already full.
struct ShownWaterfall {
  SpectrumWaterfall waterfall;
  ShownWaterfall() {
    const BenchData& d = benchData();
    waterfall.resize(1400, 300);
    waterfall.setView(d.spots.first().frequency, d.spots.last().frequency);
    waterfall.setLevelRange(0, 70);
    for (int i = 0; i < SpectrumWaterfall::kMaxRows; ++i) waterfall.addPass(d.spots);
    waterfall.show();
    QCoreApplication::processEvents();
  }
};

void WaterfallPass(benchmark::State& state) {
  ShownWaterfall shown;
  for (auto _ : state) {
    shown.waterfall.addPass(benchData().spots);
    QCoreApplication::processEvents();
  }
}

void WaterfallRepaint(benchmark::State& state) {
  ShownWaterfall shown;
  QImage image(shown.waterfall.size(), QImage::Format_ARGB32_Premultiplied);
  shown.waterfall.render(&image);
  for (auto _ : state) {
    shown.waterfall.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
}  // namespace

BENCHMARK(FullRepaint)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(200)->ReportAggregatesOnly(true);
BENCHMARK(Rebuild)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(200)->ReportAggregatesOnly(true);
BENCHMARK(NewPoint)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(200)->ReportAggregatesOnly(true);
BENCHMARK(ZoomStep)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(200)->ReportAggregatesOnly(true);
BENCHMARK(PointerMove)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(200)->ReportAggregatesOnly(true);
BENCHMARK(WaterfallPass)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(200)->ReportAggregatesOnly(true);
BENCHMARK(WaterfallRepaint)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(200)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
