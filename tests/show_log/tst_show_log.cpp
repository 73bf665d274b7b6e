// The show log's file: what is recorded comes back, filtered; and a log that cannot be written costs nothing.

#include "show_log_test_support.h"
#include "show_log/show_log.h"
#include "show_log/show_log_db.h"
#include "show_log/show_log_reader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Qt Test carries the columns of a data table as QVariants, so the filter needs a metatype before
// filters_data() can add it and QFETCH can take it out again.
Q_DECLARE_METATYPE(ShowLogFilter)

#include <csignal>
#include <cstdio>

namespace {
// 86,400,000 ms, enough to move a time stamp of now into the day before.
constexpr qint64 kDayMs = 24 * 3600 * 1000;

// Short intervals keep the tests quick: a pause of 300 or 400 ms covers several flushes and about
// three or four retries. The writer child does not use these options, as it has to show what the
// default flush interval loses.
ShowLogOptions fastOptions(const QString& folder) {
  ShowLogOptions options;
  options.folder = folder;
  options.flushIntervalMs = 20;
  options.retryIntervalMs = 100;
  return options;
}

// The filter table's events are this far from each other from noon today on.
qint64 filterBase() { return QDateTime(QDate::currentDate(), QTime(12, 0)).toMSecsSinceEpoch(); }

// Takes the date at the moment of the call, so it names the file that events stamped now go to.
QString todayFile(const QString& folder) {
  return QDir(folder).filePath(ShowLogNames::dayFileName(QDate::currentDate()));
}

// The file of the day an event stamped `ms` goes to (the next day's, a minute before midnight).
QString dayFileOf(const QString& folder, qint64 ms) {
  return QDir(folder).filePath(ShowLogNames::dayFileName(QDateTime::fromMSecsSinceEpoch(ms).date()));
}

// A value of a query on the file, through a connection of the test's own.
QVariant queryValue(const QString& path, const QString& sql) {
  // Qt keeps connections in a list by name for the whole process, and adding one under a name in
  // use replaces it. A fresh name keeps this one apart from the log's own connections.
  const QString name = ShowLogDb::uniqueConnectionName(QStringLiteral("test-"));
  QVariant value;
  {
    // The database and the query live in an inner block because removeDatabase() must come after
    // the last object using the connection is gone; otherwise Qt warns that it is still in use.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    if (db.open()) {
      QSqlQuery q(db);
      // Only the first column of the first row is taken. If opening or the query fails, the value
      // stays invalid and reads as an empty string or 0, so a comparison with a real expected
      // value fails.
      if (q.exec(sql) && q.next()) value = q.value(0);
    }
  }
  QSqlDatabase::removeDatabase(name);
  return value;
}

// Runs statements on a file through a connection of the test's own; false at the first that fails.
bool execAll(const QString& path, const QStringList& statements) {
  const QString name = ShowLogDb::uniqueConnectionName(QStringLiteral("test-"));
  bool ok = true;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // A file that cannot be opened ends the loop before the first statement. Outside a transaction
    // SQLite commits each statement by itself, so those before a failing one stay in the file.
    ok = db.open();
    for (const QString& sql : statements) {
      if (!ok) break;
      QSqlQuery q(db);
      ok = q.exec(sql);
      if (!ok) qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
  }
  QSqlDatabase::removeDatabase(name);
  return ok;
}

