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
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

Q_DECLARE_METATYPE(ShowLogFilter)

#include <csignal>
#include <cstdio>

namespace {
constexpr qint64 kDayMs = 24 * 3600 * 1000;

ShowLogOptions fastOptions(const QString& folder) {
  ShowLogOptions options;
  options.folder = folder;
  options.flushIntervalMs = 20;
  options.retryIntervalMs = 100;
  return options;
}

// The filter table's events are this far from each other from noon today on.
qint64 filterBase() { return QDateTime(QDate::currentDate(), QTime(12, 0)).toMSecsSinceEpoch(); }

QString todayFile(const QString& folder) {
  return QDir(folder).filePath(ShowLogNames::dayFileName(QDate::currentDate()));
}

// A value of a query on the file, through a connection of the test's own.
QVariant queryValue(const QString& path, const QString& sql) {
  const QString name = ShowLogDb::uniqueConnectionName(QStringLiteral("test-"));
  QVariant value;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    if (db.open()) {
      QSqlQuery q(db);
      if (q.exec(sql) && q.next()) value = q.value(0);
    }
  }
  QSqlDatabase::removeDatabase(name);
  return value;
}

// The child of the kill test: records an event every 2 ms, numbered, and prints each number once it is recorded.
int runWriterChild(const QString& folder) {
  ShowLog log;
  ShowLogOptions options;
  options.folder = folder;
  options.source = QStringLiteral("child");
  log.start(options);
  int n = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    log.recordChange(5, QStringLiteral("VOX 1"), QStringLiteral("Squelch"), QString::number(n), QString::number(n + 1));
    std::printf("%d\n", n++);
    std::fflush(stdout);
  });
  timer.start(2);
  return QCoreApplication::exec();
}
}  // namespace

