/*
 * Tests the settings store against real files in a temporary folder, together with the file helper
 * it shares that folder with. Before each test, init points LOCALAPPDATA at a new folder and drops
 * the shared store, so a test first puts its settings file in place and then calls shared() to get
 * a store that has read nothing yet. Values are then read or set, flushed, and compared with the
 * bytes on disk. The cases centre on what must survive: other keys in the file, the old file after
 * a failed write, and the defaults when the file cannot be used.
 */
#include "utils/file_path_helper.h"
#include "utils/vy_console.h"
#include "utils/vy_shared_preferences.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>

class TstVySharedPreferences : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Qt Test calls init and cleanup around each test function and also around each data row, so
  // rows share neither folder nor store.
  void init();
  void cleanup();
  void readsSavedValuesAndDefaults();
  void damagedFileReadsAsDefaultsAndIsReplaced_data();
  void damagedFileReadsAsDefaultsAndIsReplaced();
  void setAndFlushKeepsOtherKeys();
  void writeBeforeLoadKeepsKeysInFile();
  void failedWriteLeavesOldFile();
  void addExtensionIfNeeded_data();
  void addExtensionIfNeeded();
  void readsOnlySmallRegularFiles_data();
  void readsOnlySmallRegularFiles();
  void unreadableSettingsAreNotReadAgain_data();
  void unreadableSettingsAreNotReadAgain();

 private:
  // Must match the path the store builds from LOCALAPPDATA, which readsSavedValuesAndDefaults
  // compares with filePath().
  QString prefPath() const { return _dir->path() + QStringLiteral("/ORVIK/Rfdesk/vy_shared_pref.json"); }
  void writePrefFile(const QByteArray& content) {
    // Opening a file for writing does not create missing folders, so they are made first.
    QVERIFY(FilePathHelper::createPathIfNotExistsNow(QFileInfo(prefPath()).path()));
    QFile f(prefPath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
  }
  // A file that cannot be opened gives the same empty result as an empty file.
  QByteArray readPrefFile() const {
    QFile f(prefPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Held by pointer so that init can replace it; destroying the old object removes its folder from
  // disk.
  std::unique_ptr<QTemporaryDir> _dir;
  VyConsole::Sink _previousSink;
};

void TstVySharedPreferences::init() {
  _dir = std::make_unique<QTemporaryDir>();
  // The settings path lies under this folder, so the variable is set before a test calls shared().
  qputenv("LOCALAPPDATA", _dir->path().toUtf8());
  VySharedPreferences::resetSharedForTesting();
  // Messages about damaged files are expected here, so they are swallowed until cleanup restores
  // the sink.
  _previousSink = VyConsole::setSink([](const QString&) {});
}

void TstVySharedPreferences::cleanup() {
  VyConsole::setSink(_previousSink);
  VySharedPreferences::resetSharedForTesting();
}

void TstVySharedPreferences::readsSavedValuesAndDefaults() {
  writePrefFile(R"({"FreeChColor":4278255360,"TvChCountry":"japan"})");
  auto& prefs = VySharedPreferences::shared();
  QCOMPARE(prefs.filePath(), prefPath());
  // 4278255360 is 0xFF00FF00, above the largest signed 32-bit value, so the store has to keep 64
  // bits. waitFor runs an event loop until the coroutine finishes.
  QCOMPARE(QCoro::waitFor(prefs.getInt(QStringLiteral("FreeChColor"))), qint64(0xFF00FF00));
  QCOMPARE(QCoro::waitFor(prefs.getString(QStringLiteral("TvChCountry"))), QStringLiteral("japan"));
  QCOMPARE(QCoro::waitFor(prefs.getInt(QStringLiteral("InterferenceChColor"))), qint64(0));
  // A value of the wrong type reads as the default rather than as garbage.
  QCOMPARE(prefs.getStringNow(QStringLiteral("FreeChColor")), QString());
  QVERIFY(prefs.isLoaded());
}

void TstVySharedPreferences::damagedFileReadsAsDefaultsAndIsReplaced_data() {
  QTest::addColumn<QByteArray>("content");
  // Only the closing brace is missing, but the readable 42 must not be used: the test expects 0.
  QTest::newRow("truncated") << QByteArray(R"({"FreeChColor":42)");
  // This is valid JSON, but settings need an object at the top.
  QTest::newRow("array") << QByteArray("[1,2,3]");
  QTest::newRow("empty") << QByteArray();
  // The length is passed because the first byte is zero, where a plain C string would end.
  QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3);
}

void TstVySharedPreferences::damagedFileReadsAsDefaultsAndIsReplaced() {
  QFETCH(QByteArray, content);
  writePrefFile(content);
  auto& prefs = VySharedPreferences::shared();
  QCOMPARE(prefs.getIntNow(QStringLiteral("FreeChColor")), qint64(0));
  QVERIFY(!prefs.isLoaded());
  prefs.setString(QStringLiteral("TvChCountry"), QStringLiteral("usa"));
  QVERIFY(prefs.flush());
  // The new file holds just the key that was set; nothing of the damaged content is carried over.
  QCOMPARE(readPrefFile(), QByteArray(R"({"TvChCountry":"usa"})"));
}

void TstVySharedPreferences::setAndFlushKeepsOtherKeys() {
  writePrefFile(R"({"FreeChColor":123,"InterferenceChColor":456})");
  auto& prefs = VySharedPreferences::shared();
  QCOMPARE(prefs.getIntNow(QStringLiteral("FreeChColor")), qint64(123));
  // Text outside ASCII checks that the value survives the trip through UTF-8.
  prefs.setString(QStringLiteral("TvChCountry"), QStringLiteral("中国"));
  QVERIFY(prefs.flush());
  const QByteArray saved = readPrefFile();
  QVERIFY2(!saved.contains(' ') && !saved.contains('\n'), saved.constData());  // compact
  const QJsonObject o = QJsonDocument::fromJson(saved).object();
  QCOMPARE(o.value(QStringLiteral("FreeChColor")).toInteger(), 123);
  QCOMPARE(o.value(QStringLiteral("InterferenceChColor")).toInteger(), 456);
  QCOMPARE(o.value(QStringLiteral("TvChCountry")).toString(), QStringLiteral("中国"));
}

void TstVySharedPreferences::writeBeforeLoadKeepsKeysInFile() {
  writePrefFile(R"({"FreeChColor":123,"TvChCountry":"europe"})");
  auto& prefs = VySharedPreferences::shared();
  // Nothing has been read at this point, so the store must take in the file's keys before it
  // writes, or flush would drop the two that are there. The colour is above the signed 32-bit
  // range and must not come back negative.
  prefs.setInt(QStringLiteral("InterferenceChColor"), 0xC8E71717);
  QVERIFY(prefs.flush());
  const QJsonObject o = QJsonDocument::fromJson(readPrefFile()).object();
  QCOMPARE(o.value(QStringLiteral("FreeChColor")).toInteger(), 123);
  QCOMPARE(o.value(QStringLiteral("TvChCountry")).toString(), QStringLiteral("europe"));
  QCOMPARE(o.value(QStringLiteral("InterferenceChColor")).toInteger(), qint64(0xC8E71717));
}

void TstVySharedPreferences::failedWriteLeavesOldFile() {
  const QByteArray old = R"({"TvChCountry":"japan"})";
  writePrefFile(old);
  auto& prefs = VySharedPreferences::shared();
  QCOMPARE(prefs.getStringNow(QStringLiteral("TvChCountry")), QStringLiteral("japan"));
  // 4096 characters cannot fit into the 512 bytes allowed below, so the write is bound to fail.
  prefs.setString(QStringLiteral("TvChCountry"), QString(4096, u'x'));

  // A file-size limit makes the write run out of room part-way, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Only the soft limit is lowered. The hard limit stays as it was, which lets the process raise
  // the soft one again without extra rights.
  rlimit small = saved;
  small.rlim_cur = 512;
  // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the process.
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked later, because a failing check here would return with the limit
  // still in force for the whole process.
  const bool flushed = prefs.flush();
  setrlimit(RLIMIT_FSIZE, &saved);

  QVERIFY(!flushed);
  QCOMPARE(readPrefFile(), old);
  // The settings file must be the sole file in the folder, so a failed write leaves no partial or
  // temporary file behind.
  QCOMPARE(QDir(QFileInfo(prefPath()).path()).entryList(QDir::Files), QStringList{"vy_shared_pref.json"});
}

void TstVySharedPreferences::addExtensionIfNeeded_data() {
  QTest::addColumn<QString>("in");
  QTest::addColumn<QString>("out");
  QTest::newRow("plain") << "rackConf" << "rackConf.json";
  QTest::newRow("has json") << "rackConf.json" << "rackConf.json";
  // A name shorter than the extension itself must still be handled.
  QTest::newRow("short") << "a" << "a.json";
  // A different extension is kept and .json is added after it.
  QTest::newRow("other ext") << "rack.txt" << "rack.txt.json";
  QTest::newRow("just ext") << ".json" << ".json";
}

void TstVySharedPreferences::addExtensionIfNeeded() {
  QFETCH(QString, in);
  QFETCH(QString, out);
  QCOMPARE(FilePathHelper::addExtensionIfNeeded(in), out);
}

void TstVySharedPreferences::readsOnlySmallRegularFiles_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("read");
  QTest::newRow("regular file") << QStringLiteral("regular") << true;
  // The limit is inclusive: 64 bytes are read, 65 are refused.
  QTest::newRow("exactly at the limit") << QStringLiteral("limit") << true;
  QTest::newRow("link to a regular file") << QStringLiteral("link") << true;
  QTest::newRow("Qt resource") << QStringLiteral("resource") << true;
  QTest::newRow("one byte over the limit") << QStringLiteral("over") << false;
  QTest::newRow("missing") << QStringLiteral("missing") << false;
  QTest::newRow("folder") << QStringLiteral("folder") << false;
  QTest::newRow("named pipe (would block)") << QStringLiteral("fifo") << false;
  QTest::newRow("link to /dev/zero (never ends)") << QStringLiteral("zero") << false;
}