// A day's file as builds before lines made it: no line anywhere, schema 1.
QStringList schemaOneFile() {
  // Run from first to last by execAll(): the tables have to come before the index and the view
  // that use them. The view joins the five tables through the columns they share and gives each
  // row its kind as text. The meta row is what tells the writer that this file is of schema 1.
  return {
      "PRAGMA journal_mode=WAL",
      "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
      "CREATE TABLE alerts (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, address INTEGER NOT NULL, "
      "channel_name TEXT NOT NULL, text TEXT NOT NULL, alert TEXT NOT NULL, state TEXT NOT NULL, source TEXT NOT NULL)",
      "CREATE TABLE changes (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, address INTEGER NOT NULL, "
      "channel_name TEXT NOT NULL, text TEXT NOT NULL, field TEXT NOT NULL, old_value TEXT NOT NULL, "
      "new_value TEXT NOT NULL, acknowledged INTEGER NOT NULL, source TEXT NOT NULL)",
      "CREATE TABLE scans (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, address INTEGER NOT NULL, "
      "channel_name TEXT NOT NULL, text TEXT NOT NULL, event TEXT NOT NULL, found INTEGER NOT NULL, "
      "source TEXT NOT NULL)",
      "CREATE TABLE link_errors (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, address INTEGER NOT NULL, "
      "channel_name TEXT NOT NULL, text TEXT NOT NULL, code INTEGER NOT NULL, source TEXT NOT NULL)",
      "CREATE TABLE program_runs (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, address INTEGER NOT NULL, "
      "channel_name TEXT NOT NULL, text TEXT NOT NULL, event TEXT NOT NULL, source TEXT NOT NULL)",
      "CREATE INDEX alerts_address ON alerts (address, time_ms)",
      "CREATE VIEW events AS "
      "SELECT time_ms, address, channel_name, 'alert' AS kind, text, id FROM alerts UNION ALL "
      "SELECT time_ms, address, channel_name, 'change', text, id FROM changes UNION ALL "
      "SELECT time_ms, address, channel_name, 'scan', text, id FROM scans UNION ALL "
      "SELECT time_ms, address, channel_name, 'linkError', text, id FROM link_errors UNION ALL "
      "SELECT time_ms, address, channel_name, 'program', text, id FROM program_runs",
      "INSERT INTO meta (key, value) VALUES ('schema', '1')",
  };
}

// The child of the kill test: records an event every 2 ms, numbered, and prints each number once it is recorded.
int runWriterChild(const QString& folder) {
  ShowLog log;
  ShowLogOptions options;
  options.folder = folder;
  // Only folder and source are set, so the flush interval is the default one, whose loss the kill
  // test measures.
  options.source = QStringLiteral("child");
  log.start(options);
  // Event n has n as its old value and n + 1 as its new one. The numbers run from 0 without a gap,
  // which lets the parent see from the file alone whether an event was lost in between.
  int n = 0;
  QTimer timer;
  // The lambda refers to the log and the counter on this function's stack; they outlive its calls
  // because exec() below runs inside the function.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    log.recordChange(ChannelId(0, 5), QStringLiteral("VOX 1"), QStringLiteral("Squelch"), QString::number(n),
                     QString::number(n + 1));
    // Printed after the record call, so a number the parent reads belongs to an event already
    // handed to the log. The flush sends it down the pipe at once, as text still in the buffer
    // would be lost with the process.
    std::printf("%d\n", n++);
    std::fflush(stdout);
  });
  timer.start(2);
  // Nothing ends this loop; the child runs until the parent kills it.
  return QCoreApplication::exec();
}
}  // namespace

// Each test works in a temporary folder and with log objects of its own, so they can run alone or
// in any order. filters_data() is no test: Qt Test calls it first and then runs filters() once for
// each row it adds. The tests without a message to wait for rely on stop(), or on the log's
// destructor, to write what is still pending before the file is read.
class TstShowLog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void everyKindComesBackInOrder();
  void filters_data();
  void filters();
  void fileOfSchemaOneIsReadAndGainsTheLine();
  void daysGoToTheirOwnFiles();
  void folderThatCannotBeMadeIsReportedOnce();
  void damagedFileIsMovedAsideAndANewOneBegun();
  void fullDiskIsReportedAndEventsKept();
  void lockedFileIsReportedThenWrittenWhenFree();
  void killedWriterLosesAtMostTheLastSecond();
};

