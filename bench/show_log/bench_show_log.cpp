// How long the Event Log takes to open an 8-hour show log of 20 000 events and to filter it, and what the writer
// thread needs to write them. Prints one line per figure: the median and the worst of the runs, in ms.

#include "show_log/show_log.h"
#include "show_log/show_log_reader.h"
#include "views/event_log/event_log_model.h"
#include "views/event_log/event_log_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
// Builds one synthetic show in memory, writes it once through ShowLog, then times reading,
// filtering and displaying those same events. Each step passed to timed() runs kRuns times, and
// report() reduces the durations to a line. The order in main() matters: the log folder is
// redirected first, the writer is stopped before anything reads, and later steps rely on the full
// set being on disk. Count checks end the program rather than let an incomplete read pass as a
// fast one.
constexpr int kEvents = 20000;
constexpr qint64 kShowMs = 8LL * 3600 * 1000;
// An odd count, so the sorted list has a true middle element: index 3 of 7.
constexpr int kRuns = 7;

// Takes the list by value, so sorting leaves the caller's copy in run order. It must hold at least
// one figure, since at() and last() need an element.
void report(const char* what, QList<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-52s median %7.1f ms   worst %7.1f ms\n", what, ms.at(ms.size() / 2), ms.last());
}

// Each run has its own clock, and everything the callable does counts, including destroying its
// local objects.
QList<double> timed(const std::function<void()>& run) {
  QList<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer clock;
    clock.start();
    run();
    ms << double(clock.nsecsElapsed()) / 1e6;
  }
  return ms;
}

