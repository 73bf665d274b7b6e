/*
 * Exercises a TvChannelNotifier end to end: the country list, the stored country, the channel
 * table and the channel found for a frequency. Qt Test runs init() before each test and cleanup()
 * after it, so a test starts from freshly written tables and an empty settings folder. A typical
 * test builds a notifier over those assets, waits for its init(), then drives it with
 * setCountry(), refreshCountrySetting() and setFrequency() while a signal spy counts
 * notifications. In the results, -1 means that no lookup has taken place and 0 that a lookup found
 * no channel.
 */
#include "l10n/app_localizations.h"
#include "providers/tv_channel_notifier.h"
#include "utils/vy_console.h"
#include "utils/vy_log.h"
#include "utils/vy_shared_preferences.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

// A notifier over a small asset folder of its own, with the settings in a fresh folder.
class TstTvChannelNotifier : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init();
  void cleanup();
  void namesCountriesInTheLanguageInUse_data();
  void namesCountriesInTheLanguageInUse();
  void initRunsOnce();
  void setCountryStoresLoadsAndLooksUp();
  void sameCountryAgainNeitherWritesNorReloads();
  void refreshTakesTheStoredCountryAndNotifiesLater();
  void unreadableTableKeepsThePreviousOne();
  void unreadableTableIsNotReadAgain();
  void zeroFrequencyIsNeverLookedUp();
  void noTablesMeansNoLookup();
  void programProviderReadsTheShippedTables();

 private:
  // Creates the parent folder first; for a bare name such as AssetManifest.json that is ".", which
  // already exists. Truncating lets a test replace a table written by init(). The file is closed
  // on return, so a notifier sees the full content. A failed QVERIFY leaves only this helper, not
  // its caller.
  void writeAsset(const QString& rel, const QByteArray& content) {
    QVERIFY(QDir(_assets->path()).mkpath(QFileInfo(rel).path()));
    QFile f(_assets->filePath(rel));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
  }
  QString prefPath() const { return _appData->path() + QStringLiteral("/ORVIK/Rfdesk/vy_shared_pref.json"); }
  // A missing file reads as empty bytes, which parse to an empty JSON object, so a comparison with
  // the stored country fails cleanly.
  QByteArray readPrefFile() const {
    QFile f(prefPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  std::unique_ptr<TvChannelNotifier> makeNotifier() {
    return std::make_unique<TvChannelNotifier>(TvChannelHelper(_assets->path()));
  }

  // Held by pointer so that init() can swap in new folders; destroying a QTemporaryDir deletes its
  // folder.
  std::unique_ptr<QTemporaryDir> _assets;
  std::unique_ptr<QTemporaryDir> _appData;
  VyConsole::Sink _previousSink;
  VyLog::LineSink _previousLogSink;
};

void TstTvChannelNotifier::init() {
  _assets = std::make_unique<QTemporaryDir>();
  _appData = std::make_unique<QTemporaryDir>();
  // Must come before a notifier touches the settings: prefPath() looks for the preference file
  // beneath this folder.
  qputenv("LOCALAPPDATA", _appData->path().toUtf8());
  VySharedPreferences::resetSharedForTesting();
  _previousSink = VyConsole::setSink([](const QString&) {});
  _previousLogSink = VyLog::setLineSink([](VyLogLevel, const QString&) {});
  // The font entry must not turn up as a country. The narnia table is listed like the others but
  // has no display name.
  writeAsset(QStringLiteral("AssetManifest.json"),
             R"({"assets/fonts/NotoMono-Regular.ttf":[],"assets/tv_channels/europe.csv":[],)"
             R"("assets/tv_channels/narnia.csv":[],"assets/tv_channels/taiwan.csv":[],)"
             R"("assets/tv_channels/usa.csv":[]})");
  writeAsset(QStringLiteral("assets/tv_channels/europe.csv"), "Ch\tLow\tHigh\r\n21\t470\t478\r\n22\t478\t486\r\n");
  writeAsset(QStringLiteral("assets/tv_channels/narnia.csv"), "1\t470\t960\r\n");
  writeAsset(QStringLiteral("assets/tv_channels/taiwan.csv"), "14\t470\t476\r\n15\t476\t482\r\n");
  // Same rows as taiwan.csv, so only europe can show which table is in use: 471 MHz is channel 21
  // there and 14 here.
  writeAsset(QStringLiteral("assets/tv_channels/usa.csv"), "14\t470\t476\r\n15\t476\t482\r\n");
}

void TstTvChannelNotifier::cleanup() {
  VyLog::setLineSink(_previousLogSink);
  VyConsole::setSink(_previousSink);
  VySharedPreferences::resetSharedForTesting();
}

void TstTvChannelNotifier::namesCountriesInTheLanguageInUse_data() {
  QTest::addColumn<QString>("language");
  QTest::addColumn<QStringList>("names");
  QTest::newRow("English") << "en" << QStringList{"Europe", "Taiwan 台灣", "United States"};
  QTest::newRow("Traditional Chinese") << "zh" << QStringList{"Europe 歐洲", "Taiwan 台灣", "United States 美國"};
  QTest::newRow("Simplified Chinese") << "zh_Hans" << QStringList{"Europe 欧洲", "Taiwan 台湾", "United States 美国"};
  QTest::newRow("no localisation") << "" << QStringList{};
}

void TstTvChannelNotifier::namesCountriesInTheLanguageInUse() {
  QFETCH(QString, language);
  QFETCH(QStringList, names);
  std::unique_ptr<AppLocalizations> texts;
  if (language == u"en") texts = std::make_unique<AppLocalizationsEn>();
  if (language == u"zh") texts = std::make_unique<AppLocalizationsZh>();
  if (language == u"zh_Hans") texts = std::make_unique<AppLocalizationsZhHans>();

  auto notifier = makeNotifier();
  QSignalSpy changed(notifier.get(), &TvChannelNotifier::changed);
  QCoro::waitFor(notifier->init(texts.get()));
  QVERIFY(notifier->isInitialized());
  // Every table is a country; one without a known name gets no display name.
  QCOMPARE(notifier->countries(), (QStringList{"europe", "narnia", "taiwan", "usa"}));
  // narnia is left out here, so this list can be shorter than countries() and the positions
  // differ: usa is at 3 there but at 2 among the names.
  QCOMPARE(notifier->localizedCountries(), names);
  QCOMPARE(changed.count(), 1);
}

void TstTvChannelNotifier::initRunsOnce() {
  auto notifier = makeNotifier();
  const AppLocalizationsEn en;
  const AppLocalizationsZhHans zhHans;
  QCoro::waitFor(notifier->init(&en));
  // Had the second call taken effect, the first name would read "Europe 欧洲".
  QCoro::waitFor(notifier->init(&zhHans));
  QCOMPARE(notifier->localizedCountries().first(), QStringLiteral("Europe"));
}

void TstTvChannelNotifier::setCountryStoresLoadsAndLooksUp() {
  auto notifier = makeNotifier();
  QCoro::waitFor(notifier->init(nullptr));
  // Set before a country is chosen, so setCountry() has to do the lookup itself once the table is
  // there: 477.6 rounds to 478, the first MHz of channel 22.
  notifier->setFrequency(477.6);
  QCOMPARE(notifier->tvChannel(), -1);  // no table yet

  QSignalSpy changed(notifier.get(), &TvChannelNotifier::changed);
  QCoro::waitFor(notifier->setCountry(QStringLiteral("europe")));
  QCOMPARE(changed.count(), 1);
  QCOMPARE(notifier->country(), QStringLiteral("europe"));
  QCOMPARE(notifier->countryIndex(), 0);
  QCOMPARE(notifier->tvChannel(), 22);
  QCOMPARE(QJsonDocument::fromJson(readPrefFile()).object().value(QStringLiteral("TvChCountry")).toString(),
           QStringLiteral("europe"));

  // 477.4 rounds down to 477, still below the 478 where channel 21 ends.
  notifier->setFrequency(477.4);
  QCOMPARE(notifier->tvChannel(), 21);
  notifier->setFrequency(600);
  QCOMPARE(notifier->tvChannel(), 0);
  // One notification from setCountry() and one from each of the two new frequencies.
  QCOMPARE(changed.count(), 3);
  notifier->setFrequency(600);  // unchanged: no notification
  QCOMPARE(changed.count(), 3);

  QCoro::waitFor(notifier->setCountry(QStringLiteral("usa")));
  QCOMPARE(notifier->countryIndex(), 3);
  notifier->setFrequency(471);
  QCOMPARE(notifier->tvChannel(), 14);
}

void TstTvChannelNotifier::sameCountryAgainNeitherWritesNorReloads() {
  auto notifier = makeNotifier();
  QCoro::waitFor(notifier->init(nullptr));
  QCoro::waitFor(notifier->setCountry(QStringLiteral("taiwan")));
  notifier->setFrequency(475);
  QCOMPARE(notifier->tvChannel(), 14);

  // Removing the file and changing the table on disk makes a repeated write or load visible: the
  // file would reappear, or the channel would become 99.
  QVERIFY(QFile::remove(prefPath()));
  writeAsset(QStringLiteral("assets/tv_channels/taiwan.csv"), "99\t470\t476\r\n");
  QSignalSpy changed(notifier.get(), &TvChannelNotifier::changed);
  QCoro::waitFor(notifier->setCountry(QStringLiteral("taiwan")));
  QCOMPARE(changed.count(), 0);
  QVERIFY(!QFile::exists(prefPath()));
  // A frequency other than 475 is needed, since setting the same one again does nothing.
  notifier->setFrequency(474);
  QCOMPARE(notifier->tvChannel(), 14);  // still the table loaded the first time
}

void TstTvChannelNotifier::refreshTakesTheStoredCountryAndNotifiesLater() {
  QVERIFY(QDir().mkpath(QFileInfo(prefPath()).path()));
  {
    QFile f(prefPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"TvChCountry":"taiwan"})");
  }
  auto notifier = makeNotifier();
  QCoro::waitFor(notifier->init(nullptr));
  // Set before the spy exists, so this change is not counted. 480 lies in taiwan's second row, 476
  // to 482, hence channel 15 below.
  notifier->setFrequency(480);
  QSignalSpy changed(notifier.get(), &TvChannelNotifier::changed);
  QCoro::waitFor(notifier->refreshCountrySetting());
  QCOMPARE(notifier->country(), QStringLiteral("taiwan"));
  QCOMPARE(notifier->countryIndex(), 2);
  QCOMPARE(notifier->tvChannel(), 15);
  QCOMPARE(changed.count(), 0);  // the notification follows a moment later
  // Runs the event loop for up to five seconds until the delayed signal arrives.
  QVERIFY(changed.wait(5000));
  QCOMPARE(changed.count(), 1);
}