void TstShowLog::everyKindComesBackInOrder() {
  QTemporaryDir dir;
  ShowLog log;
  // Attached before the first event, since a spy only sees signals sent after it was made.
  QSignalSpy live(&log, &ShowLog::recorded);
  log.start(fastOptions(dir.path()));
  const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
  log.recordProgram(QStringLiteral("start"), QStringLiteral("Rfdesk 1.0.0 started"));
  log.recordScan(QStringLiteral("ended"), 3, QStringLiteral("Scan ended: 3 channels"));
  log.recordChange(ChannelId(0, 5), QStringLiteral("VOX 1"), QStringLiteral("Frequency"), QStringLiteral("606.125 MHz"),
                   QStringLiteral("606.250 MHz"));
  // A minute on: later than the records stamped now, however slow the machine.
  log.recordAlert(t0 + 60000, ChannelId(0, 7), QStringLiteral("GTR"), QStringLiteral("Low battery"),
                  QStringLiteral("Low battery 1/5"), AlertTransition::raised);
  // The arguments are the error code, the text and the index of the line, here the first.
  log.recordLinkError(1, QStringLiteral("/dev/ttyUSB0 failed"), 0);
  // Counted without running the event loop: recorded() is sent during the record call and does not
  // wait for the file.
  QCOMPARE(live.count(), 5);
  // Writes what is still pending, so the count and the file can be checked right after it.
  log.stop();
  QCOMPARE(log.writtenCount(), 5);
  QVERIFY(log.unavailableReason().isEmpty());

  const ShowLogReadResult read = ShowLogReader::read(dir.path());
  QVERIFY2(read.problems.isEmpty(), qPrintable(read.problems.join(u'\n')));
  QCOMPARE(read.entries.size(), 5);
  // Compares with a strict "less than", so events stamped in the same millisecond count as sorted.
  QVERIFY(std::is_sorted(read.entries.cbegin(), read.entries.cend(),
                         [](const ShowLogEntry& a, const ShowLogEntry& b) { return a.timeMs < b.timeMs; }));
  QSet<ShowLogKind> kinds;
  for (const ShowLogEntry& e : read.entries) kinds.insert(e.kind);
  // Five events with five different kinds means that each kind came back exactly once.
  QCOMPARE(kinds.size(), 5);
  const auto change = std::find_if(read.entries.cbegin(), read.entries.cend(),
                                   [](const ShowLogEntry& e) { return e.kind == ShowLogKind::change; });
  QVERIFY(change != read.entries.cend());
  QCOMPARE(change->channel, ChannelId(0, 5));
  QCOMPARE(change->channelName, QStringLiteral("VOX 1"));
  QCOMPARE(change->text, QStringLiteral("Frequency: 606.125 MHz → 606.250 MHz"));
  // The alert was recorded fourth but is read last, so the result is ordered by time and not by
  // the order of recording.
  QCOMPARE(read.entries.last().kind, ShowLogKind::alert);  // its time is the latest
  QCOMPARE(read.entries.last().channel, ChannelId(0, 7));
  // The kind's own table keeps the details.
  QCOMPARE(queryValue(dayFileOf(dir.path(), change->timeMs), QStringLiteral("PRAGMA journal_mode")).toString(),
           QStringLiteral("wal"));
  // Joins the columns into one string, as queryValue() returns a single value. The final 1 shows
  // that a change recorded without saying otherwise counts as acknowledged.
  QCOMPARE(queryValue(dayFileOf(dir.path(), change->timeMs),
                      QStringLiteral("SELECT old_value || '|' || new_value || '|' || acknowledged FROM changes"))
               .toString(),
           QStringLiteral("606.125 MHz|606.250 MHz|1"));
  QCOMPARE(queryValue(dayFileOf(dir.path(), read.entries.last().timeMs),
                      QStringLiteral("SELECT alert || '|' || state FROM alerts"))
               .toString(),
           QStringLiteral("Low battery|raised"));
}

