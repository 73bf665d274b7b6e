// The Event Log window: the file's events and the live ones, its filters and its CSV export, and the way to it.

#include "show_log_test_support.h"
#include "my_uikits/vy_snack_bar.h"
#include "show_log/show_log.h"
#include "views/event_log/event_log_model.h"
#include "views/event_log/event_log_window.h"
#include "views/home.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {
// Writes the entries through a log of its own and stops it, since stop() must have everything on
// disk before the count is compared and before a window opens on the file. A failed QCOMPARE in a
// helper leaves only the helper: the test is marked failed, but its body runs on.
void seed(const QList<ShowLogEntry>& entries) {
  ShowLog writer;
  writer.start();
  for (const ShowLogEntry& e : entries) writer.record(e);
  writer.stop();
  QCOMPARE(writer.writtenCount(), entries.size());
}

// The window loads its events after it is shown, so this runs the event loop until isLoaded()
// holds. After ten seconds without that it returns null, which is why callers check the pointer
// before using it. The window stays open either way, and cleanup() deletes it.
EventLogWindow* openLoaded() {
  EventLogWindow* window = EventLogWindow::showWindow();
  if (!QTest::qWaitFor([window] { return window->isLoaded(); }, 10000)) return nullptr;
  return window;
}

// Goes through the model's shown rows, those left by the filters, from the top down, so that
// comparing the list checks the order of the rows as well as the choice of them.
QStringList shownTexts(const EventLogWindow& w) {
  QStringList texts;
  for (int row = 0; row < w.model()->rowCount(); ++row) texts << w.model()->shownEntry(row).text;
  return texts;
}
}  // namespace

