#include "../first_line.h"
#include "l10n/app_localizations.h"
#include "my_uikits/orvik_channel_widgets.h"
#include "my_uikits/vy_auto_dismiss_dialog.h"
#include "my_uikits/vy_blinking_button.h"
#include "my_uikits/vy_floating_action_button.h"
#include "my_uikits/vy_vertical_interval_progress_bar.h"
#include "providers/tv_channel_notifier.h"
#include "utils/vy_shared_preferences.h"
#include "view_test_support.h"
#include "views/control_dialog/control_dialog_parts.h"
#include "views/control_dialog/orvik_channel_control_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace {
using Entry = OrvikChannelControlDialog::FrequencyEntry;
using Outcome = Entry::Outcome;

// A window for the dialog to stand over.
struct Host {
  Host() {
    window.resize(1400, 830);
    window.show();
    ok = QTest::qWaitForWindowExposed(&window);
  }
  QWidget window;
  bool ok = false;
};

// Opens the dialog of `address` and waits until the channel's settings are read.
OrvikChannelControlDialog* openDialog(QWidget* host, ViewRig& rig, int address) {
  OrvikChannelControlDialog* dialog = OrvikChannelControlDialog::show(host, onA(address));
  if (!dialog || !QTest::qWaitForWindowExposed(dialog)) return nullptr;
  OrvikChannelNotifier* holder = rig.holder(address);
  QElapsedTimer clock;
  clock.start();
  while (holder && (holder->maxFrequency <= 0 || holder->frequency <= 0 || holder->sqLevel < 0) &&
         clock.elapsed() < 5000)
    QTest::qWait(20);
  return holder && holder->maxFrequency > 0 ? dialog : nullptr;
}

template <typename T = QWidget>
T* part(QWidget* dialog, const QString& name) {
  return dialog->findChild<T*>(name);
}

QString valueText(QWidget* dialog, const QString& name) { return part<FittedValueBox>(dialog, name)->text(); }

// Types into an editor as the operator does: click, select all, type.
void typeInto(QLineEdit* edit, const QString& text) {
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

VyAutoDismissDialog* visibleWarning() { return visibleTopLevel<VyAutoDismissDialog>(); }

void closeWarnings() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<VyAutoDismissDialog*>(w); d && d->isVisible()) d->close();
  QTest::qWait(20);
}

int frequencyWrites(const FrameTap& tap, int address) {
  return tap.count(QStringLiteral("#%1E").arg(address, 2, 10, QChar(u'0')));
}
}  // namespace