void TstShowLog::filters_data() {
  QTest::addColumn<ShowLogFilter>("filter");
  QTest::addColumn<QStringList>("texts");
  // filters() works out the same base for its events a to e, which lie at 0, 1000, 2000, 3000 and
  // 4000 ms after it. Both sides must use filterBase() for the time limits below to fit.
  const qint64 base = filterBase();
  ShowLogFilter all;
  QTest::newRow("everything, oldest first") << all << QStringList{"a", "b", "c", "d", "e"};
  ShowLogFilter address;
  // Events a and c are on this channel. Event e has the same address but on the other line, so a
  // filter that looked at the address alone would wrongly let it in.
  address.channel = ChannelId(0, 5);
  QTest::newRow("one channel of line A") << address << QStringList{"a", "c"};
  ShowLogFilter onB;
  onB.channel = ChannelId(1, 5);
  QTest::newRow("the same address on line B") << onB << QStringList{"e"};
  ShowLogFilter kind;
  // An event passes if its kind is any of those listed; an empty list, as in the rows above, lets
  // all kinds through.
  kind.kinds = {ShowLogKind::alert, ShowLogKind::linkError};
  QTest::newRow("two kinds") << kind << QStringList{"b", "d"};
  ShowLogFilter since;
  // Exactly the time of event c, which must still be included.
  since.sinceMs = base + 2000;
  QTest::newRow("since, inclusive") << since << QStringList{"c", "d", "e"};
  ShowLogFilter text;
  text.text = QStringLiteral("gtr");
  QTest::newRow("text in the channel name, any case") << text << QStringList{"b"};
  ShowLogFilter percent;
  // None of the texts or names holds a percent sign. Taken as an SQL wildcard, it would match all
  // five events instead of none.
  percent.text = QStringLiteral("%");
  QTest::newRow("a wildcard is plain text") << percent << QStringList{};
  ShowLogFilter combined;
  combined.channel = ChannelId(0, 5);
  combined.kinds = {ShowLogKind::change};
  // One millisecond after event a, which is dropped by time alone. Of the others, b and d fail on
  // channel and kind, and e on its line.
  combined.sinceMs = base + 1;
  QTest::newRow("channel, kind and time together") << combined << QStringList{"c"};
}

void TstShowLog::filters() {
  QFETCH(ShowLogFilter, filter);
  QFETCH(QStringList, texts);
  QTemporaryDir dir;
  const qint64 base = filterBase();
  QList<ShowLogEntry> events;
  // Builds complete entries with chosen times, to be passed to record(), because the helpers such
  // as recordProgram() take no time and could not place events at exact offsets.
  auto add = [&](qint64 offset, ChannelId channel, const QString& name, ShowLogKind kind, const QString& text) {
    ShowLogEntry e;
    e.timeMs = base + offset;
    e.channel = channel;
    e.channelName = name;
    e.kind = kind;
    e.text = text;
    events << e;
  };
  add(0, ChannelId(0, 5), "VOX 1", ShowLogKind::change, "a");
  add(1000, ChannelId(0, 7), "GTR", ShowLogKind::alert, "b");
  add(2000, ChannelId(0, 5), "VOX 1", ShowLogKind::change, "c");
  add(3000, ChannelId(), "", ShowLogKind::linkError, "d");
  add(4000, ChannelId(1, 5), "VOX B", ShowLogKind::change, "e");
  {
    // The block ends the log's life before the file is read, and its destructor writes the events
    // still waiting.
    ShowLog log;
    log.start(fastOptions(dir.path()));
    for (const ShowLogEntry& e : events) log.record(e);
  }
  // The file and the live test agree.
  QStringList fromFile, live;
  for (const ShowLogEntry& e : ShowLogReader::read(dir.path(), filter).entries) fromFile << e.text;
  // The same filter is applied to the entries in memory by matches(). It has to agree with the
  // reader row for row, or a live event would be judged differently from the same event read from
  // its file.
  for (const ShowLogEntry& e : events)
    if (ShowLogReader::matches(e, filter)) live << e.text;
  QCOMPARE(fromFile, texts);
  QCOMPARE(live, texts);
}

