/*
 * Checks how a system locale, or a bare language and script, leads to one set of texts, and which
 * Qt catalog goes with that set. Two tests are table-driven: Qt Test runs each once per row of its
 * matching _data function, and QFETCH picks the columns by name, so names and types must agree in
 * both.
 */
#include "l10n/app_localizations.h"

#include <QtTest>

class TstAppLocalizations : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void choosesTextsForSystemLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QString>("qtCatalog");
    QTest::newRow("Chinese (Taiwan)") << "zh_TW" << "zh" << "qtbase_zh_TW";
    QTest::newRow("Chinese (Hong Kong)") << "zh_HK" << "zh" << "qtbase_zh_TW";
    QTest::newRow("Chinese (China)") << "zh_CN" << "zh_Hans" << "qtbase_zh_CN";
    QTest::newRow("Chinese Hans Singapore") << "zh_Hans_SG" << "zh_Hans" << "qtbase_zh_CN";
    // A script written in the locale outranks the territory: zh_CN gives zh_Hans, but zh_Hant_CN
    // gives zh.
    QTest::newRow("Chinese Hant China") << "zh_Hant_CN" << "zh" << "qtbase_zh_TW";
    // An unsupported language falls back to the English texts.
    QTest::newRow("German") << "de_DE" << "en" << "";
    QTest::newRow("English (UK)") << "en_GB" << "en" << "";
    QTest::newRow("C locale") << "C" << "en" << "";
  }

  void choosesTextsForSystemLocale() {
    QFETCH(QString, locale);
    QFETCH(QString, localeName);
    QFETCH(QString, qtCatalog);
    const auto texts = localizationsForLocale(QLocale(locale));
    QCOMPARE(texts->localeName(), localeName);
    // The catalog follows from the chosen texts, not the locale, so zh_HK ends up with the zh_TW
    // catalog.
    QCOMPARE(qtTranslationCatalog(*texts), qtCatalog);
    // Screen texts are English whatever the language.
    QCOMPARE(texts->tabMonitor(), QStringLiteral("Monitor"));
  }

  void lookupRules_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("localeName");
    // Without a script zh means the same texts as Hant; only Hans selects zh_Hans.
    QTest::newRow("zh without script") << "zh" << "" << "zh";
    QTest::newRow("zh Hans") << "zh" << "Hans" << "zh_Hans";
    QTest::newRow("zh Hant") << "zh" << "Hant" << "zh";
    QTest::newRow("en") << "en" << "" << "en";
    QTest::newRow("en with Hans") << "en" << "Hans" << "en";
  }

  void lookupRules() {
    QFETCH(QString, language);
    QFETCH(QString, script);
    QFETCH(QString, localeName);
    QCOMPARE(lookupAppLocalizations(language, script)->localeName(), localeName);
  }

  void supportedLanguages() {
    QVERIFY(isSupportedLanguage(QStringLiteral("en")));
    // Upper case must match too.
    QVERIFY(isSupportedLanguage(QStringLiteral("ZH")));
    QVERIFY(!isSupportedLanguage(QStringLiteral("de")));
    QVERIFY(!isSupportedLanguage(QStringLiteral("iw")));  // Hebrew under its withdrawn code
  }
};

QTEST_GUILESS_MAIN(TstAppLocalizations)
#include "tst_app_localizations.moc"