class TstControlDialog : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() {
    closeWarnings();
    for (QWidget* w : QApplication::topLevelWidgets())
      if ((qobject_cast<QDialog*>(w) || qobject_cast<QMenu*>(w)) && w->isVisible()) w->close();
    QTest::qWait(20);
    resetGlobalSelections();
  }

  // Typed frequencies against a 470.000 ~ 698.000 band, now on 606.000.
  void evaluateFrequency_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("kHz");
    QTest::addColumn<bool>("snapped");
    QTest::newRow("on the grid") << "614.125" << int(Outcome::apply) << 614125 << false;
    QTest::newRow("5 kHz above: down") << "614.13" << int(Outcome::apply) << 614125 << true;
    QTest::newRow("12 kHz above: down") << "614.112" << int(Outcome::apply) << 614100 << true;
    QTest::newRow("13 kHz above: up") << "614.113" << int(Outcome::apply) << 614125 << true;
    QTest::newRow("no decimals") << "650" << int(Outcome::apply) << 650000 << false;
    QTest::newRow("band start") << "470" << int(Outcome::apply) << 470000 << false;
    QTest::newRow("band end") << "698.000" << int(Outcome::apply) << 698000 << false;
    QTest::newRow("above the band") << "800" << int(Outcome::outOfRange) << 0 << false;
    QTest::newRow("1 kHz below the band") << "469.999" << int(Outcome::outOfRange) << 0 << false;
    QTest::newRow("empty") << "" << int(Outcome::outOfRange) << 0 << false;
    QTest::newRow("a point alone") << "." << int(Outcome::outOfRange) << 0 << false;
    QTest::newRow("the same") << "606" << int(Outcome::unchanged) << 606000 << false;
    QTest::newRow("the same, written out") << "606.000" << int(Outcome::unchanged) << 606000 << false;
  }

  void evaluateFrequency() {
    QFETCH(QString, text);
    QFETCH(int, outcome);
    QFETCH(int, kHz);
    QFETCH(bool, snapped);
    const Entry got = OrvikChannelControlDialog::evaluateFrequency(text, 606.0, 470.0, 698.0);
    QCOMPARE(int(got.outcome), outcome);
    if (got.outcome != Outcome::outOfRange) QCOMPARE(got.kHz, kHz);
    QCOMPARE(got.snapped, snapped);
  }

  // The size and the extra row follow the family; two RF bars for synq7 and synq5.
  void layoutByFamily_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("eq");
    QTest::addColumn<bool>("antenna");
    QTest::addColumn<bool>("twoRfBars");
    QTest::newRow("synq8") << "synq8" << 750 << true << true << false;
    QTest::newRow("synq6") << "synq6" << 750 << false << true << false;
    QTest::newRow("synq7") << "synq7" << 620 << false << false << true;
    QTest::newRow("synq5") << "synq5" << 620 << false << false << true;
  }

  void layoutByFamily() {
    QFETCH(QString, family);
    QFETCH(int, height);
    QFETCH(bool, eq);
    QFETCH(bool, antenna);
    QFETCH(bool, twoRfBars);
    ViewRig rig(QStringLiteral("05:") + family);
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({5}));
    Host host;
    QVERIFY(host.ok);
    OrvikChannelControlDialog* dialog = openDialog(&host.window, rig, 5);
    QVERIFY(dialog);
    QCOMPARE(dialog->size(), QSize(440, height));
    QCOMPARE(bool(part(dialog, QStringLiteral("eqGroup"))), eq);
    QCOMPARE(bool(part(dialog, QStringLiteral("antennaGroup"))), antenna);
    QCOMPARE(bool(part(dialog, QStringLiteral("encryptionSwitch"))), antenna);
    QCOMPARE(bool(part(dialog, QStringLiteral("rfBarB"))), twoRfBars);
    QCOMPARE(part<OrvikAddressLabel>(dialog, QStringLiteral("dialogAddress"))->text(), QStringLiteral("05"));
    QCOMPARE(part<OrvikAddressLabel>(dialog, QStringLiteral("dialogAddress"))->color(), QColor(Qt::black));
    const SimChannelState state = *rig.server.channelState(5);
    QTRY_COMPARE(valueText(dialog, QStringLiteral("groupValue")),
                 QStringLiteral("%1").arg(state.settings.group, 2, 10, QChar(u'0')));
    const QString range = part<QLabel>(dialog, QStringLiteral("freqRange"))->text();
    QCOMPARE(range, QStringLiteral("%1 ~ %2")
                        .arg(state.band.startKHz / 1000.0, 0, 'f', 3)
                        .arg(state.band.endKHz / 1000.0, 0, 'f', 3));
    QCOMPARE(part<FixedFrame>(dialog, QStringLiteral("firmwareFrame"))->text().isEmpty(), false);
    // A click beside it does not close it.
    QTest::mouseClick(host.window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::qWait(50);
    QVERIFY(dialog->isVisible());
    // Meters run while it is open.
    QTRY_VERIFY_WITH_TIMEOUT(part<VyVerticalIntervalProgressBar>(dialog, QStringLiteral("rfBarA"))->level() > 0, 5000);
    QTest::mouseClick(part(dialog, QStringLiteral("closeButton")), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible() || dialog->isHidden());
  }

  // Typed frequencies snap to the 25 kHz grid and tune the receiver; outside the band they are refused; the same
  // value sends nothing; the arrows step.
  void frequencyEditor() {
    ViewRig rig(QStringLiteral("05:synq7"));  // band 606.000 ~ 670.000
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({5}));
    Host host;
    QVERIFY(host.ok);
    OrvikChannelControlDialog* dialog = openDialog(&host.window, rig, 5);
    QVERIFY(dialog);
    QLineEdit* freq = dialog->frequencyEditor();
    QLineEdit* name = dialog->nameEditor();
    OrvikChannelNotifier* holder = rig.holder(5);
    FrameTap tap(rig.server);

    // Four decimals cannot be typed.
    typeInto(freq, QStringLiteral("614.1125"));
    QCOMPARE(freq->text(), QStringLiteral("614.112"));
    typeInto(freq, QStringLiteral("614.13"));
    QTest::mouseClick(name, Qt::LeftButton);  // clicking elsewhere applies it
    QCOMPARE(freq->text(), QStringLiteral("614.125"));
    QTRY_COMPARE(rig.server.channelState(5)->settings.steps, 614125 / 25);
    QTRY_COMPARE(holder->frequency, 614.125);
    QCOMPARE(frequencyWrites(tap, 5), 1);
    QTRY_COMPARE(valueText(dialog, QStringLiteral("groupValue")), QStringLiteral("--"));  // off the presets now
    QCOMPARE(valueText(dialog, QStringLiteral("channelValue")), QStringLiteral("--"));

    // The same frequency again: nothing goes out.
    typeInto(freq, QStringLiteral("614.125"));
    QTest::keyClick(freq, Qt::Key_Return);  // Enter applies as focus loss does
    QVERIFY(!freq->hasFocus());
    QTest::qWait(300);
    QCOMPARE(frequencyWrites(tap, 5), 1);

    // Outside the band: the warning, and the editor shows the frequency again.
    typeInto(freq, QStringLiteral("800"));
    QTest::mouseClick(name, Qt::LeftButton);
    VyAutoDismissDialog* warning = nullptr;
    QTRY_VERIFY((warning = visibleWarning()));
    QCOMPARE(warning->text(), QStringLiteral("Out of range"));
    QCOMPARE(freq->text(), QStringLiteral("614.125"));
    closeWarnings();
    QCOMPARE(frequencyWrites(tap, 5), 1);

    // Escape puts the shown value back instead of closing.
    typeInto(freq, QStringLiteral("620"));
    QTest::keyClick(freq, Qt::Key_Escape);
    QCOMPARE(freq->text(), QStringLiteral("614.125"));
    QVERIFY(dialog->isVisible());

    // The arrows step 25 kHz.
    QTest::qWait(1200);  // the read-back after the write
    QTest::mouseClick(part(dialog, QStringLiteral("freqUp")), Qt::LeftButton);
    QTRY_COMPARE(freq->text(), QStringLiteral("614.150"));
    QTRY_COMPARE(rig.server.channelState(5)->settings.steps, 614150 / 25);

    // A second Escape with nothing to put back closes the dialog like its close button.
    freq->setFocus();
    QTest::keyClick(freq, Qt::Key_Escape);
    QTRY_COMPARE(gCtrlDialogAddressProvider().value(), ChannelId());
    QVERIFY(!holder->monitoringRequesters.contains(kControlDialogRequester));
  }

  // The name is written when the editor loses focus and the text changed.
  void renameOnFocusLoss() {
    ViewRig rig(QStringLiteral("03:synq8"));
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({3}));
    Host host;
    QVERIFY(host.ok);
    OrvikChannelControlDialog* dialog = openDialog(&host.window, rig, 3);
    QVERIFY(dialog);
    QLineEdit* name = dialog->nameEditor();
    QTRY_VERIFY(!name->text().isEmpty());
    const QString before = name->text();
    FrameTap tap(rig.server);

    // Focus in and out without a change writes nothing.
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::mouseClick(dialog->frequencyEditor(), Qt::LeftButton);
    QTest::qWait(300);
    QCOMPARE(tap.count(QStringLiteral("#03C")), 0);

    typeInto(name, QStringLiteral("LEAD VX"));  // six characters at most
    QCOMPARE(name->text(), QStringLiteral("LEAD V"));
    QTest::qWait(300);
    QCOMPARE(tap.count(QStringLiteral("#03C")), 0);  // not while typing
    QTest::mouseClick(dialog->frequencyEditor(), Qt::LeftButton);
    QTRY_COMPARE(tap.count(QStringLiteral("#03C")), 1);
    QTRY_COMPARE(QString::fromLatin1(rig.server.channelState(3)->settings.name).trimmed(), QStringLiteral("LEAD V"));
    QTRY_COMPARE(rig.holder(3)->name.trimmed(), QStringLiteral("LEAD V"));
    QVERIFY(before != name->text());

    // Escape in the name editor puts the name back; Enter writes it.
    typeInto(name, QStringLiteral("XX"));
    QTest::keyClick(name, Qt::Key_Escape);
    QCOMPARE(name->text().trimmed(), QStringLiteral("LEAD V"));
    QVERIFY(dialog->isVisible());
    typeInto(name, QStringLiteral("BASS"));
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_COMPARE(tap.count(QStringLiteral("#03C")), 2);
    QTRY_COMPARE(QString::fromLatin1(rig.server.channelState(3)->settings.name).trimmed(), QStringLiteral("BASS"));

    // A name the receiver never takes is not shown as if it had: the editor goes back to the name it holds.
    const qint64 readings = rig.holder(3)->adcReadingCount;
    QTRY_VERIFY_WITH_TIMEOUT(rig.holder(3)->adcReadingCount >= readings + 3, 5000);  // levels notify meanwhile
    rig.server.setChannelSilent(3, true);
    typeInto(name, QStringLiteral("LOST"));
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(tap.count(QStringLiteral("#03C")), 5, 5000);  // three tries
    QTRY_COMPARE_WITH_TIMEOUT(name->text(), QStringLiteral("BASS"), 5000);
    rig.server.setChannelSilent(3, false);
  }

  // While any channel is busy the editors, arrows, mute and SYNQ are disabled; antenna and encryption still work.
  void busyInterlock() {
    ViewRig rig(QStringLiteral("01:synq8,03:synq8"));
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({1, 3}));
    Host host;
    QVERIFY(host.ok);
    OrvikChannelControlDialog* dialog = openDialog(&host.window, rig, 3);
    QVERIFY(dialog);
    const QStringList locked = {"groupUp",    "groupDown",  "channelUp",  "channelDown", "freqUp",
                                "freqDown",   "sqUp",       "sqDown",     "eqUp",        "eqDown",
                                "nameEditor", "freqEditor", "muteButton", "synqButton"};
    const QStringList free = {"antennaA", "antennaDiversity", "antennaB", "encryptionSwitch", "closeButton"};
    for (const QString& name : locked + free)
      QVERIFY2(part(dialog, name) && part(dialog, name)->isEnabled(), qPrintable(name));

    // A location check runs on 01.
    StartedTasks tasks;
    gBusyAddressProvider().set(onA(1));
    tasks.add(rig.holder(1)->checkLocation());
    for (const QString& name : locked) QVERIFY2(!part(dialog, name)->isEnabled(), qPrintable(name));
    for (const QString& name : free) QVERIFY2(part(dialog, name)->isEnabled(), qPrintable(name));

    // This channel's antenna and encryption still change.
    const bool encrypted = rig.server.channelState(3)->settings.encryption;
    QTest::mouseClick(part(dialog, QStringLiteral("antennaB")), Qt::LeftButton);
    QTest::mouseClick(part(dialog, QStringLiteral("encryptionSwitch")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(part<OrvikAntennaButton>(dialog, QStringLiteral("antennaB"))->isSelected(), 8000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.server.channelState(3)->settings.antenna, 1, 8000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.server.channelState(3)->settings.encryption, !encrypted, 8000);
    QTRY_COMPARE(part<ToggleSwitch>(dialog, QStringLiteral("encryptionSwitch"))->isOn(), !encrypted);

    gBusyAddressProvider().set(ChannelId());
    for (const QString& name : locked) QVERIFY2(part(dialog, name)->isEnabled(), qPrintable(name));
  }

  // SYNQ pairs the transmitter: the line runs and the program is busy meanwhile, then both end.
  void synqPairing() {
    ViewRig rig(QStringLiteral("04:synq8"));
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({4}));
    Host host;
    QVERIFY(host.ok);
    OrvikChannelControlDialog* dialog = openDialog(&host.window, rig, 4);
    QVERIFY(dialog);
    auto* line = part<IndeterminateLine>(dialog, QStringLiteral("synqProgress"));
    auto* synq = part<VyBlinkingButton>(dialog, QStringLiteral("synqButton"));
    QVERIFY(!line->isRunning());
    QTest::mouseClick(synq, Qt::LeftButton);
    QTRY_VERIFY(line->isRunning());
    QCOMPARE(gBusyAddressProvider().value(), onA(4));
    QVERIFY(!synq->isEnabled());
    QVERIFY(!dialog->frequencyEditor()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!line->isRunning(), 20000);
    QTRY_COMPARE(gBusyAddressProvider().value(), ChannelId());
    QVERIFY(synq->isEnabled() && dialog->frequencyEditor()->isEnabled());
  }

  // The channel goes (a link error clears the channels) while the dialog is open: it stays, dead and harmless,
  // until a scan finds the channel again.
  void survivesChannelDisappearance() {
    ViewRig rig(QStringLiteral("05:synq8"));
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({5}));
    Host host;
    QVERIFY(host.ok);
    QPointer<OrvikChannelControlDialog> dialog = openDialog(&host.window, rig, 5);
    QVERIFY(dialog);
    typeInto(dialog->frequencyEditor(), QStringLiteral("500"));

    OrvikProviders::instance().clearAllChannels();
    QTRY_VERIFY(dialog->isDead());
    QTest::qWait(100);  // the holder itself is deleted from the event loop
    QCOMPARE(part<OrvikAddressLabel>(dialog, QStringLiteral("dialogAddress"))->color(), QColor(0x8B, 0x00, 0x00));
    QCOMPARE(valueText(dialog, QStringLiteral("groupValue")), QStringLiteral("--"));
    QCOMPARE(valueText(dialog, QStringLiteral("channelValue")), QStringLiteral("--"));
    QCOMPARE(part<QLabel>(dialog, QStringLiteral("freqRange"))->text(), QStringLiteral("0.000 ~ 0.000"));
    QCOMPARE(part<VyVerticalIntervalProgressBar>(dialog, QStringLiteral("rfBarA"))->level(), 0);

    // Every control does nothing.
    for (const char* name : {"groupUp", "channelDown", "freqUp", "sqUp", "eqDown", "muteButton", "antennaA",
                             "encryptionSwitch", "synqButton"})
      QTest::mouseClick(part(dialog, QLatin1String(name)), Qt::LeftButton);
    QTest::mouseClick(dialog->nameEditor(), Qt::LeftButton);  // the typed frequency loses focus
    typeInto(dialog->nameEditor(), QStringLiteral("GONE"));
    QTest::mouseClick(dialog->frequencyEditor(), Qt::LeftButton);
    QTest::qWait(200);
    QVERIFY(!visibleWarning());
    QCOMPARE(dialog->frequencyEditor()->text(), QStringLiteral("0.000"));
    QCOMPARE(gBusyAddressProvider().value(), ChannelId());
    QCOMPARE(gCtrlDialogAddressProvider().value(), onA(5));

    // A scan finds the channel again: the dialog takes its new holder, reads it and polls it.
    QVERIFY(rig.listChannels({5}));
    QTRY_VERIFY(!dialog->isDead());
    OrvikChannelNotifier* holder = rig.holder(5);
    QCOMPARE(dialog->boundHolder(), holder);
    QTRY_VERIFY_WITH_TIMEOUT(holder->maxFrequency > 0, 5000);
    QVERIFY(holder->monitoringRequesters.contains(kControlDialogRequester));
    QTRY_COMPARE(dialog->frequencyEditor()->text(), QString::number(holder->frequency, 'f', 3));
    QCOMPARE(part<OrvikAddressLabel>(dialog, QStringLiteral("dialogAddress"))->color(), QColor(Qt::black));

    QTest::mouseClick(part(dialog, QStringLiteral("closeButton")), Qt::LeftButton);
    QTRY_VERIFY(!dialog);
    QCOMPARE(gCtrlDialogAddressProvider().value(), ChannelId());
    QVERIFY(!holder->monitoringRequesters.contains(kControlDialogRequester));
  }

  // No dialog for an address the link does not know.
  void noDialogWithoutChannel() {
    ViewRig rig(QStringLiteral("05:synq8"));
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({5}));
    Host host;
    QVERIFY(host.ok);
    QCOMPARE(OrvikChannelControlDialog::show(&host.window, onA(6)), nullptr);
    QCOMPARE(gCtrlDialogAddressProvider().value(), ChannelId());
  }

  // The TV frame's pop-up chooses the country, which is stored and looked up at once.
  void tvCountryMenu() {
    ViewRig rig(QStringLiteral("05:synq8"));  // 470 ~ 542 MHz: UHF TV
    QVERIFY(rig.started());
    QVERIFY(rig.listChannels({5}));
    TvChannelNotifier& tv = gTvChannelProvider();
    QCoro::waitFor(tv.init(&AppLocalizations::current()));
    QVERIFY(tv.countries().size() >= 2);
    Host host;
    QVERIFY(host.ok);
    OrvikChannelControlDialog* dialog = openDialog(&host.window, rig, 5);
    QVERIFY(dialog);
    auto* frame = part<FixedFrame>(dialog, QStringLiteral("tvFrame"));
    const int target = tv.countryIndex() == 0 ? 1 : 0;
    const QString key = tv.countries().at(target);
    QTest::mouseClick(frame, Qt::LeftButton);
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = visibleTopLevel<QMenu>()));
    QCOMPARE(menu->actions().size(), tv.localizedCountries().size());
    QAction* action = menu->actions().at(target);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QTRY_COMPARE(tv.country(), key);
    QTRY_COMPARE(VySharedPreferences::shared().getStringNow(QStringLiteral("TvChCountry")), key);
    QTRY_VERIFY(tv.tvChannel() >= 0);
    const int channel = tv.tvChannel();
    QCOMPARE(frame->text(), channel >= 1 ? QString::number(channel) : QStringLiteral("--"));
  }
};

QTEST_MAIN(TstControlDialog)
#include "tst_control_dialog.moc"
