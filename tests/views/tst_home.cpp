/*
 * Tests the start-up window size, the restoring of saved line colours and the behaviour of a live
 * Home window. The size and colour tests are table driven: each _data slot fills rows that the
 * slot of the same name fetches one at a time. Colours travel from a JSON file through the
 * preferences into two global providers, which outlive a row and so are set back before each load.
 */
#include "providers/global_provider.h"
#include "providers/line_colors.h"
#include "utils/file_path_helper.h"
#include "utils/vy_console.h"
#include "utils/vy_shared_preferences.h"
#include "views/home.h"
#include "views/window_size.h"

#include <QCoro/QCoroTask>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// QTest columns hold their values by meta type, so the optional has to be declared as one before
// addColumn can use it.
Q_DECLARE_METATYPE(std::optional<ScreenInfo>)

class TstHome : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { VyConsole::setSink([](const QString&) {}); }

  void windowSize_data() {
    QTest::addColumn<std::optional<ScreenInfo>>("screen");
    QTest::addColumn<QSize>("size");
    // A laptop gets all of its free area rather than the bare minimum; what is left after the task bar counts.
    QTest::newRow("1366x768 @1.0") << std::optional(ScreenInfo{{1366, 768}, {1366, 728}, 1.0}) << QSize(1366, 750);
    // The preferred 1400x830 fits into the free 1600x860, so it is taken unchanged.
    QTest::newRow("1600x900 @1.0") << std::optional(ScreenInfo{{1600, 900}, {1600, 860}, 1.0}) << QSize(1400, 830);
    QTest::newRow("1440x810, tall task bar")
        << std::optional(ScreenInfo{{1440, 810}, {1440, 770}, 1.0}) << QSize(1400, 770);
    QTest::newRow("1920x1080 @1.0") << std::optional(ScreenInfo{{1920, 1080}, {1920, 1040}, 1.0}) << QSize(1400, 830);
    // Sizes grow with the scale: 1400 * 1.5 = 2100 and 830 * 1.5 = 1245, and both fit the free
    // area.
    QTest::newRow("3840x2160 @1.5") << std::optional(ScreenInfo{{3840, 2160}, {3840, 2100}, 1.5}) << QSize(2100, 1245);
    // The wanted 2100x1245 is cut to the free width of 1920, but the height stops at the scaled
    // minimum, 750 * 1.5 = 1125, although only 1040 is free.
    QTest::newRow("1920x1080 @1.5") << std::optional(ScreenInfo{{1920, 1080}, {1920, 1040}, 1.5}) << QSize(1920, 1125);
    QTest::newRow("smaller than the minimum")
        << std::optional(ScreenInfo{{1024, 600}, {1024, 570}, 1.0}) << QSize(1024, 750);
    QTest::newRow("wide but short") << std::optional(ScreenInfo{{2560, 800}, {2560, 760}, 1.0}) << QSize(1400, 760);
    QTest::newRow("no screen") << std::optional<ScreenInfo>() << QSize(1400, 830);
  }

  void windowSize() {
    QFETCH(std::optional<ScreenInfo>, screen);
    QFETCH(QSize, size);
    const WindowSizePlan plan = initWindowSize(screen);
    QCOMPARE(plan.size, size);
    // The minimum stays unscaled in every row, including those at 1.5.
    QCOMPARE(plan.minimum, QSize(1000, 750));
  }

  void savedLineColoursAtStart_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<quint32>("pass");
    QTest::addColumn<quint32>("noPass");
    QTest::newRow("opaque green free colour") << QByteArray(R"({"FreeChColor":4278255360})") << 0xFF00FF00u
                                              << kDefaultNoPassChLineColor;
    // A stored zero counts as "not set", not as transparent black.
    QTest::newRow("zero keeps defaults") << QByteArray(R"({"FreeChColor":0,"InterferenceChColor":0})")
                                         << kDefaultPassChLineColor << kDefaultNoPassChLineColor;
    // 16711680 is 0x00FF0000: a zero alpha byte alone does not make a colour unset. 4294967295
    // needs all 32 unsigned bits.
    QTest::newRow("both set") << QByteArray(R"({"FreeChColor":16711680,"InterferenceChColor":4294967295})")
                              << 0x00FF0000u << 0xFFFFFFFFu;
    QTest::newRow("no file") << QByteArray() << kDefaultPassChLineColor << kDefaultNoPassChLineColor;
  }

  void savedLineColoursAtStart() {
    QFETCH(QByteArray, file);
    QFETCH(quint32, pass);
    QFETCH(quint32, noPass);
    QTemporaryDir dir;
    qputenv("LOCALAPPDATA", dir.path().toUtf8());
    // An empty array stands for "no file": nothing is written and the folder is not created.
    if (!file.isEmpty()) {
      QVERIFY(FilePathHelper::createPathIfNotExistsNow(dir.path() + QStringLiteral("/ORVIK/Rfdesk")));
      QFile f(dir.path() + QStringLiteral("/ORVIK/Rfdesk/vy_shared_pref.json"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(file);
    }
    VySharedPreferences::resetSharedForTesting();
    // Without this, the rows that expect defaults would see the colours of the row before.
    gPassChLineColorProvider().set(kDefaultPassChLineColor);
    gNoPassChLineColorProvider().set(kDefaultNoPassChLineColor);
    QCoro::waitFor(initFreeChLineColor());
    QCOMPARE(gPassChLineColorProvider().value(), pass);
    QCOMPARE(gNoPassChLineColorProvider().value(), noPass);
    VySharedPreferences::resetSharedForTesting();
  }

  void showsThreeTabsAndMirrorsSelection() {
    Home home;
    home.show();
    QVERIFY(QTest::qWaitForWindowExposed(&home));
    QTabWidget* tabs = home.tabWidget();
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Device Arrangement"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Frequency Analysis"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Monitor"));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(gHomeTabProvider().value(), 0);

    // A click on the "Monitor" tab, as the operator does it.
    QTabBar* bar = tabs->tabBar();
    // Goes through real mouse handling, so it proves that a selection made in the widget reaches
    // the provider; setHomeTabIndex below covers the change made from code.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(gHomeTabProvider().value(), 2);

    home.setHomeTabIndex(1);
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(gHomeTabProvider().value(), 1);
    QVERIFY(home.appVersion().startsWith(QStringLiteral("Version ")));
  }

  void logoPressOpensOnPress() {
    Home home;
    home.show();
    QVERIFY(QTest::qWaitForWindowExposed(&home));
    QSignalSpy pressed(&home, &Home::logoPressed);
    auto* logo = home.findChild<QWidget*>(QStringLiteral("appBarLogo"));
    QVERIFY(logo);
    QTest::mousePress(logo, Qt::LeftButton);
    QCOMPARE(pressed.count(), 1);
    // The count must stay at 1: the release may not emit a second time.
    QTest::mouseRelease(logo, Qt::LeftButton);
    QCOMPARE(pressed.count(), 1);
  }
};

QTEST_MAIN(TstHome)
#include "tst_home.moc"