void TstShowLog::fileOfSchemaOneIsReadAndGainsTheLine() {
  QTemporaryDir dir;
  const QString path = todayFile(dir.path());
  // A minute back, so the old rows come before anything recorded later in this test.
  const qint64 t0 = QDateTime::currentMSecsSinceEpoch() - 60000;
  QStringList fixture = schemaOneFile();
  fixture << QStringLiteral(
                 "INSERT INTO alerts (time_ms, address, channel_name, text, alert, state, source) "
                 "VALUES (%1, 5, 'VOX 1', 'Low battery 1/5 — raised', 'Low battery', 'raised', 'rfdesk')")
                 .arg(t0)
          << QStringLiteral(
                 "INSERT INTO link_errors (time_ms, address, channel_name, text, code, source) "
                 "VALUES (%1, 0, '', 'Serial link failed: /dev/ttyUSB0', 1, 'rfdesk')")
                 .arg(t0 + 1);
  // The file is built before any log touches the folder, so the first read meets schema 1
  // unchanged.
  QVERIFY(execAll(path, fixture));
  ShowLogFilter onA, onB;
  onA.channel = ChannelId(0, 5);
  onB.channel = ChannelId(1, 5);

  // Read as it is: every row is the first line's.
  ShowLogReadResult read = ShowLogReader::read(dir.path());
  QVERIFY2(read.problems.isEmpty(), qPrintable(read.problems.join(u'\n')));
  QCOMPARE(read.entries.size(), 2);
  QCOMPARE(read.entries.at(0).channel, ChannelId(0, 5));
  QCOMPARE(read.entries.at(1).channel, ChannelId());
  QCOMPARE(ShowLogReader::read(dir.path(), onA).entries.size(), 1);
  // The alert has address 5 but no line. Taken as the first line's, it is found by the filter for
  // line A and not by that for line B.
  QCOMPARE(ShowLogReader::read(dir.path(), onB).entries.size(), 0);

  // Written to: the file gains the line, its rows keep theirs, and a new row keeps line B.
  {
    ShowLog log;
    log.start(fastOptions(dir.path()));
    log.recordChange(ChannelId(1, 5), QStringLiteral("VOX B"), QStringLiteral("Squelch"), QStringLiteral("2"),
                     QStringLiteral("3"));
    log.recordLinkError(1, QStringLiteral("Serial link failed: /dev/ttyUSB1"), 1);
    log.stop();
    // Counts what this log wrote, not the two rows the file already held.
    QCOMPARE(log.writtenCount(), 2);
    QVERIFY(log.unavailableReason().isEmpty());
  }
  QCOMPARE(queryValue(path, QStringLiteral("SELECT value FROM meta WHERE key = 'schema'")).toString(),
           QStringLiteral("2"));
  // The two old rows have an empty line and the new link error has B. Sorted and joined with bars
  // that makes "||B": empty, bar, empty, bar, B.
  QCOMPARE(queryValue(path, QStringLiteral("SELECT group_concat(line, '|') FROM (SELECT line FROM alerts UNION ALL "
                                           "SELECT line FROM link_errors ORDER BY line)"))
               .toString(),
           QStringLiteral("||B"));
  QCOMPARE(queryValue(path, QStringLiteral("SELECT line || ':' || address FROM changes")).toString(),
           QStringLiteral("B:5"));
  // The change and the link error of line B, read through the view, so the view must have gained
  // the line column as well as the tables.
  QCOMPARE(queryValue(path, QStringLiteral("SELECT count(*) FROM events WHERE line = 'B'")).toInt(), 2);
  // A build before lines still writes into the file; its rows are the first line's.
  QVERIFY(execAll(path, {QStringLiteral("INSERT INTO changes (time_ms, address, channel_name, text, field, old_value, "
                                        "new_value, acknowledged, source) VALUES (%1, 5, 'VOX 1', 'Mute: off → on', "
                                        "'Mute', 'off', 'on', 1, 'rfdesk-cli')")
                             .arg(t0 + 2)}));

  read = ShowLogReader::read(dir.path());
  QVERIFY2(read.problems.isEmpty(), qPrintable(read.problems.join(u'\n')));
  QList<ChannelId> channels;
  for (const ShowLogEntry& e : read.entries) channels << e.channel;
  // In order of time: the old alert at t0, the old link error at t0 + 1, the row just inserted at
  // t0 + 2, then the two events of line B. The inserted row names no line, so the column must
  // supply the first line's value by itself.
  QCOMPARE(channels,
           (QList<ChannelId>{ChannelId(0, 5), ChannelId(), ChannelId(0, 5), ChannelId(1, 5), ChannelId(1, 0)}));
  // The alert and the inserted mute change. The old link error has address 0 and so is not on
  // channel 5.
  QCOMPARE(ShowLogReader::read(dir.path(), onA).entries.size(), 2);
  const QList<ShowLogEntry> onlyB = ShowLogReader::read(dir.path(), onB).entries;
  // The link error of line B belongs to the line and to no channel on it, so a filter for channel
  // 5 leaves it out.
  QCOMPARE(onlyB.size(), 1);
  QCOMPARE(onlyB.first().text, QStringLiteral("Squelch: 2 → 3"));
}