class TstShowLog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void everyKindComesBackInOrder();
  void filters_data();
  void filters();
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
  QSignalSpy live(&log, &ShowLog::recorded);
  log.start(fastOptions(dir.path()));
  const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
  log.recordProgram(QStringLiteral("start"), QStringLiteral("Rfdesk 1.0.0 started"));
  log.recordScan(QStringLiteral("ended"), 3, QStringLiteral("Scan ended: 3 channels"));
  log.recordChange(5, QStringLiteral("VOX 1"), QStringLiteral("Frequency"), QStringLiteral("606.125 MHz"),
                   QStringLiteral("606.250 MHz"));
  log.recordAlert(t0 + 10, 7, QStringLiteral("GTR"), QStringLiteral("Low battery"), QStringLiteral("Low battery 1/5"),
                  AlertTransition::raised);
  log.recordLinkError(1, QStringLiteral("/dev/ttyUSB0 failed"));
  QCOMPARE(live.count(), 5);
  log.stop();
  QCOMPARE(log.writtenCount(), 5);
  QVERIFY(log.unavailableReason().isEmpty());

  QCOMPARE(queryValue(todayFile(dir.path()), QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
  const ShowLogReadResult read = ShowLogReader::read(dir.path());
  QVERIFY2(read.problems.isEmpty(), qPrintable(read.problems.join(u'\n')));
  QCOMPARE(read.entries.size(), 5);
  QVERIFY(std::is_sorted(read.entries.cbegin(), read.entries.cend(),
                         [](const ShowLogEntry& a, const ShowLogEntry& b) { return a.timeMs < b.timeMs; }));
  QSet<ShowLogKind> kinds;
  for (const ShowLogEntry& e : read.entries) kinds.insert(e.kind);
  QCOMPARE(kinds.size(), 5);
  const auto change = std::find_if(read.entries.cbegin(), read.entries.cend(),
                                   [](const ShowLogEntry& e) { return e.kind == ShowLogKind::change; });
  QVERIFY(change != read.entries.cend());
  QCOMPARE(change->address, 5);
  QCOMPARE(change->channelName, QStringLiteral("VOX 1"));
  QCOMPARE(change->text, QStringLiteral("Frequency: 606.125 MHz → 606.250 MHz"));
  QCOMPARE(read.entries.last().kind, ShowLogKind::alert);  // its time is the latest
  QCOMPARE(read.entries.last().address, 7);
  // The kind's own table keeps the details.
  QCOMPARE(queryValue(todayFile(dir.path()),
                      QStringLiteral("SELECT old_value || '|' || new_value || '|' || acknowledged FROM changes"))
               .toString(),
           QStringLiteral("606.125 MHz|606.250 MHz|1"));
  QCOMPARE(queryValue(todayFile(dir.path()), QStringLiteral("SELECT alert || '|' || state FROM alerts")).toString(),
           QStringLiteral("Low battery|raised"));
}

void TstShowLog::filters_data() {
  QTest::addColumn<ShowLogFilter>("filter");
  QTest::addColumn<QStringList>("texts");
  const qint64 base = filterBase();
  ShowLogFilter all;
  QTest::newRow("everything, oldest first") << all << QStringList{"a", "b", "c", "d"};
  ShowLogFilter address;
  address.address = 5;
  QTest::newRow("one address") << address << QStringList{"a", "c"};
  ShowLogFilter kind;
  kind.kinds = {ShowLogKind::alert, ShowLogKind::linkError};
  QTest::newRow("two kinds") << kind << QStringList{"b", "d"};
  ShowLogFilter since;
  since.sinceMs = base + 2000;
  QTest::newRow("since, inclusive") << since << QStringList{"c", "d"};
  ShowLogFilter text;
  text.text = QStringLiteral("gtr");
  QTest::newRow("text in the channel name, any case") << text << QStringList{"b"};
  ShowLogFilter percent;
  percent.text = QStringLiteral("%");
  QTest::newRow("a wildcard is plain text") << percent << QStringList{};
  ShowLogFilter combined;
  combined.address = 5;
  combined.kinds = {ShowLogKind::change};
  combined.sinceMs = base + 1;
  QTest::newRow("address, kind and time together") << combined << QStringList{"c"};
}

void TstShowLog::filters() {
  QFETCH(ShowLogFilter, filter);
  QFETCH(QStringList, texts);
  QTemporaryDir dir;
  const qint64 base = filterBase();
  QList<ShowLogEntry> events;
  auto add = [&](qint64 offset, int address, const QString& name, ShowLogKind kind, const QString& text) {
    ShowLogEntry e;
    e.timeMs = base + offset;
    e.address = address;
    e.channelName = name;
    e.kind = kind;
    e.text = text;
    events << e;
  };
  add(0, 5, "VOX 1", ShowLogKind::change, "a");
  add(1000, 7, "GTR", ShowLogKind::alert, "b");
  add(2000, 5, "VOX 1", ShowLogKind::change, "c");
  add(3000, 0, "", ShowLogKind::linkError, "d");
  {
    ShowLog log;
    log.start(fastOptions(dir.path()));
    for (const ShowLogEntry& e : events) log.record(e);
  }
  // The file and the live test agree.
  QStringList fromFile, live;
  for (const ShowLogEntry& e : ShowLogReader::read(dir.path(), filter).entries) fromFile << e.text;
  for (const ShowLogEntry& e : events)
    if (ShowLogReader::matches(e, filter)) live << e.text;
  QCOMPARE(fromFile, texts);
  QCOMPARE(live, texts);
}

void TstShowLog::daysGoToTheirOwnFiles() {
  QTemporaryDir dir;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  {
    ShowLog log;
    log.start(fastOptions(dir.path()));
    ShowLogEntry yesterday;
    yesterday.timeMs = now - kDayMs;
    yesterday.text = QStringLiteral("yesterday");
    log.record(yesterday);
    log.recordProgram(QStringLiteral("start"), QStringLiteral("today"));
  }
  const QStringList files = ShowLogReader::dayFiles(dir.path());
  QCOMPARE(files.size(), 2);
  QCOMPARE(QFileInfo(files.last()).fileName(), ShowLogNames::dayFileName(QDate::currentDate()));
  ShowLogFilter sinceNow;
  sinceNow.sinceMs = now - 1000;
  const ShowLogReadResult read = ShowLogReader::read(dir.path(), sinceNow);
  QCOMPARE(read.entries.size(), 1);
  QCOMPARE(read.entries.first().text, QStringLiteral("today"));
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
  QTRY_COMPARE_WITH_TIMEOUT(unavailable.count(), 1, 5000);
  QVERIFY2(unavailable.first().first().toString().contains(QStringLiteral("cannot be created")),
           qPrintable(unavailable.first().first().toString()));
  // Later events and retries say nothing more; the live listeners still get every event.
  for (int i = 0; i < 5; ++i) log.recordProgram(QStringLiteral("x"), QString::number(i));
  QTest::qWait(400);
  QCOMPARE(unavailable.count(), 1);
  QCOMPARE(live.count(), 6);
  QCOMPARE(log.writtenCount(), 0);
  log.stop();
  QVERIFY(QFileInfo(blocked).isFile());
}

void TstShowLog::damagedFileIsMovedAsideAndANewOneBegun() {
  QTemporaryDir dir;
  const QString path = todayFile(dir.path());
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
  QCOMPARE(moved.count(), 1);
  // The damaged bytes are kept, beside the new file.
  QFile kept(moved.first().first().toString());
  QVERIFY(kept.open(QIODevice::ReadOnly));
  QCOMPARE(kept.readAll(), garbage);
  QCOMPARE(QFileInfo(kept).dir().absolutePath(), QDir(dir.path()).absolutePath());
  const ShowLogReadResult read = ShowLogReader::read(dir.path());
  QCOMPARE(read.entries.size(), 1);
  QCOMPARE(read.entries.first().text, QStringLiteral("after the damage"));
  QVERIFY(log.unavailableReason().isEmpty());
}

void TstShowLog::fullDiskIsReportedAndEventsKept() {
  QTemporaryDir dir;
  ShowLogOptions options = fastOptions(dir.path());
  options.extraPagesForTesting = 2;
  ShowLog log;
  QSignalSpy unavailable(&log, &ShowLog::unavailable);
  log.start(options);
  const QString big(3000, u'x');
  for (int i = 0; i < 20; ++i) log.recordProgram(QStringLiteral("x"), big);
  QTRY_COMPARE_WITH_TIMEOUT(unavailable.count(), 1, 5000);
  QCOMPARE(unavailable.first().first().toString(), QStringLiteral("the disk is full"));
  QCOMPARE(ShowLog::unavailableText(log.unavailableReason()), QStringLiteral("Show log unavailable: the disk is full"));
  QTest::qWait(300);  // retries fail the same way, silently
  QCOMPARE(unavailable.count(), 1);
  log.stop();
  // Nothing half-written: the file opens and holds whole batches only.
  const ShowLogReadResult read = ShowLogReader::read(dir.path());
  QVERIFY(read.problems.isEmpty());
  QVERIFY(read.entries.size() < 20);
}

void TstShowLog::lockedFileIsReportedThenWrittenWhenFree() {
  QTemporaryDir dir;
  const QString path = todayFile(dir.path());
  {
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
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")));
  }
  ShowLog log;
  QSignalSpy unavailable(&log, &ShowLog::unavailable);
  log.start(fastOptions(dir.path()));
  log.recordProgram(QStringLiteral("start"), QStringLiteral("second run"));
  QTRY_COMPARE_WITH_TIMEOUT(unavailable.count(), 1, 10000);
  QCOMPARE(unavailable.first().first().toString(), QStringLiteral("the file is locked by another program"));
  {
    QSqlDatabase db = QSqlDatabase::database(holder, false);
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("ROLLBACK")));
    db.close();
  }
  QSqlDatabase::removeDatabase(holder);
  // The retry writes what waited.
  QTRY_COMPARE_WITH_TIMEOUT(log.writtenCount(), 1, 10000);
  log.stop();
  QCOMPARE(ShowLogReader::read(dir.path()).entries.size(), 2);
}

