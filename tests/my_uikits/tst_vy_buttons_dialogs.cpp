/*
 * Drives the buttons, snack bar and dialogs with simulated clicks and keys on real widgets, then
 * checks labels, counts and results as the event loop runs. Slots ending in _data fill the rows
 * that QtTest feeds one by one to the slot of the same name without that suffix. Timed behaviour
 * is polled with QTRY_ macros, and objects that delete themselves are watched through QPointer.
 * The snack bar's showing flag is static, so it carries over from one test to the next and has to
 * be clear before a new bar is asked for.
 */
#include "my_uikits/circular_button.h"
#include "my_uikits/orvik_input_dialog.h"
#include "my_uikits/vy_auto_dismiss_dialog.h"
#include "my_uikits/vy_blinking_button.h"
#include "my_uikits/vy_countdown_button.h"
#include "my_uikits/vy_snack_bar.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <optional>

// Filled in by the rename dialog's callback. `done` tells a callback that ran with no name from
// one that never ran, which `name` alone cannot show.
struct Answer {
  bool done = false;
  std::optional<QString> name;
};

class TstVyButtonsDialogs : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void blinkingButtonIgnoresPressWhileBlinking();
  void blinkingButtonBlinksAndStops();
  void blinkingButtonSize_data();
  void blinkingButtonSize();
  void countdownLocksForSixSeconds();
  void snackBarDropsMessagesWhileOneShows();
  void snackBarFlagOutlivesEarlyClose();
  void warningDialogClosesItself();
  void renameDialogResult_data();
  void renameDialogResult();
  void renameDialogAnswersNobodyWhenParentGoes();
};

void TstVyButtonsDialogs::blinkingButtonIgnoresPressWhileBlinking() {
  int presses = 0;
  VyBlinkingButton button(
      true, [&] { ++presses; }, QSizeF(60, 36));
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  QCOMPARE(presses, 0);

  button.setBlinking(false);
  QTest::mouseClick(&button, Qt::LeftButton);
  QCOMPARE(presses, 1);

  // The owner starts blinking from inside the action: the press that started it counted, the next does not.
  button.setOnPressed([&] {
    ++presses;
    button.setBlinking(true);
  });
  // The count goes from 1 to 2 here, and the handler turns blinking on, so the following click
  // leaves it at 2.
  QTest::mouseClick(&button, Qt::LeftButton);
  QCOMPARE(presses, 2);
  QVERIFY(button.isBlinkTimerActive());
  QTest::mouseClick(&button, Qt::LeftButton);
  QCOMPARE(presses, 2);

  // An empty action disables the button, whatever its blinking state.
  button.setOnPressed({});
  QVERIFY(!button.isEnabled());
}

void TstVyButtonsDialogs::blinkingButtonBlinksAndStops() {
  VyBlinkingButton button(true, [] {});
  QVERIFY(!button.blinkPhase());
  // Waiting for on, off and on again proves a repeating blink rather than a single change. It also
  // leaves the phase on, so the check after setBlinking(false) shows that stopping resets it.
  QTRY_VERIFY(button.blinkPhase());
  QTRY_VERIFY(!button.blinkPhase());
  QTRY_VERIFY(button.blinkPhase());
  button.setBlinking(false);
  QVERIFY(!button.blinkPhase());
  QVERIFY(!button.isBlinkTimerActive());
}

void TstVyButtonsDialogs::blinkingButtonSize_data() {
  QTest::addColumn<QSizeF>("given");
  QTest::addColumn<QSize>("drawn");
  QTest::addColumn<qreal>("labelPixels");
  QTest::newRow("spectrum tab 60 x 36") << QSizeF(60, 36) << QSize(60, 36) << 0.46 * 36;
  // The cap applies before the label is sized: height 80 becomes 50, and 0.46 * 50 gives 23, where
  // the uncapped height would give 36.8.
  QTest::newRow("height capped at 50") << QSizeF(120, 80) << QSize(120, 50) << 23.0;
  QTest::newRow("exactly 50") << QSizeF(90, 50) << QSize(90, 50) << 23.0;
}

void TstVyButtonsDialogs::blinkingButtonSize() {
  QFETCH(QSizeF, given);
  QFETCH(QSize, drawn);
  QFETCH(qreal, labelPixels);
  VyBlinkingButton button(
      false, [] {}, given);
  QCOMPARE(button.sizeHint(), drawn);
  QVERIFY(qFuzzyCompare(button.labelPixelSize(), labelPixels));
}