void TstShowLog::daysGoToTheirOwnFiles() {
  QTemporaryDir dir;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  {
    ShowLog log;
    log.start(fastOptions(dir.path()));
    ShowLogEntry yesterday;
    // The file is chosen by the event's own time and not by the time of writing, so this event
    // goes to yesterday's file although it is recorded today.
    yesterday.timeMs = now - kDayMs;
    yesterday.text = QStringLiteral("yesterday");
    log.record(yesterday);
    log.recordProgram(QStringLiteral("start"), QStringLiteral("today"));
  }
  const QStringList files = ShowLogReader::dayFiles(dir.path());
  QCOMPARE(files.size(), 2);
  // dayFiles() lists the oldest day first, so today's file comes last.
  QCOMPARE(QFileInfo(files.last()).fileName(), ShowLogNames::dayFileName(QDate::currentDate()));
  ShowLogFilter sinceNow;
  // A second of leeway still takes in the event recorded after now was read, and leaves out the
  // one from a day before.
  sinceNow.sinceMs = now - 1000;
  const ShowLogReadResult read = ShowLogReader::read(dir.path(), sinceNow);
  QCOMPARE(read.entries.size(), 1);
  QCOMPARE(read.entries.first().text, QStringLiteral("today"));
  // Without a filter the reader joins the events of both files.
  QCOMPARE(ShowLogReader::read(dir.path()).entries.size(), 2);
}

void TstShowLog::folderThatCannotBeMadeIsReportedOnce() {
  QTemporaryDir dir;
  const QString blocked = blockedShowsFolder(dir.path());
  QCOMPARE(blocked, QDir(dir.path()).filePath(QStringLiteral("Shows")));
  ShowLog log;
  QSignalSpy unavailable(&log, &ShowLog::unavailable);
  QSignalSpy live(&log, &ShowLog::recorded);
  log.start(fastOptions(blocked));
  log.recordProgram(QStringLiteral("start"), QStringLiteral("one"));
  // The failure is found when the writer tries to write, after the record call has returned, so it
  // has to be waited for.
  QTRY_COMPARE_WITH_TIMEOUT(unavailable.count(), 1, 5000);
  QVERIFY2(unavailable.first().first().toString().contains(QStringLiteral("cannot be created")),
           qPrintable(unavailable.first().first().toString()));
  // Later events and retries say nothing more; the live listeners still get every event.
  for (int i = 0; i < 5; ++i) log.recordProgram(QStringLiteral("x"), QString::number(i));
  // About four retries at 100 ms each, all of them failing, with the count of messages still at
  // one.
  QTest::qWait(400);
  QCOMPARE(unavailable.count(), 1);
  // The first event and the five from the loop, sent to listeners although none could be written.
  QCOMPARE(live.count(), 6);
  QCOMPARE(log.writtenCount(), 0);
  // Has to return even though the waiting events have nowhere to go.
  log.stop();
  // The plain file that blocks the folder is still there, so the log did not delete it to make
  // room.
  QVERIFY(QFileInfo(blocked).isFile());
}

