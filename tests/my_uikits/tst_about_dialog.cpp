/*
 * Tests the about dialog, the license page it opens and the logo that opens it from the main
 * window. The dialog's bottom line shows a legal notice and changes to a credit line once the
 * pointer has rested on it for a set delay; leaving brings the notice back. Synthetic enter and
 * leave events stand in for the pointer, and short delays passed to the constructor keep the tests
 * quick.
 */
#include "my_uikits/vy_license_page.h"
#include "views/about_dialog.h"
#include "views/home.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace std::chrono_literals;

class TstAboutDialog : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void showsProductAndVersion();
  void creditNeedsAnUnbrokenRest();
  void creditGoesWhenPointerLeaves();
  void licensesListShippedLibraries();
  void licenseIndexStaysInItsFolder();
  void logoPressOpensAbout();

 private:
  // Sends the event directly, so no real cursor is needed and the handler has finished before the
  // next line checks the result.
  static void enter(QWidget* w) {
    QEvent e(QEvent::Enter);
    QCoreApplication::sendEvent(w, &e);
  }
  static void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
  }
};

void TstAboutDialog::showsProductAndVersion() {
  OrvikAboutDialog dialog(QStringLiteral("Version 1.2.3"));
  dialog.show();
  QStringList texts;
  for (const QLabel* l : dialog.findChildren<QLabel*>()) texts << l->text();
  QVERIFY(texts.contains(QStringLiteral("Rfdesk")));
  QVERIFY(texts.contains(QStringLiteral("Version 1.2.3")));
  QCOMPARE(dialog.bottomLine()->text(), OrvikAboutDialog::legalNotice());
  QCOMPARE(dialog.licensesButton()->text(), QStringLiteral("VIEW OPEN SOURCE LICENSES"));
  QVERIFY(dialog.width() <= 390);
  QVERIFY(dialog.height() <= 210);
}

void TstAboutDialog::creditNeedsAnUnbrokenRest() {
  OrvikAboutDialog dialog(QStringLiteral("Version 1"), nullptr, 300ms);
  dialog.show();
  enter(dialog.bottomLine());
  QVERIFY(dialog.isCreditTimerActive());
  QTest::qWait(150);
  leave(dialog.bottomLine());
  QVERIFY(!dialog.isCreditTimerActive());
  // By now 450 ms have passed since the pointer entered, so a 300 ms timer that had kept running
  // would have shown the credit.
  QTest::qWait(300);
  QVERIFY(!dialog.showsCredit());

  // Re-entering starts the full wait again.
  enter(dialog.bottomLine());
  // Half the delay: a timer resuming with its remaining 150 ms would be due about now, while a
  // restarted one is not.
  QTest::qWait(150);
  QVERIFY(!dialog.showsCredit());
  QTRY_VERIFY(dialog.showsCredit());
  QCOMPARE(dialog.bottomLine()->text(), OrvikAboutDialog::creditLine());
}

void TstAboutDialog::creditGoesWhenPointerLeaves() {
  OrvikAboutDialog dialog(QStringLiteral("Version 1"), nullptr, 50ms);
  dialog.show();
  enter(dialog.bottomLine());
  QTRY_VERIFY(dialog.showsCredit());
  leave(dialog.bottomLine());
  QVERIFY(!dialog.showsCredit());
  QCOMPARE(dialog.bottomLine()->text(), OrvikAboutDialog::legalNotice());

  // Every opening starts with the legal line.
  OrvikAboutDialog again(QStringLiteral("Version 1"));
  QVERIFY(!again.showsCredit());
  // If the two lines were equal, the text comparisons in these tests could not tell them apart.
  QVERIFY(OrvikAboutDialog::legalNotice() != OrvikAboutDialog::creditLine());
}

void TstAboutDialog::licensesListShippedLibraries() {
  QWidget window;
  window.resize(1000, 700);
  window.show();
  OrvikAboutDialog* dialog = OrvikAboutDialog::show(&window, QStringLiteral("Version 9"));
  QTRY_VERIFY(dialog->isVisible());
  QTest::mouseClick(dialog->licensesButton(), Qt::LeftButton);
  auto* page = dialog->findChild<VyLicensePage*>();
  QVERIFY(page);
  QStringList names;
  for (int i = 0; i < page->packageList()->count(); ++i) names << page->packageList()->item(i)->text();
  for (const QString& lib :
       {QStringLiteral("Qt"), QStringLiteral("QCoro"), QStringLiteral("libserialport"), QStringLiteral("Noto Mono")})
    QVERIFY2(std::any_of(names.cbegin(), names.cend(), [&](const QString& n) { return n.startsWith(lib); }),
             qPrintable(names.join(u',')));
  QVERIFY(page->shownText().contains(QStringLiteral("GNU LESSER GENERAL PUBLIC LICENSE")));
  // The first text is checked without selecting anything, so the page must open with an entry
  // already shown; this moves on to the second.
  page->packageList()->setCurrentRow(1);
  QVERIFY(page->shownText().contains(QStringLiteral("Permission is hereby granted")));
  QVERIFY(!page->shownText().contains(QStringLiteral("(missing)")));
  dialog->close();
}

void TstAboutDialog::licenseIndexStaysInItsFolder() {
  // Only plain file names survive: a parent path, an absolute path, a backslash (written as a JSON
  // escape) and ".." are all dropped, while their package stays. A package without a name and an
  // element that is no object are skipped entirely.
  const QByteArray json = R"({"packages":[
      {"name":"ok","notice":"n","files":["MIT.txt","../secret","/etc/passwd","a\\b",".."]},
      {"notice":"no name"},
      "not an object"]})";
  const QList<VyLicenseEntry> entries = VyLicensePage::parseIndex(json);
  QCOMPARE(entries.size(), 1);
  QCOMPARE(entries[0].files, QStringList{QStringLiteral("MIT.txt")});
  QVERIFY(VyLicensePage::parseIndex("not json").isEmpty());
}

void TstAboutDialog::logoPressOpensAbout() {
  Home home;
  home.resize(1200, 800);
  home.show();
  QVERIFY(QTest::qWaitForWindowExposed(&home));
  auto* logo = home.findChild<QLabel*>(QStringLiteral("appBarLogo"));
  QVERIFY(logo);
  // On the press itself, not the release.
  QTest::mousePress(logo, Qt::LeftButton);
  // Finding the dialog here also shows that opening it does not block; a modal exec() would have
  // kept mousePress() from returning.
  auto* about = home.findChild<OrvikAboutDialog*>();
  QVERIFY(about);
  QTRY_VERIFY(about->isVisible());
  QStringList texts;
  for (const QLabel* l : about->findChildren<QLabel*>()) texts << l->text();
  QVERIFY(texts.contains(home.appVersion()));
  QTest::mouseRelease(logo, Qt::LeftButton);
  about->close();
}

// Widgets need a QApplication, which this main creates, unlike the guiless variant.
QTEST_MAIN(TstAboutDialog)
#include "tst_about_dialog.moc"