void TstVyButtonsDialogs::countdownLocksForSixSeconds() {
  int presses = 0;
  VyCountdownButton button([&] { ++presses; });
  button.show();
  QCOMPARE(button.label(), QStringLiteral("Check"));

  QTest::mouseClick(&button, Qt::LeftButton);
  QCOMPARE(presses, 1);
  QCOMPARE(button.label(), QStringLiteral("5s"));
  // Seeded with the label already on show, so the loop below appends only when the text changes.
  QStringList labels{button.label()};
  QTest::mouseClick(&button, Qt::LeftButton);
  QCOMPARE(presses, 1);

  // Follow the label until the lock ends, pressing all along.
  QElapsedTimer clock;
  clock.start();
  // The 9 s limit ends the loop if the lock never does.
  while (button.isCounting() && clock.elapsed() < 9000) {
    if (labels.last() != button.label()) labels << button.label();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::qWait(50);
  }
  // Labels are added only while isCounting() is true, so the final "Check" was seen before the
  // lock ended: the text returns to normal while presses are still ignored.
  QCOMPARE(labels, (QStringList{"5s", "4s", "3s", "2s", "1s", "Check"}));
  QCOMPARE(presses, 1);
  // The countdown labels alone would account for about 5 s; the higher bound covers the further
  // stretch in which "Check" is shown but locked.
  QVERIFY2(clock.elapsed() >= 5500, qPrintable(QString::number(clock.elapsed())));

  QTest::mouseClick(&button, Qt::LeftButton);
  QCOMPARE(presses, 2);
  QCOMPARE(button.label(), QStringLiteral("5s"));

  VyCountdownButton noAction;
  QVERIFY(!noAction.isEnabled());
}

void TstVyButtonsDialogs::snackBarDropsMessagesWhileOneShows() {
  QWidget window;
  window.resize(800, 600);
  window.show();
  QVERIFY(!VySnackBar::isShowing());

  QPointer<VySnackBar> first = VySnackBar::showWarning(&window, QStringLiteral("first"), 600);
  QVERIFY(first);
  QCOMPARE(first->text(), QStringLiteral("first"));
  QCOMPARE(first->kind(), VySnackBar::Kind::warning);
  QTest::qWait(200);
  // A refused message yields a null pointer. 200 ms into a 600 ms display the first bar is still
  // up, so both calls are dropped, whichever kind they ask for.
  QVERIFY(!VySnackBar::showWarning(&window, QStringLiteral("second"), 600));
  QVERIFY(!VySnackBar::showMessage(&window, QStringLiteral("third"), 600));
  QCOMPARE(window.findChildren<VySnackBar*>().size(), 1);

  // The pointer clears itself once the bar is deleted. That the flag is then down confirms that
  // "second" and "third" were not queued.
  QTRY_VERIFY(!first);
  QVERIFY(!VySnackBar::isShowing());
  QPointer<VySnackBar> later = VySnackBar::showMessage(&window, QStringLiteral("later"), 300);
  QVERIFY(later);
  QCOMPARE(later->kind(), VySnackBar::Kind::message);
  QTRY_VERIFY(!VySnackBar::isShowing());
}

void TstVyButtonsDialogs::snackBarFlagOutlivesEarlyClose() {
  QWidget window;
  window.resize(800, 600);
  window.show();
  QPointer<VySnackBar> bar = VySnackBar::showMessage(&window, QStringLiteral("note"), 500);
  QVERIFY(bar);
  auto* close = bar->findChild<CircularButton*>();
  QVERIFY(close);
  QTest::mouseClick(close, Qt::LeftButton);
  QTRY_VERIFY(!bar);
  // Closing by hand removes the bar but not the flag, which stays up for the rest of the 500 ms. A
  // message in that gap is refused although nothing is on screen.
  QVERIFY(VySnackBar::isShowing());
  QVERIFY(!VySnackBar::showMessage(&window, QStringLiteral("too soon"), 500));
  // Besides checking that the flag does fall, this leaves it clear for whichever test shows a bar
  // next.
  QTRY_VERIFY(!VySnackBar::isShowing());
}

void TstVyButtonsDialogs::warningDialogClosesItself() {
  QWidget window;
  window.resize(800, 600);
  window.show();
  QElapsedTimer clock;
  clock.start();
  QPointer<VyAutoDismissDialog> dialog = VyAutoDismissDialog::showWarning(&window, QStringLiteral("Busy"));
  QVERIFY(dialog);
  QVERIFY(dialog->isVisible());
  QCOMPARE(dialog->text(), QStringLiteral("Busy"));
  QCOMPARE(dialog->cardBackground().rgba(), 0xFFFF6F00u);
  // Starts empty so that a missing finished() signal cannot pass for a result code;
  // QDialog::Rejected is 0.
  std::optional<int> result;
  connect(dialog, &QDialog::finished, this, [&](int r) { result = r; });
  // Waits for deletion, not just hiding. The limit is raised above QTRY_VERIFY's default of 5 s to
  // leave room around the 3 s display.
  QTRY_VERIFY_WITH_TIMEOUT(!dialog, 6000);
  QCOMPARE(result, std::optional<int>(QDialog::Accepted));
  // Qt's coarse timers may fire up to 5 % early: 3 s is at least 2850 ms.
  QVERIFY2(clock.elapsed() >= 2850, qPrintable(QString::number(clock.elapsed())));

  QCOMPARE(VyAutoDismissDialog::backgroundFor(VyDialogStyle::info), QColor(Qt::white));
  QCOMPARE(VyAutoDismissDialog::backgroundFor(VyDialogStyle::error), QColor(Qt::red));
}