void TstVySharedPreferences::readsOnlySmallRegularFiles() {
  QFETCH(QString, kind);
  QFETCH(bool, read);
  constexpr qint64 limit = 64;
  const QString path = _dir->path() + QStringLiteral("/doc");
  // The sizes are 65 bytes for "over", 64 for "limit" and 10 for the other kinds.
  QByteArray content(kind == u"over" ? limit + 1 : kind == u"limit" ? limit : 10, 'x');
  const auto write = [&](const QString& at) {
    QFile f(at);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
  };
  // "missing" matches no branch below, so its target stays a path where nothing exists.
  QString target = path;
  if (kind == u"regular" || kind == u"limit" || kind == u"over") {
    write(path);
  } else if (kind == u"link") {
    write(path + QStringLiteral(".real"));
    QVERIFY(QFile::link(path + QStringLiteral(".real"), path));
  } else if (kind == u"resource") {
    // A resource is compiled into the program and has no entry in the file system, so a check for
    // regular files has to let it through separately.
    target = QStringLiteral(":/AssetManifest.json");
  } else if (kind == u"folder") {
    QVERIFY(QDir().mkpath(path));
  } else if (kind == u"fifo") {
    // Opening a pipe for reading waits for a writer, and there is none, so the helper must look at
    // the file type before it opens.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  } else if (kind == u"zero") {
    // A device reports a size of 0, so a size check alone would let this through and the read
    // would not end.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
  }
  QString error;
  // The resource's size is not chosen by this test, so the small limit does not apply to it.
  const qint64 max = kind == u"resource" ? FilePathHelper::kMaxDocumentBytes : limit;
  const std::optional<QByteArray> bytes = FilePathHelper::readRegularFile(target, max, &error);
  QCOMPARE(bytes.has_value(), read);
  if (read && kind != u"resource") QCOMPARE(*bytes, content);
  if (read && kind == u"resource") QVERIFY(!bytes->isEmpty());
  // A refusal has to come with a reason in error.
  if (!read) QVERIFY(!error.isEmpty());
}