void TstTvChannelNotifier::unreadableTableKeepsThePreviousOne() {
  // The stored key has no table file (and is not listed): the table stays as it was, so nothing is shown.
  QVERIFY(QDir().mkpath(QFileInfo(prefPath()).path()));
  {
    QFile f(prefPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"TvChCountry":"japan"})");
  }
  auto notifier = makeNotifier();
  QCoro::waitFor(notifier->init(nullptr));
  notifier->setFrequency(471);
  QCoro::waitFor(notifier->refreshCountrySetting());
  QCOMPARE(notifier->country(), QStringLiteral("japan"));
  QVERIFY(!notifier->table());
  // The stored key is kept as the country although it is not in the list, so its index is -1.
  QCOMPARE(notifier->countryIndex(), -1);
  QCOMPARE(notifier->tvChannel(), -1);

  QCoro::waitFor(notifier->setCountry(QStringLiteral("usa")));
  QCOMPARE(notifier->tvChannel(), 14);
  QVERIFY(QFile::remove(_assets->filePath(QStringLiteral("assets/tv_channels/europe.csv"))));
  QCoro::waitFor(notifier->setCountry(QStringLiteral("europe")));
  // The selected country and the table in use can differ: the index has moved to europe, while 471
  // MHz would be channel 21 in its table.
  QCOMPARE(notifier->countryIndex(), 0);
  QCOMPARE(notifier->tvChannel(), 14);  // the United States table is still in use
}