// Qt Test calls the slots in the order they are declared, with init() before each test and
// cleanup() after it, also when the test failed. The tests share the one ShowLog::instance() and
// its default folder, so each must begin with that log stopped and the folder gone; otherwise rows
// of an earlier test would show up in the counts.
class TstEventLog : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    // Stopped before the folder is removed, so that no writer still works on the files being
    // deleted.
    ShowLog::instance().stop();
    QDir(ShowLog::defaultFolder()).removeRecursively();
  }
  void cleanup() {
    // A test that fails halfway leaves its window open, and this removes it. Tests that delete the
    // window themselves rely on openWindow() giving null afterwards, as deleting null does
    // nothing.
    delete EventLogWindow::openWindow();
    ShowLog::instance().stop();
  }

  void showsTheFileAndFilters() {
    // The first number is the event's age in milliseconds, so the list runs from oldest to newest
    // apart from the last entry. Address 0 with an empty name stands for an event that belongs to
    // no channel.
    seed({showLogEvent(60000, 5, "VOX 1", ShowLogKind::change, "Frequency: 606.125 MHz → 606.250 MHz"),
          showLogEvent(50000, 5, "VOX 1", ShowLogKind::alert, "Low battery 1/5 — raised"),
          showLogEvent(40000, 7, "GTR", ShowLogKind::change, "Mute: off → on"),
          showLogEvent(30000, 0, "", ShowLogKind::scan, "Scan ended: 2 channel(s) found"),
          showLogEvent(20000, 7, "GTR", ShowLogKind::alert, "RF lost — raised"),
          // Older than the window shows.
          showLogEvent(EventLogWindow::kShownSpanMs + 60000, 5, "VOX 1", ShowLogKind::change, "Mute: on → off")});
    EventLogWindow* w = openLoaded();
    QVERIFY(w);
    // Six events were written, and the one a minute past the shown span is left out. Row 0 is the
    // oldest of the others, 60 seconds old.
    QCOMPARE(w->model()->rowCount(), 5);
    QCOMPARE(w->model()->shownEntry(0).text, QStringLiteral("Frequency: 606.125 MHz → 606.250 MHz"));
    auto* table = w->findChild<QTableView*>(QStringLiteral("eventTable"));
    QCOMPARE(table->model()->index(0, EventLogModel::address).data().toString(), QStringLiteral("05"));
    QCOMPARE(table->model()->index(0, EventLogModel::channel).data().toString(), QStringLiteral("VOX 1"));
    QCOMPARE(table->model()->index(0, EventLogModel::kind).data().toString(), QStringLiteral("Change"));

    auto* channels = w->findChild<QComboBox*>(QStringLiteral("channelFilter"));
    auto* kinds = w->findChild<QComboBox*>(QStringLiteral("kindFilter"));
    auto* search = w->findChild<QLineEdit*>(QStringLiteral("searchEdit"));
    // The first item means no filter, followed by one item for each channel among the events: 05
    // and 07. The scan event, with address 0, adds none.
    QCOMPARE(channels->count(), 3);
    QCOMPARE(channels->itemText(1), QStringLiteral("05 VOX 1"));
    QCOMPARE(channels->itemText(2), QStringLiteral("07 GTR"));
    // The five kinds and the item for all of them. The kinds are offered whether or not they
    // occur, as no link error or program event was seeded.
    QCOMPARE(kinds->count(), 6);

    channels->setCurrentIndex(1);
    QCOMPARE(shownTexts(*w), (QStringList{"Frequency: 606.125 MHz → 606.250 MHz", "Low battery 1/5 — raised"}));
    // The filters narrow each other: channel 05 leaves the frequency change and the battery alert,
    // and the kind then leaves only the alert.
    kinds->setCurrentIndex(kinds->findText(QStringLiteral("Alert")));
    QCOMPARE(shownTexts(*w), QStringList{"Low battery 1/5 — raised"});
    // Clearing the channel keeps the kind filter in force, so the alert of channel 07 joins that
    // of 05.
    channels->setCurrentIndex(0);
    QCOMPARE(shownTexts(*w), (QStringList{"Low battery 1/5 — raised", "RF lost — raised"}));
    QTest::keyClicks(search, QStringLiteral("rf LOST"));
    QCOMPARE(shownTexts(*w), QStringList{"RF lost — raised"});
    search->clear();
    kinds->setCurrentIndex(0);
    QTest::keyClicks(search, QStringLiteral("gtr"));  // the channel name counts too
    QCOMPARE(shownTexts(*w), (QStringList{"Mute: off → on", "RF lost — raised"}));
  }

  void liveEventsAppearUnderTheFilter() {
    ShowLog::instance().start();
    // The folder is empty and nothing has been recorded yet, so the rows seen later can only have
    // come in live.
    EventLogWindow* w = openLoaded();
    QVERIFY(w);
    QCOMPARE(w->model()->rowCount(), 0);
    auto* kinds = w->findChild<QComboBox*>(QStringLiteral("kindFilter"));
    // Set before anything is recorded, so that the events have to pass the filter as they arrive.
    kinds->setCurrentIndex(kinds->findText(QStringLiteral("Change")));
    ShowLog::instance().recordChange(ChannelId(0, 9), QStringLiteral("KEYS"), QStringLiteral("Squelch"),
                                     QStringLiteral("2"), QStringLiteral("3"));
    ShowLog::instance().recordAlert(QDateTime::currentMSecsSinceEpoch(), ChannelId(0, 9), QStringLiteral("KEYS"),
                                    QStringLiteral("Low battery"), QStringLiteral("Low battery 1/5"),
                                    AlertTransition::raised);
    // Compared without running the event loop, so the window must take an event in while the
    // record call is still running. The alert is hidden but kept: totalCount() counts it, and it
    // appears once the kind filter is cleared.
    QCOMPARE(shownTexts(*w), QStringList{"Squelch: 2 → 3"});
    QCOMPARE(w->model()->totalCount(), 2);
    auto* channels = w->findChild<QComboBox*>(QStringLiteral("channelFilter"));
    QCOMPARE(channels->itemText(1), QStringLiteral("09 KEYS"));
    kinds->setCurrentIndex(0);
    QCOMPARE(w->model()->rowCount(), 2);
  }

  void reopenedWindowHoldsWhatThisRunRecorded() {
    // Written or not yet: an event of this run is there when the window opens right after it.
    ShowLog::instance().start();
    ShowLog::instance().recordProgram(QStringLiteral("start"), QStringLiteral("Rfdesk started"));
    EventLogWindow* w = openLoaded();
    QVERIFY(w);
    QCOMPARE(shownTexts(*w), QStringList{"Rfdesk started"});
    delete w;
    // Waits until the event is surely in the file, so that the second window meets it both there
    // and in memory. The exact 1 needs a count that starts afresh with each run of the shared log,
    // as the test before this one records through it too.
    QTRY_COMPARE_WITH_TIMEOUT(ShowLog::instance().writtenCount(), 1, 5000);
    w = openLoaded();
    QVERIFY(w);
    QCOMPARE(shownTexts(*w), QStringList{"Rfdesk started"});  // once, though both the file and memory hold it
  }

  void exportWritesTheShownRowsAsCsv() {
    seed({showLogEvent(3000, 5, "VOX, 1", ShowLogKind::change, "Name: \"A\" → B"),
          showLogEvent(2000, 7, "GTR", ShowLogKind::alert, "RF lost — raised")});
    EventLogWindow* w = openLoaded();
    QVERIFY(w);
    QVERIFY(w->findChild<QPushButton*>(QStringLiteral("exportButton")));
    auto* channels = w->findChild<QComboBox*>(QStringLiteral("channelFilter"));
    // The item's data is the bare address for a channel of the first line. With 05 chosen, the GTR
    // row must stay out of the export.
    channels->setCurrentIndex(channels->findData(5));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    QVERIFY(w->exportCsv(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Every line ends in CR LF, so splitting leaves an empty piece after the last one, which
    // SkipEmptyParts drops. What remains is the header and one row.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("Time,Address,Channel name,Kind,Text"));
    // Only the end of the row is compared because its time differs from run to run. A field with a
    // comma or a quote is put in quotes and its own quotes are doubled, so "A" becomes ""A"".
    QVERIFY2(lines.at(1).endsWith(QStringLiteral(",05,\"VOX, 1\",Change,\"Name: \"\"A\"\" → B\"")),
             qPrintable(lines.at(1)));
    QVERIFY(!w->exportCsv(dir.filePath(QStringLiteral("no/such/folder/log.csv"))));
  }

  // An event recorded before its channel's name was read shows the name known now; a recorded name stays as it was.
  void unnamedEventsShowTheNameKnownNow() {
    EventLogModel model;
    // The entries are set before the lookup, so setting the lookup must also change the names of
    // rows already there.
    model.setEntries({showLogEvent(3000, 1, "", ShowLogKind::change, "Squelch: unknown → 2"),
                      showLogEvent(2000, 7, "GTR", ShowLogKind::change, "Mute: off → on"),
                      showLogEvent(1500, 9, "", ShowLogKind::change, "Mute: off → on"),
                      showLogEvent(1000, 0, "", ShowLogKind::scan, "Scan ended: 2 channel(s) found")});
    model.setNameLookup([](ChannelId channel) {
      // Address 7 has a current name, BASS, that differs from the recorded GTR, which shows that
      // the recorded one wins. Address 9 is unknown to the lookup and stays blank.
      const int address = channel.line == 0 ? channel.address : 0;
      return address == 1 ? QStringLiteral("VOX 1") : address == 7 ? QStringLiteral("BASS") : QString();
    });
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) names << model.index(row, EventLogModel::channel).data().toString();
    QCOMPARE(names, (QStringList{"VOX 1", "GTR", "", ""}));
    QVERIFY2(model.toCsv().contains(QStringLiteral(",01,VOX 1,Change,")), qPrintable(model.toCsv()));
  }

  // Events of a line other than the first name it, and their names are looked up on their own line; the first
  // line's show as they always did.
  void addressesNameTheirLineOffTheFirst() {
    EventLogModel model;
    ShowLogEntry onB = showLogEvent(3000, 5, "", ShowLogKind::change, "Mute: off → on");
    // showLogEvent() takes an address only, so the line is set afterwards. Line index 1 is shown
    // as B: address 5 gives "B:05", and address 0, an event of the line itself, gives "B".
    onB.channel = ChannelId(1, 5);
    ShowLogEntry lineB = showLogEvent(2000, 0, "", ShowLogKind::linkError, "Serial link failed: /dev/ttyUSB1");
    lineB.channel = ChannelId(1, 0);
    model.setEntries({showLogEvent(4000, 5, "", ShowLogKind::change, "Mute: on → off"), onB, lineB,
                      showLogEvent(1000, 0, "", ShowLogKind::program, "Rfdesk exited")});
    model.setNameLookup([](ChannelId channel) {
      // Address 5 has a different name on each line, so a lookup by address alone would give both
      // rows the same name.
      return channel == ChannelId(0, 5)   ? QStringLiteral("VOX A")
             : channel == ChannelId(1, 5) ? QStringLiteral("VOX B")
                                          : QString();
    });
    QStringList addresses, names;
    for (int row = 0; row < model.rowCount(); ++row) {
      addresses << model.index(row, EventLogModel::address).data().toString();
      names << model.index(row, EventLogModel::channel).data().toString();
    }
    QCOMPARE(addresses, (QStringList{"05", "B:05", "B", ""}));
    QCOMPARE(names, (QStringList{"VOX A", "VOX B", "", ""}));
  }

  void unavailableLogIsSaidOnceOnScreen() {
    QTemporaryDir dir;
    const QString blocked = blockedShowsFolder(dir.path());
    QCOMPARE(blocked, QDir(dir.path()).filePath(QStringLiteral("Shows")));
    ShowLogOptions options;
    options.folder = blocked;
    options.flushIntervalMs = 20;
    ShowLog::instance().start(options);
    Home home;
    home.show();
    ShowLog::instance().recordProgram(QStringLiteral("start"), QStringLiteral("Rfdesk started"));
    const QString expected = ShowLog::unavailableText(QStringLiteral("the folder %1 cannot be created").arg(blocked));
    // Counts the bars with exactly this text, so other messages do not disturb the result and a
    // second copy of this one would be noticed.
    auto said = [&home, &expected] {
      int n = 0;
      for (VySnackBar* bar : home.findChildren<VySnackBar*>()) n += bar->text() == expected ? 1 : 0;
      return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(said(), 1, 5000);
    ShowLog::instance().recordProgram(QStringLiteral("x"), QStringLiteral("more"));
    // Many times the 20 ms flush interval, which gives a repeated message time to appear.
    QTest::qWait(300);
    QCOMPARE(said(), 1);
  }

  void damagedFileIsSaidOnScreen() {
    QTemporaryDir dir;
    QFile file(QDir(dir.path()).filePath(ShowLogNames::dayFileName(QDate::currentDate())));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 4800 bytes without SQLite's header, under today's name, so the writer comes upon them when
    // it opens the day's file.
    file.write(QByteArray("no database ").repeated(400));
    file.close();
    ShowLogOptions options;
    options.folder = dir.path();
    options.flushIntervalMs = 20;
    ShowLog::instance().start(options);
    Home home;
    home.show();
    ShowLog::instance().recordProgram(QStringLiteral("start"), QStringLiteral("Rfdesk started"));
    auto said = [&home, &file] {
      // Compares only the beginning, because what follows ".damaged-" is not known beforehand.
      for (VySnackBar* bar : home.findChildren<VySnackBar*>())
        if (bar->text().startsWith(QStringLiteral("The show log's file was damaged; it was moved aside to ") +
                                   file.fileName().section(u'/', -1) + QStringLiteral(".damaged-")))
          return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(said(), 20000);  // waits for a message still up from before
    QTRY_VERIFY_WITH_TIMEOUT(ShowLog::instance().writtenCount() >= 1, 5000);  // into the new file
  }

  void appMenuOpensTheWindow() {
    Home home;
    home.show();
    auto* button = home.findChild<QToolButton*>(QStringLiteral("appMenuButton"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    auto* menu = home.findChild<QMenu*>(QStringLiteral("appMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QAction* action = menu->findChild<QAction*>(QStringLiteral("eventLogAction"));
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("Event Log"));
    // The click goes to the middle of the action's rectangle, which is only laid out once the menu
    // is visible; hence the wait above. The window is looked for straight afterwards, so the
    // action must open it within the click.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    EventLogWindow* w = EventLogWindow::openWindow();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    home.openEventLog();  // the alert bar's way in: the same window, raised
    QCOMPARE(EventLogWindow::openWindow(), w);
    QTRY_VERIFY(w->isLoaded());
    delete w;
  }
};

// Creates the application object that widgets need. The moc file is included after the class
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TstEventLog)
#include "tst_event_log.moc"