void TstVySharedPreferences::unreadableSettingsAreNotReadAgain_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("named pipe") << QStringLiteral("fifo");
  QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
  QTest::newRow("damaged") << QStringLiteral("damaged");
}

void TstVySharedPreferences::unreadableSettingsAreNotReadAgain() {
  QFETCH(QString, kind);
  // The pipe and the link need the folder to exist already; writePrefFile would create it by
  // itself.
  QVERIFY(FilePathHelper::createPathIfNotExistsNow(QFileInfo(prefPath()).path()));
  if (kind == u"fifo")
    QCOMPARE(::mkfifo(QFile::encodeName(prefPath()).constData(), 0600), 0);
  else if (kind == u"zero")
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), prefPath()));
  else
    writePrefFile("{\"FreeChColor\":");
  auto& prefs = VySharedPreferences::shared();
  // The look-up must come back with the default instead of waiting on the pipe or reading without
  // end.
  QCOMPARE(QCoro::waitFor(prefs.getInt(QStringLiteral("FreeChColor"))), 0);
  QVERIFY(!prefs.isLoaded());

  // A good file appears behind the store's back: the failed load stands, nothing is read at each look-up.
  QVERIFY(QFile::remove(prefPath()));
  // The old entry is removed first, since opening the pipe for writing would wait for a reader and
  // writing through the link would go to the device.
  writePrefFile(R"({"FreeChColor":5,"TvChCountry":"japan"})");
  // Still 0 and not the 5 now in the file: one failed load counts as the load, unlike a store that
  // has not tried yet.
  QCOMPARE(prefs.getIntNow(QStringLiteral("FreeChColor")), 0);
  QCOMPARE(prefs.getStringNow(QStringLiteral("TvChCountry")), QString());

  // The next flush replaces whatever is there with the store's own values.
  prefs.setString(QStringLiteral("TvChCountry"), QStringLiteral("usa"));
  // For the pipe and link rows a regular file is in place by now, so this flush writes over an
  // ordinary file in all three rows.
  QVERIFY(prefs.flush());
  QCOMPARE(QJsonDocument::fromJson(readPrefFile()).object().value(QStringLiteral("TvChCountry")).toString(),
           QStringLiteral("usa"));
}

QTEST_GUILESS_MAIN(TstVySharedPreferences)
#include "tst_vy_shared_preferences.moc"