// A show as it goes: mostly level alerts and their clearing, operator changes, now and then a scan or a link error.
QList<ShowLogEntry> aShow(qint64 end) {
  QList<ShowLogEntry> show;
  const qint64 start = end - kShowMs;
  for (int i = 0; i < kEvents; ++i) {
    ShowLogEntry e;
    // Multiplying before dividing keeps the spacing exact, and kShowMs makes the product 64-bit:
    // 28 800 000 * 19 999 is far beyond a 32-bit int. Events fall 1440 ms apart, the last one 1440
    // ms before `end`.
    e.timeMs = start + kShowMs * i / kEvents;
    e.channel = ChannelId::onFirstLine(1 + i % 64);
    e.channelName = QStringLiteral("CH%1").arg(e.channel.address, 2, 10, QLatin1Char('0'));
    // The last digit of i fixes the mix: of every ten events four are raised alerts, four cleared
    // ones, one a change and one a scan or link error.
    switch (i % 10) {
      case 0: case 1: case 2: case 3:
        e.kind = ShowLogKind::alert;
        e.text = (i % 3 ? QStringLiteral("RF lost — raised") : QStringLiteral("Low battery 1/5 — raised"));
        break;
      case 4: case 5: case 6: case 7:
        e.kind = ShowLogKind::alert;
        e.text = QStringLiteral("RF lost — cleared");
        break;
      case 8:
        e.kind = ShowLogKind::change;
        e.text = QStringLiteral("Squelch: 2 → 3");
        break;
      default:
        // Only numbers ending in 9 get here, so i % 100 == 9 picks one in ten of them: 200 link
        // errors and 1800 scans in 20 000 events.
        e.kind = i % 100 == 9 ? ShowLogKind::linkError : ShowLogKind::scan;
        // These events concern no single channel, so the id and name set above are taken back.
        e.channel = ChannelId();
        e.channelName.clear();
        e.text = QStringLiteral("Scan ended: 64 channel(s) found");
        break;
    }
    show << e;
  }
  return show;
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  // Has to come before defaultFolder() is asked. The window further down is given no folder and
  // must find the same events by itself.
  qputenv("LOCALAPPDATA", dir.path().toLocal8Bit());
  const QString folder = ShowLog::defaultFolder();
  const QList<ShowLogEntry> show = aShow(QDateTime::currentMSecsSinceEpoch());

  {
    ShowLog writer;
    ShowLogOptions options;
    options.folder = folder;
    writer.start(options);
    QElapsedTimer clock;
    clock.start();
    for (const ShowLogEntry& e : show) writer.record(e);
    const double recordMs = double(clock.nsecsElapsed()) / 1e6;
    // The clock runs on through stop(), so the second figure adds the writer's remaining work to
    // the record() calls. The written count is read only after this.
    writer.stop();
    std::printf("%-52s %7.1f ms (%.2f us per event, UI thread)\n", "record 20 000 events", recordMs,
                recordMs * 1000 / kEvents);
    std::printf("%-52s %7.1f ms (writer thread included)\n", "record and write them", double(clock.nsecsElapsed()) / 1e6);
    if (writer.writtenCount() != kEvents) {
      std::fprintf(stderr, "only %lld of %d written\n", writer.writtenCount(), kEvents);
      return 1;
    }
  }

  ShowLogFilter span;
  // The newest 8 hours must lie inside this span, although "now" has moved on since the show was
  // built; the count check below aborts if the span cuts events off.
  span.sinceMs = QDateTime::currentMSecsSinceEpoch() - EventLogWindow::kShownSpanMs;
  report("read every event of the 8 hours", timed([&] {
           if (ShowLogReader::read(folder, span).entries.size() != kEvents) std::abort();
         }));
  ShowLogFilter oneChannel = span;
  oneChannel.channel = ChannelId::onFirstLine(5);
  oneChannel.kinds = {ShowLogKind::alert};
  report("read one channel's alerts in the file (rfdesk-cli log)", timed([&] {
           if (ShowLogReader::read(folder, oneChannel).entries.isEmpty()) std::abort();
         }));

  const QList<ShowLogEntry> all = ShowLogReader::read(folder, span).entries;
  EventLogModel model;
  model.setEntries(all);
  ShowLogFilter byText;
  byText.text = QStringLiteral("battery");
  byText.channel = ChannelId::onFirstLine(5);
  // One run sets the filter and clears it again, so the figure covers both changes and the next
  // run starts from all rows.
  report("filter 20 000 rows by channel and text (in memory)", timed([&] {
           model.setFilter(byText);
           model.setFilter({});
         }));

  // The window as the operator opens it: read on its loader thread, shown, then a channel and a kind chosen.
  QList<double> built, loaded, painted;
  report("open the Event Log window until its rows are painted", timed([&] {
           QElapsedTimer clock;
           clock.start();
           EventLogWindow window;
           QEventLoop wait;
           QObject::connect(&window, &EventLogWindow::loaded, &wait, &QEventLoop::quit);
           window.show();
           built << double(clock.nsecsElapsed()) / 1e6;
           // quit() on a loop that is not yet running has no effect, so a load that finished
           // during show() would leave exec() waiting forever without this check.
           if (!window.isLoaded()) wait.exec();
           loaded << double(clock.nsecsElapsed()) / 1e6;
           if (window.model()->rowCount() != kEvents) std::abort();
           // repaint() paints at once, where update() would only queue the work past the end of
           // the measurement.
           window.repaint();
           painted << double(clock.nsecsElapsed()) / 1e6;
         }));
  // Both lists are read from the same clock as the window opens, so the loaded figure includes the
  // built one.
  report("  of which: window built and shown", built);
  report("  of which: file read and rows set", loaded);
  EventLogWindow window;
  window.show();
  if (!QTest::qWaitFor([&window] { return window.isLoaded(); }, 10000)) return 1;
  auto* channels = window.findChild<QComboBox*>(QStringLiteral("channelFilter"));
  auto* kinds = window.findChild<QComboBox*>(QStringLiteral("kindFilter"));
  auto* search = window.findChild<QLineEdit*>(QStringLiteral("searchEdit"));
  // Going back to index 0 and an empty search makes the selections real changes in every run, as a
  // combo box emits no change signal for the index it already has. processEvents() brings work
  // queued by the widgets into the timing.
  report("choose a channel, a kind and a search in the window", timed([&] {
           channels->setCurrentIndex(5);
           kinds->setCurrentIndex(1);
           search->setText(QStringLiteral("lost"));
           QCoreApplication::processEvents();
           channels->setCurrentIndex(0);
           kinds->setCurrentIndex(0);
           search->clear();
           QCoreApplication::processEvents();
         }));
  return 0;
}