void TstTvChannelNotifier::unreadableTableIsNotReadAgain() {
  const QString europe = _assets->filePath(QStringLiteral("assets/tv_channels/europe.csv"));
  QVERIFY(QFile::remove(europe));
  // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here.
  // The test can only finish if the loader turns away anything but a regular file before opening
  // it.
  QCOMPARE(::mkfifo(QFile::encodeName(europe).constData(), 0600), 0);  // opening it would block for good
  auto notifier = makeNotifier();
  QCoro::waitFor(notifier->init(nullptr));
  notifier->setFrequency(471);
  QCoro::waitFor(notifier->setCountry(QStringLiteral("europe")));
  QVERIFY(!notifier->table());

  // Mended behind the holder's back: the failed table is not looked at again, the one in use stays.
  QVERIFY(QFile::remove(europe));
  writeAsset(QStringLiteral("assets/tv_channels/europe.csv"), "21\t470\t478\r\n");
  // Moving to usa first matters, because choosing the current country again does nothing and would
  // not show whether the failure is remembered. A fresh read of europe would give channel 21.
  QCoro::waitFor(notifier->setCountry(QStringLiteral("usa")));
  QCOMPARE(notifier->tvChannel(), 14);
  QCoro::waitFor(notifier->setCountry(QStringLiteral("europe")));
  QCOMPARE(notifier->countryIndex(), 0);
  QCOMPARE(notifier->tvChannel(), 14);
}

