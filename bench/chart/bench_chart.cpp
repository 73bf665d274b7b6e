// Drawing a full band (9121 filled points, 470 to 698 MHz at 25 kHz) with a squelch line and 64 analysis lines at
// 1400 x 700:
//   FullRepaint   everything from scratch into an image: frame, labels, series (what a resize costs);
//   NewPoint      one sweep point changed on the chart widget: the cached frame is reused, the series redrawn
//                 (what every step of a running sweep costs);
//   PointerMove   nothing changed but the tooltip under the pointer (cached layers copied).
// Each repetition times single repaints; read the *_median lines.
#include "demo_spectrum.h"

#include "my_uikits/vy_chart_math.h"
#include "my_uikits/vy_line_chart.h"
#include "my_uikits/vy_line_chart_painter.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {
constexpr QSize kSize(1400, 700);

VyLineChartData benchData(double selected) {
  static const DemoSpectrum spectrum = makeDemoSpectrum();
  return demoSpectrumChart(spectrum, selected, false);
}

QRectF chartArea() { return QRectF(12, 14, kSize.width() - 12 - 18, kSize.height() - 14); }

void FullRepaint(benchmark::State& state) {
  const VyLineChartData data = benchData(600.0);
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    VyLineChartPainter::paint(painter, data, chartArea());
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void NewPoint(benchmark::State& state) {
  VyLineChartData data = benchData(600.0);
  VyLineChart chart;
  chart.setContentsMargins(12, 14, 18, 0);
  chart.resize(kSize);
  chart.setData(data);
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  chart.render(&image);
  int i = 0;
  for (auto _ : state) {
    // A running sweep: one more point measured, the whole data handed over again.
    data.series[1].spots[i % 9121].ry() += 0.5;
    ++i;
    chart.setData(data);
    chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void PointerMove(benchmark::State& state) {
  VyLineChartData data = benchData(600.0);
  data.touch.tooltipItems = [](const QList<VyTouchedSpot>& spots) {
    QList<std::optional<VyTooltipItem>> items(spots.size());
    for (int i = 0; i < spots.size(); ++i)
      if (spots[i].seriesIndex == 1) items[i] = VyTooltipItem{QStringLiteral("600.000 MHz\n12.6 uV"), QFont()};
    return items;
  };
  VyLineChart chart;
  chart.setContentsMargins(12, 14, 18, 0);
  chart.resize(kSize);
  chart.setData(data);
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  chart.render(&image);
  const QRectF plot = chart.plotRect();
  const VyChartMapping map(plot, data.minX, data.maxX, data.minY, data.maxY);
  int i = 0;
  for (auto _ : state) {
    const QPointF at(map.pixelX(560 + (i++ % 200) * 0.05), plot.center().y());
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &move);
    chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
  }
}
}  // namespace

BENCHMARK(FullRepaint)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(200)->ReportAggregatesOnly(true);
BENCHMARK(NewPoint)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(200)->ReportAggregatesOnly(true);
BENCHMARK(PointerMove)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(200)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