void TstVyButtonsDialogs::renameDialogResult_data() {
  QTest::addColumn<QString>("initial");
  QTest::addColumn<QString>("typed");  // replaces the field's text unless "-"
  QTest::addColumn<QString>("action");
  // An empty optional means that no new name was given; cancelling, clicking outside and
  // confirming an empty field all end that way.
  QTest::addColumn<std::optional<QString>>("expected");
  using Name = std::optional<QString>;
  // "-" leaves the field untouched, whereas an empty string in this column clears it, as the
  // empty-field row needs.
  QTest::newRow("OK keeps the name") << "Rack 1"
                                     << "-"
                                     << "ok" << Name(QStringLiteral("Rack 1"));
  QTest::newRow("OK with a new name") << "Rack 1"
                                      << "Stage left"
                                      << "ok" << Name(QStringLiteral("Stage left"));
  QTest::newRow("OK on an empty field") << "Rack 1"
                                        << ""
                                        << "ok" << Name();
  QTest::newRow("Cancel") << "Rack 1"
                          << "Other"
                          << "cancel" << Name();
  // Of the 26 letters typed, the first 20 remain, a to t.
  QTest::newRow("longer than 20 is cut") << ""
                                         << "abcdefghijklmnopqrstuvwxyz"
                                         << "ok" << Name(QStringLiteral("abcdefghijklmnopqrst"));
  QTest::newRow("click outside") << "Rack 1"
                                 << "Other"
                                 << "outside" << Name();
}

void TstVyButtonsDialogs::renameDialogResult() {
  QFETCH(QString, initial);
  QFETCH(QString, typed);
  QFETCH(QString, action);
  QFETCH(std::optional<QString>, expected);

  QWidget window;
  window.resize(900, 700);
  window.show();
  // The outside click is sent to the native window, so that window must be on screen first.
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // Shared, not on this stack: a failed check returns early while the dialog's task may still end later.
  auto answer = std::make_shared<Answer>();
  OrvikInputDialog::show(&window, initial, [answer](std::optional<QString> r) {
    answer->name = std::move(r);
    answer->done = true;
  });
  // The result comes through the callback, so the dialog itself is looked up among the window's
  // children.
  auto* dialog = window.findChild<OrvikInputDialog*>();
  QVERIFY(dialog);
  QTRY_VERIFY(dialog->isVisible());
  QCOMPARE(dialog->field()->text(), initial);
  if (typed != u"-") {
    dialog->field()->clear();
    QTest::keyClicks(dialog->field(), typed);
  }
  if (action == u"ok")
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  else if (action == u"cancel")
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  else  // through the window system, where a press outside a pop-up closes it
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
  QTRY_VERIFY(answer->done);
  QCOMPARE(answer->name, expected);
}

void TstVyButtonsDialogs::renameDialogAnswersNobodyWhenParentGoes() {
  auto* window = new QWidget;
  window->resize(600, 400);
  window->show();
  auto answer = std::make_shared<Answer>();
  OrvikInputDialog::show(window, QStringLiteral("x"), [answer](std::optional<QString> r) {
    answer->name = std::move(r);
    answer->done = true;
  });
  // Has to be a QPointer: deleting the window deletes its child dialog, and a raw pointer could
  // not show that.
  QPointer<OrvikInputDialog> dialog = window->findChild<OrvikInputDialog*>();
  QVERIFY(dialog);
  delete window;
  // The screen that asked is gone: its continuation must not run (it would touch the deleted parent).
  QVERIFY(dialog.isNull());
  // Runs the event loop for a while, so a continuation already queued would get its chance to run
  // before the check.
  QTest::qWait(100);
  QVERIFY(!answer->done);
}

// Supplies main(). The .moc include after it is needed because a Q_OBJECT class is defined in this
// .cpp rather than in a header.
QTEST_MAIN(TstVyButtonsDialogs)
#include "tst_vy_buttons_dialogs.moc"