void TstTvChannelNotifier::zeroFrequencyIsNeverLookedUp() {
  auto notifier = makeNotifier();
  QCoro::waitFor(notifier->init(nullptr));
  QCoro::waitFor(notifier->setCountry(QStringLiteral("usa")));
  // A table is loaded but no frequency has been set, so there is still no result; a negative
  // frequency leaves it that way too.
  QCOMPARE(notifier->tvChannel(), -1);
  notifier->setFrequency(-5);
  QCOMPARE(notifier->tvChannel(), -1);
  notifier->setFrequency(471);
  QCOMPARE(notifier->tvChannel(), 14);
  // No row contains 0 MHz, so a lookup would have changed the channel to 0.
  notifier->setFrequency(0);
  QCOMPARE(notifier->tvChannel(), 14);  // left as it was, not looked up
}

void TstTvChannelNotifier::noTablesMeansNoLookup() {
  QTemporaryDir empty;
  // The folder has no manifest. init() still completes and marks the notifier initialized, with
  // both lists empty.
  TvChannelNotifier notifier{TvChannelHelper(empty.path())};
  const AppLocalizationsEn en;
  QCoro::waitFor(notifier.init(&en));
  QVERIFY(notifier.isInitialized());
  QVERIFY(notifier.countries().isEmpty());
  QVERIFY(notifier.localizedCountries().isEmpty());
  notifier.setFrequency(500);
  QCoro::waitFor(notifier.refreshCountrySetting());
  QCOMPARE(notifier.tvChannel(), -1);
}

void TstTvChannelNotifier::programProviderReadsTheShippedTables() {
  auto& notifier = gTvChannelProvider();
  // Comparing addresses shows that each call returns the same object. Its state outlives this
  // test, and since init() takes effect only once, its names keep the language given here.
  QCOMPARE(&notifier, &gTvChannelProvider());
  const AppLocalizationsZhHans zhHans;
  QCoro::waitFor(notifier.init(&zhHans));
  QCOMPARE(notifier.countries(), (QStringList{"australia", "china", "europe", "japan", "taiwan", "usa"}));
  QCOMPARE(notifier.localizedCountries(), (QStringList{"Australia 澳洲", "China 中国", "Europe 欧洲", "Japan 日本",
                                                       "Taiwan 台湾", "United States 美国"}));
  QCoro::waitFor(notifier.setCountry(QStringLiteral("japan")));
  // Rounds to 557. Japan's channels are 6 MHz wide from 13 at 470, so channel 27 covers 554 to
  // 560.
  notifier.setFrequency(557.125);
  QCOMPARE(notifier.tvChannel(), 27);
}

QTEST_GUILESS_MAIN(TstTvChannelNotifier)
#include "tst_tv_channel_notifier.moc"