void TstShowLog::damagedFileIsMovedAsideAndANewOneBegun() {
  QTemporaryDir dir;
  const QString path = todayFile(dir.path());
  // 6300 bytes that do not begin with SQLite's header, so the file is refused as no database.
  const QByteArray garbage = QByteArray("this is no database, ") .repeated(300);
  {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(garbage);
  }
  ShowLog log;
  QSignalSpy moved(&log, &ShowLog::movedAside);
  log.start(fastOptions(dir.path()));
  log.recordProgram(QStringLiteral("start"), QStringLiteral("after the damage"));
  log.stop();
  // Checked without running the event loop, so the signal must have been delivered by the time
  // stop() returns. Its argument is the path the damaged file now has.
  QCOMPARE(moved.count(), 1);
  // The damaged bytes are kept, beside the new file.
  QFile kept(moved.first().first().toString());
  QVERIFY(kept.open(QIODevice::ReadOnly));
  QCOMPARE(kept.readAll(), garbage);
  QCOMPARE(QFileInfo(kept).dir().absolutePath(), QDir(dir.path()).absolutePath());
  // One entry only: the event that came upon the damage is not lost but goes into the new file,
  // and the file moved aside is not read as another day's.
  const ShowLogReadResult read = ShowLogReader::read(dir.path());
  QCOMPARE(read.entries.size(), 1);
  QCOMPARE(read.entries.first().text, QStringLiteral("after the damage"));
  // A damaged file that could be replaced does not make the log unavailable.
  QVERIFY(log.unavailableReason().isEmpty());
}

void TstShowLog::fullDiskIsReportedAndEventsKept() {
  QTemporaryDir dir;
  ShowLogOptions options = fastOptions(dir.path());
  // Lets the file grow by only a little, so the writer meets a full disk without one being filled.
  // The 20 events below carry 60,000 characters, while two pages of SQLite's default 4096 bytes
  // hold 8192.
  options.extraPagesForTesting = 2;
  ShowLog log;
  QSignalSpy unavailable(&log, &ShowLog::unavailable);
  log.start(options);
  const QString big(3000, u'x');
  for (int i = 0; i < 20; ++i) log.recordProgram(QStringLiteral("x"), big);
  QTRY_COMPARE_WITH_TIMEOUT(unavailable.count(), 1, 5000);
  QCOMPARE(unavailable.first().first().toString(), QStringLiteral("the disk is full"));
  // The reason alone is stored and passed with the signal; unavailableText() puts it into the
  // sentence shown to the user.
  QCOMPARE(ShowLog::unavailableText(log.unavailableReason()), QStringLiteral("Show log unavailable: the disk is full"));
  QTest::qWait(300);  // retries fail the same way, silently
  QCOMPARE(unavailable.count(), 1);
  log.stop();
  // Nothing half-written: the file opens and holds whole batches only.
  const ShowLogReadResult read = ShowLogReader::read(dir.path());
  QVERIFY(read.problems.isEmpty());
  // Some events must have been left out, but how many depends on how they fell into batches, so no
  // exact number is asked for.
  QVERIFY(read.entries.size() < 20);
}

void TstShowLog::lockedFileIsReportedThenWrittenWhenFree() {
  QTemporaryDir dir;
  const QString path = todayFile(dir.path());
  {
    // The first run creates the file with its tables, so the second has nothing to wait for but
    // the lock. The block closes it before the lock is taken.
    ShowLog first;
    first.start(fastOptions(dir.path()));
    first.recordProgram(QStringLiteral("start"), QStringLiteral("first run"));
  }
  // Another program holds the write lock for longer than the writer waits.
  const QString holder = ShowLogDb::uniqueConnectionName(QStringLiteral("holder-"));
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
    db.setDatabaseName(path);
    QVERIFY(db.open());
    // The transaction stays open after this block, because Qt's list of connections keeps the
    // connection alive under its name once the local object is gone. In WAL mode others can still
    // read but not write.
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")));
  }
  ShowLog log;
  QSignalSpy unavailable(&log, &ShowLog::unavailable);
  log.start(fastOptions(dir.path()));
  log.recordProgram(QStringLiteral("start"), QStringLiteral("second run"));
  // Allows ten seconds, as the writer first waits for the lock itself and reports only when that
  // wait runs out.
  QTRY_COMPARE_WITH_TIMEOUT(unavailable.count(), 1, 10000);
  QCOMPARE(unavailable.first().first().toString(), QStringLiteral("the file is locked by another program"));
  {
    // Fetches the same connection by name; false means it is not to be opened again. The rollback
    // frees the lock, and the local object must be gone before removeDatabase() below.
    QSqlDatabase db = QSqlDatabase::database(holder, false);
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("ROLLBACK")));
    db.close();
  }
  QSqlDatabase::removeDatabase(holder);
  // The retry writes what waited.
  QTRY_COMPARE_WITH_TIMEOUT(log.writtenCount(), 1, 10000);
  log.stop();
  // One event from each run: the second was kept in memory while the file was locked and written
  // exactly once.
  QCOMPARE(ShowLogReader::read(dir.path()).entries.size(), 2);
}

