/*
 * Tests the log helpers: deleting old log files by the date in their name, parsing ISO dates and
 * formatting stamped lines. Output is observed by swapping in a sink that collects lines into a
 * local list and putting the previous sink back afterwards. That restore comes before the checks,
 * because a failing QCOMPARE or QVERIFY returns at once and would leave a sink that refers to a
 * dead local. Pruning gets its current time as an argument, which keeps the expected results
 * independent of the day the tests run.
 */
#include "utils/vy_console.h"
#include "utils/vy_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TstVyLog : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void pruning_data();
  void pruning();
  void missingFolderDoesNothing();
  void parsesIsoForms_data();
  void parsesIsoForms();
  void linesCarryTimeStamp();
};

void TstVyLog::pruning_data() {
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<bool>("deleted");
  QTest::addColumn<QString>("consoleLine");  // expected line, "" for none

  QTest::newRow("dated past") << "2020-01-01.log" << true << "Deleted file: 2020-01-01";
  QTest::newRow("dated future") << "2099-01-01.txt" << false << "";
  QTest::newRow("compact past") << "20200301.log" << true << "Deleted file: 20200301";
  QTest::newRow("date and time past") << "2020-03-01 14:05:00.log" << true << "Deleted file: 2020-03-01 14:05:00";
  // At the fixed time of 15 December 2026, 12:00, this file is about 14.5 days old and stays.
  QTest::newRow("within 30 days") << "2026-12-01.log" << false << "";
  // The message carries the file name without its extension, and the file is kept.
  QTest::newRow("not a date") << "notes.txt" << false << "FormatException: notes";
  // The form is right but February has no 31st day, so it is treated like a name that is no date.
  QTest::newRow("impossible date") << "2020-02-31.log" << false << "FormatException: 2020-02-31";
}

void TstVyLog::pruning() {
  QFETCH(QString, fileName);
  QFETCH(bool, deleted);
  QFETCH(QString, consoleLine);

  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  // Every row creates its file just now, so the modification time would give all rows the same
  // answer. The differing results must come from the name.
  QFile f(dir.filePath(fileName));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.close();
  // A dated sub-folder is never entered nor deleted.
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("2001-01-01")));
  // The inner file has an old date too: a recursive search would delete it and print an extra
  // line.
  QFile inner(dir.filePath(QStringLiteral("2001-01-01/2001-01-01.log")));
  QVERIFY(inner.open(QIODevice::WriteOnly));
  inner.close();

  QStringList printed;
  const auto previous = VyConsole::setSink([&](const QString& line) { printed << line; });
  VyLog::deleteFilesOlderThan(dir.path(), QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
  VyConsole::setSink(previous);

  QCOMPARE(QFile::exists(dir.filePath(fileName)), !deleted);
  QVERIFY(QFile::exists(inner.fileName()));
  if (consoleLine.isEmpty())
    QVERIFY2(printed.isEmpty(), qPrintable(printed.join(u'|')));
  else
    QCOMPARE(printed, QStringList{consoleLine});
}

void TstVyLog::missingFolderDoesNothing() {
  QTemporaryDir dir;
  QStringList printed;
  const auto previous = VyConsole::setSink([&](const QString& line) { printed << line; });
  VyLog::deleteFilesOlderThan(dir.filePath(QStringLiteral("Logs")), QDateTime::currentDateTime());
  // QDir takes an empty path as the current directory, so this is a case of its own and must print
  // nothing either.
  VyLog::deleteFilesOlderThan(QString(), QDateTime::currentDateTime());
  VyConsole::setSink(previous);
  QVERIFY(printed.isEmpty());
  // Looking for the folder must not create it as a side effect.
  QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Logs"))));
}

void TstVyLog::parsesIsoForms_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QDateTime>("expected");
  // A date without a time stands for midnight in local time.
  const QDateTime midnight(QDate(2025, 3, 1), QTime(0, 0), Qt::LocalTime);
  QTest::newRow("date") << "2025-03-01" << midnight;
  QTest::newRow("compact") << "20250301" << midnight;
  QTest::newRow("space time") << "2025-03-01 14:05:00" << QDateTime(QDate(2025, 3, 1), QTime(14, 5), Qt::LocalTime);
  QTest::newRow("T compact time") << "20250301T140500" << QDateTime(QDate(2025, 3, 1), QTime(14, 5), Qt::LocalTime);
  QTest::newRow("utc") << "2025-03-01T14:05:00Z"
                       << QDateTime(QDate(2025, 3, 1), QTime(14, 5), Qt::UTC).toLocalTime();
  // 14:05 at two hours ahead of UTC is 12:05 UTC.
  QTest::newRow("offset") << "2025-03-01T14:05:00+02:00"
                          << QDateTime(QDate(2025, 3, 1), QTime(12, 5), Qt::UTC).toLocalTime();
  // A default QDateTime is invalid, which marks the rows that must fail to parse.
  QTest::newRow("word") << "rfdesk" << QDateTime();
  QTest::newRow("seven digits") << "2025031" << QDateTime();
  QTest::newRow("month 13") << "2025-13-01" << QDateTime();
}

void TstVyLog::parsesIsoForms() {
  QFETCH(QString, text);
  QFETCH(QDateTime, expected);
  const QDateTime parsed = VyLog::parseIsoDateTime(text);
  // Validity is compared first, then the instant in milliseconds, so it does not matter which time
  // zone form the parser returns.
  QCOMPARE(parsed.isValid(), expected.isValid());
  if (expected.isValid()) QCOMPARE(parsed.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
}

void TstVyLog::linesCarryTimeStamp() {
  const VyLogPrinter printer;
  // The 45 milliseconds must be padded to three digits, 045, for the stamps to keep one width. The
  // text between stamp and message is left open.
  const QString line = printer.format(VyLogLevel::warning, QStringLiteral("05 readModel failed."),
                                      QDateTime(QDate(2026, 1, 2), QTime(7, 8, 9, 45)));
  QVERIFY2(line.startsWith(QStringLiteral("07:08:09.045 ")), qPrintable(line));
  QVERIFY(line.endsWith(QStringLiteral("05 readModel failed.")));

  // Debug builds let events through to the line sink; release builds drop them before formatting.
  QStringList lines;
  const auto previous = VyLog::setLineSink([&](VyLogLevel, const QString& l) { lines << l; });
  VyLog::getLogger().warning(QStringLiteral("05 readModel failed."));
  VyLog::setLineSink(previous);
  // The expected count follows eventsEnabled(), so the same test holds in both kinds of build.
  QCOMPARE(lines.size(), VyLog::eventsEnabled() ? 1 : 0);
}

QTEST_GUILESS_MAIN(TstVyLog)
#include "tst_vy_log.moc"