void TstShowLog::killedWriterLosesAtMostTheLastSecond() {
  QTemporaryDir dir;
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer-child"), dir.path()});
  QVERIFY(child.waitForStarted());
  // Let it write for a while, then kill it in mid-stream.
  int printed = -1;
  QByteArray out;
  QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput(), out.count('\n') >= 600), 30000);
  const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
  ::kill(pid_t(child.processId()), SIGKILL);
  QVERIFY(child.waitForFinished());
  out += child.readAllStandardOutput();
  const QList<QByteArray> lines = out.trimmed().split('\n');
  printed = lines.last().toInt();
  QVERIFY(printed >= 599);

  const QString path = todayFile(dir.path());
  const ShowLogReadResult read = ShowLogReader::read(dir.path());
  QVERIFY(read.problems.isEmpty());
  QVERIFY(!read.entries.isEmpty());
  QCOMPARE(queryValue(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
  // Whole events, in order, none missing before the last one written.
  const qint64 count = read.entries.size();
  QCOMPARE(queryValue(path, QStringLiteral("SELECT max(CAST(old_value AS INTEGER)) FROM changes")).toLongLong(),
           count - 1);
  QVERIFY(count - 1 <= printed);
  const qint64 lastWritten = read.entries.last().timeMs;
  QVERIFY2(killedAt - lastWritten <= 1000,
           qPrintable(QStringLiteral("the last event in the file is %1 ms older than the kill").arg(killedAt - lastWritten)));
}

int main(int argc, char** argv) {
  if (argc == 3 && qstrcmp(argv[1], "--writer-child") == 0) {
    QCoreApplication app(argc, argv);
    return runWriterChild(QString::fromLocal8Bit(argv[2]));
  }
  QCoreApplication app(argc, argv);
  TstShowLog test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_show_log.moc"