void TstShowLog::killedWriterLosesAtMostTheLastSecond() {
  QTemporaryDir dir;
  QProcess child;
  // Starts this same program again; main() sees the option and runs runWriterChild() instead of
  // the tests.
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer-child"), dir.path()});
  QVERIFY(child.waitForStarted());
  // Let it write for a while, then kill it in mid-stream.
  int printed = -1;
  QByteArray out;
  // The macro evaluates its condition again at each poll, so every round first adds the new output
  // and then counts the lines. The extra brackets keep the comma from splitting the macro's
  // arguments. At 2 ms an event, 600 lines take about 1.2 seconds, more than the second that may
  // be lost, so part of them must be in the file.
  QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput(), out.count('\n') >= 600), 30000);
  // Read just before the signal. SIGKILL cannot be caught, so the child gets no chance to write
  // what it still holds.
  const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
  ::kill(pid_t(child.processId()), SIGKILL);
  QVERIFY(child.waitForFinished());
  // Takes what was still in the pipe when the child died. Trimming then removes the last line
  // break, so that the last piece is a number and not an empty string.
  out += child.readAllStandardOutput();
  const QList<QByteArray> lines = out.trimmed().split('\n');
  printed = lines.last().toInt();
  // Numbering starts at 0, so 600 lines end with 599 at the least.
  QVERIFY(printed >= 599);

  const QString path = todayFile(dir.path());
  const ShowLogReadResult read = ShowLogReader::read(dir.path());
  QVERIFY(read.problems.isEmpty());
  QVERIFY(!read.entries.isEmpty());
  QCOMPARE(queryValue(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
  // Whole events, in order, none missing before the last one written.
  const qint64 count = read.entries.size();
  // The values are stored as text, where "99" would sort above "600", so they are compared as
  // numbers. If no event is lacking, 500 rows hold 0 to 499 and the highest is the count less one;
  // a gap would make it larger.
  QCOMPARE(queryValue(path, QStringLiteral("SELECT max(CAST(old_value AS INTEGER)) FROM changes")).toLongLong(),
           count - 1);
  QVERIFY(count - 1 <= printed);
  const qint64 lastWritten = read.entries.last().timeMs;
  // The default flush interval has to keep the loss within this second, about 500 events at the
  // child's pace.
  QVERIFY2(killedAt - lastWritten <= 1000,
           qPrintable(QStringLiteral("the last event in the file is %1 ms older than the kill").arg(killedAt - lastWritten)));
}

int main(int argc, char** argv) {
  // Handled before Qt Test sees the arguments, since its own parser would refuse the unknown
  // option; this is why the file has a main() of its own. The folder comes as the second argument,
  // and the child's exit code is that of its event loop.
  if (argc == 3 && qstrcmp(argv[1], "--writer-child") == 0) {
    QCoreApplication app(argc, argv);
    return runWriterChild(QString::fromLocal8Bit(argv[2]));
  }
  QCoreApplication app(argc, argv);
  TstShowLog test;
  // Returns the number of failed tests, so 0 tells the caller that all passed.
  return QTest::qExec(&test, argc, argv);
}

#include "tst_show_log.moc"
