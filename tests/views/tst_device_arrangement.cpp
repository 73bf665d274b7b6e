#include "../first_line.h"
#include "models/rack_manager.h"
#include "my_uikits/orvik_channel_widgets.h"
#include "my_uikits/orvik_input_dialog.h"
#include "my_uikits/vy_blinking_button.h"
#include "my_uikits/vy_confirm_dialog.h"
#include "my_uikits/vy_floating_action_button.h"
#include "my_uikits/vy_vertical_interval_progress_bar.h"
#include "utils/vy_shared_preferences.h"
#include "view_test_support.h"
#include "views/arrangement/device_arrangement_page.h"
#include "views/arrangement/rack_widget.h"
#include "views/arrangement/receiver_widget.h"
#include "views/arrangement/rx_channel_widget.h"
#include "views/control_dialog/orvik_channel_control_dialog.h"
#include "views/home.h"
#include "views/monitor/monitor_channel_widget.h"
#include "views/monitor/monitor_page.h"
#include "views/scanner/receiver_scanner_view.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {
constexpr int kScanMs = 30000;

// A simulated rack, and the page shown as its own window at the usual size after its start-up scan found the rack.
struct ShownPage {
  explicit ShownPage(const QString& rack) : rig(rack) { show(); }
  ShownPage(QList<SimChannelSetup> rack, QList<int> silent) : rig(std::move(rack), std::move(silent)) { show(); }

  ViewRig rig;  // before the page, so the page goes first
  DeviceArrangementPage page;
  bool ok = false;

 private:
  void show() {
    if (!rig.started()) return;
    page.setWindowTitle(QStringLiteral("Rfdesk[*]"));
    ok = showAfterStartUpScan(page);
  }
};

QAction* menuAction(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (action->text().trimmed().endsWith(text)) return action;
  return nullptr;
}

// Opens a tile's menu with its button and clicks the entry, as the operator does.
bool chooseFromMenu(QAbstractButton* opener, const QString& entry) {
  QTest::mouseClick(opener, Qt::LeftButton);
  QMenu* menu = visibleTopLevel<QMenu>();
  if (!menu) return false;
  QAction* action = menuAction(menu, entry);
  if (!action) return false;
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  return true;
}

QStringList menuTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions()) texts << action->text();
  return texts;
}

bool answer(const QString& button) {
  VyConfirmDialog* dialog = nullptr;
  QElapsedTimer clock;
  clock.start();
  while (!(dialog = visibleTopLevel<VyConfirmDialog>()) && clock.elapsed() < 5000) QTest::qWait(25);
  if (!dialog) return false;
  auto* b = dialog->findChild<QPushButton*>(QStringLiteral("dialogButton_") + button);
  if (!b) return false;
  QTest::mouseClick(b, Qt::LeftButton);
  return true;
}

QFileDialog* waitForFileDialog(int timeoutMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  do {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    QTest::qWait(25);
  } while (clock.elapsed() < timeoutMs);
  return nullptr;
}

// Types a name into the chooser and presses Enter.
void chooseFile(QFileDialog* dialog, const QString& folder, const QString& name) {
  dialog->setDirectory(folder);
  QTest::qWait(300);  // the chooser lists the folder from a thread of its own
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(edit);
  edit->clear();
  QTest::keyClicks(edit, name);
  QTest::keyClick(edit, Qt::Key_Return);
}

QList<RxChannelWidget*> slotsOf(DeviceArrangementPage& page) {
  QList<RxChannelWidget*> all;
  for (RackWidget* rack : page.rackWidgets())
    for (ReceiverWidget* rx : rack->receiverWidgets()) all << rx->channelSlots();
  return all;
}

// One rack with one receiver of `channelType` tiles, as the page shows it.
QList<RxChannelWidget*> rackWithReceiver(DeviceArrangementPage& page, int channelType) {
  const std::shared_ptr<Rack> rack = rackManager().addNewRack();
  rack->addReceiver(QStringLiteral("RX1"), channelType);
  rack->receiverCountProvider.set(1);
  return slotsOf(page);
}

void clearDocument() {
  RackManager& document = rackManager();
  while (!document.isEmpty()) document.deleteRack(document.racks().first(), {});
  document.replaceWithUnsaved({});  // a new document: no file of its own yet
}

bool isPolling(int address) {
  ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(address);
  return entry && entry->read().monitoringRequesters.contains(kRxChannelWidgetRequester);
}

QString pollFrame(int address) { return QStringLiteral("%%1N").arg(address, 2, 10, QChar(u'0')); }

// Level readings of `address` the rack received within `ms` from now, after a reading under way has finished.
int readingsWithin(const FrameTap& tap, int address, int ms) {
  QTest::qWait(400);
  const double from = tap.now();
  QTest::qWait(ms);
  return tap.count(pollFrame(address), from);
}

// A slot that shows its channel as live: address not in the error colour, "..." and SYNQ there.
bool slotIsLive(RxChannelWidget* slot) {
  return !slot->showsError() && !slot->findChild<QWidget*>(QStringLiteral("slotMore"))->isHidden() &&
         !slot->findChild<QWidget*>(QStringLiteral("slotSynq"))->isHidden();
}

// A tile that shows its channel as live: white address, "More…" usable.
bool tileIsLive(MonitorChannelWidget* tile) {
  return tile->findChild<QLabel*>(QStringLiteral("tileAddress"))->palette().color(QPalette::WindowText) ==
             QColor(Qt::white) &&
         tile->findChild<QWidget*>(QStringLiteral("tileMore"))->isEnabled();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What every function leaves behind: no menu or dialog open, an empty document, the selections as at start.
void resetAfterFunction() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QDialog*>(w) || qobject_cast<QMenu*>(w)) w->close();
  clearDocument();
  resetGlobalSelections();
  QVERIFY(waitForNoSnackBar());
}
}  // namespace

// Racks, receivers and their slots: menus, binding, polling, pairing, the window's remote-control switch.
class TstArrangementSlots : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() { resetAfterFunction(); }

  void slotSizeFollowsWindowWidth_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("1400") << 1400 << QSizeF(236, 153.4);
    QTest::newRow("1000") << 1000 << QSizeF(136, 88.4);
  }

  void slotSizeFollowsWindowWidth() {
    QFETCH(int, windowWidth);
    QFETCH(QSizeF, size);
    const QSizeF got = RxChannelWidget::slotSize(windowWidth);
    QCOMPARE(got.width(), size.width());
    QVERIFY(qAbs(got.height() - size.height()) < 1e-9);
  }

  // Add, fill, rename and delete through the tiles' own menus and dialogs.
  void rackAndReceiverMenus() {
    ShownPage shown(QStringLiteral("01:synq8,02:synq7"));
    QVERIFY(shown.ok);
    DeviceArrangementPage& page = shown.page;
    QVERIFY(!page.saveButton()->isEnabled());
    QTest::mouseClick(page.addButton(), Qt::LeftButton);
    QTRY_COMPARE(page.rackWidgets().size(), 1);
    QVERIFY(page.saveButton()->isEnabled());
    QCOMPARE(page.rackWidgets().first()->nameLabel()->text(), QStringLiteral("RACK1"));

    QVERIFY(chooseFromMenu(page.rackWidgets().first()->menuButton(), QStringLiteral("+ 4CH Receiver")));
    QVERIFY(chooseFromMenu(page.rackWidgets().first()->menuButton(), QStringLiteral("+ 1CH Receiver")));
    RackWidget* rack = page.rackWidgets().first();
    QCOMPARE(rack->receiverWidgets().size(), 2);
    QCOMPARE(rack->receiverWidgets().at(0)->channelSlots().size(), 4);
    QCOMPARE(rack->receiverWidgets().at(1)->channelSlots().size(), 1);
    QCOMPARE(rack->receiverWidgets().at(1)->menuButton()->text(), QStringLiteral("RX2"));
    QVERIFY(page.isWindowModified());

    QVERIFY(chooseFromMenu(rack->menuButton(), QStringLiteral("Rename")));
    OrvikInputDialog* rename = nullptr;
    QTRY_VERIFY((rename = visibleTopLevel<OrvikInputDialog>()));
    QCOMPARE(rename->field()->text(), QStringLiteral("RACK1"));
    rename->field()->selectAll();
    QTest::keyClicks(rename->field(), QStringLiteral("Stage left"));
    QTest::mouseClick(rename->okButton(), Qt::LeftButton);
    QTRY_COMPARE(rack->nameLabel()->text(), QStringLiteral("Stage left"));
    QCOMPARE(rackManager().racks().first()->name, QStringLiteral("Stage left"));

    // Deleting the receiver releases the holders of its bound addresses.
    RxChannelWidget* slot = rack->receiverWidgets().at(0)->channelSlots().at(0);
    slot->doSelectChannel(onA(1));
    QTRY_VERIFY(isPolling(1));
    QPointer<OrvikChannelNotifier> holder01 = shown.rig.holder(1);
    QVERIFY(chooseFromMenu(rack->receiverWidgets().at(0)->menuButton(), QStringLiteral("Delete")));
    QVERIFY(answer(QStringLiteral("cancel")));
    QCOMPARE(rackManager().racks().first()->receivers().size(), 2);
    QVERIFY(chooseFromMenu(rack->receiverWidgets().at(0)->menuButton(), QStringLiteral("Delete")));
    QVERIFY(answer(QStringLiteral("delete")));
    QTRY_COMPARE(rack->receiverWidgets().size(), 1);
    QCOMPARE(rack->receiverWidgets().first()->menuButton()->text(), QStringLiteral("RX2"));
    QVERIFY(!holder01 || holder01->isDisposed);

    QVERIFY(chooseFromMenu(rack->menuButton(), QStringLiteral("Delete")));
    QVERIFY(answer(QStringLiteral("delete")));
    QTRY_COMPARE(page.rackWidgets().size(), 0);
    QVERIFY(rackManager().isEmpty());
    QVERIFY(!page.saveButton()->isEnabled());
  }

  void channelMenuOffersFreeAddresses() {
    ShownPage shown(QStringLiteral("01:synq8,02:synq7,05:synq8,06:synq7"));
    QVERIFY(shown.ok);
    QList<RxChannelWidget*> tiles = rackWithReceiver(shown.page, 2);
    QCOMPARE(tiles.size(), 2);
    tiles[0]->doSelectChannel(onA(2));
    QCOMPARE(rackManager().getSelectedChannelList(), (QList<ChannelId>{onA(2), ChannelId()}));

    auto* address = tiles[1]->findChild<QWidget*>(QStringLiteral("slotAddress"));
    QTest::mouseClick(address, Qt::LeftButton);
    QMenu* menu = visibleTopLevel<QMenu>();
    QVERIFY(menu);
    QCOMPARE(menuTexts(menu), (QStringList{QStringLiteral("01"), QStringLiteral("05"), QStringLiteral("06")}));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menuAction(menu, QStringLiteral("05"))).center());
    QCOMPARE(rackManager().getSelectedChannelList(), onA({2, 5}));
    QCOMPARE(tiles[1]->rxAddressProvider().value(), onA(5));
    QTRY_VERIFY(!tiles[1]->findChild<QWidget*>(QStringLiteral("slotMore"))->isHidden());
    QVERIFY(shown.page.isWindowModified());

    QTRY_VERIFY(isPolling(2));
    QTest::mouseClick(tiles[0]->findChild<QWidget*>(QStringLiteral("slotAddress")), Qt::LeftButton);
    menu = visibleTopLevel<QMenu>();
    QVERIFY(menu);
    QCOMPARE(menuTexts(menu), (QStringList{QStringLiteral("None"), QStringLiteral("01"), QStringLiteral("06")}));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menuAction(menu, QStringLiteral("None"))).center());
    QCOMPARE(rackManager().getSelectedChannelList(), (QList<ChannelId>{ChannelId(), ChannelId::onFirstLine(5)}));
    QVERIFY(!isPolling(2));
    QCOMPARE(tiles[0]->findChild<OrvikAddressLabel*>()->text(), QStringLiteral("+"));
    QVERIFY(tiles[0]->findChild<QWidget*>(QStringLiteral("slotMore"))->isHidden());

    // While any channel of the program is busy, no slot starts another long operation.
    auto* more = tiles[1]->findChild<QWidget*>(QStringLiteral("slotMore"));
    auto* synq = tiles[1]->findChild<VyBlinkingButton*>(QStringLiteral("slotSynq"));
    QVERIFY(more->isEnabled() && synq->isEnabled());
    gBusyAddressProvider().set(onA(6));
    QVERIFY(!more->isEnabled() && !synq->isEnabled());
    gBusyAddressProvider().set(ChannelId());
    QVERIFY(more->isEnabled() && synq->isEnabled());
  }

  void channelMenuWithNothingFound() {
    ShownPage shown(*parseSimRack(QStringLiteral("01:synq8")), {1});
    QVERIFY(shown.ok);
    QList<RxChannelWidget*> tiles = rackWithReceiver(shown.page, 1);
    QTest::mouseClick(tiles[0]->findChild<QWidget*>(QStringLiteral("slotAddress")), Qt::LeftButton);
    QVERIFY(!visibleTopLevel<QMenu>());
    QCOMPARE(snackBarTexts(&shown.page), QStringList{QStringLiteral("No channel available.")});
  }

  // A bound channel that is missing or silent shows its address in the error colour and no controls; the slot
  // keeps looking and binds once the channel is there.
  void slotBoundToMissingOrOfflineChannel() {
    ShownPage shown(*parseSimRack(QStringLiteral("01:synq8,05:synq8,07:synq7")), {7});
    QVERIFY(shown.ok);
    QList<RxChannelWidget*> tiles = rackWithReceiver(shown.page, 2);
    auto controlsShown = [](RxChannelWidget* slot) {
      return !slot->findChild<QWidget*>(QStringLiteral("slotMore"))->isHidden() &&
             !slot->findChild<QWidget*>(QStringLiteral("slotSynq"))->isHidden();
    };

    rackManager().racks().first()->receivers().first()->setChannel(0, onA(7));  // as a loaded file would bind it
    tiles[0]->doSelectChannel(onA(7));
    QVERIFY(tiles[0]->showsError());
    QVERIFY(!controlsShown(tiles[0]));
    QVERIFY(tiles[0]->isCheckingDevice());

    shown.rig.server.setChannelSilent(5, true);
    tiles[1]->doSelectChannel(onA(5));
    QTRY_VERIFY_WITH_TIMEOUT(tiles[1]->showsError(), 3000);
    QVERIFY(!controlsShown(tiles[1]));
    QCOMPARE(tiles[1]->findChild<OrvikAddressLabel*>()->text(), QStringLiteral("05"));
    shown.rig.server.setChannelSilent(5, false);
    // The slot comes back with the next readings; a loaded machine (the release build beside the tests) is slower.
    QTRY_VERIFY_WITH_TIMEOUT(!tiles[1]->showsError(), 15000);
    QVERIFY(controlsShown(tiles[1]));

    // 07 answers now; the next scan finds it and the slot binds within one check.
    shown.rig.server.setChannelSilent(7, false);
    QTest::mouseClick(shown.page.scanner()->findChild<QPushButton*>(QStringLiteral("scanButton")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(OrvikWirelessSystem::instance().getChannel(7), kScanMs);
    QTRY_VERIFY_WITH_TIMEOUT(!OrvikWirelessSystem::instance().isScanning(), kScanMs);
    QTRY_VERIFY_WITH_TIMEOUT(!tiles[0]->showsError(), 5000);
    QVERIFY(controlsShown(tiles[0]));
    QVERIFY(!tiles[0]->isCheckingDevice());
    QTRY_VERIFY(isPolling(7));
  }

  // Meters follow the holder; polling runs only while the tab is shown and pauses for another slot's dialog.
  void pollingFollowsTabAndControlDialog() {
    ShownPage shown(QStringLiteral("01:synq8,02:synq7"));
    QVERIFY(shown.ok);
    QList<RxChannelWidget*> tiles = rackWithReceiver(shown.page, 2);
    tiles[0]->doSelectChannel(onA(1));
    tiles[1]->doSelectChannel(onA(2));
    FrameTap tap(shown.rig.server);
    QTRY_VERIFY_WITH_TIMEOUT(tap.count(QStringLiteral("%01N")) >= 3 && tap.count(QStringLiteral("%02N")) >= 3, 5000);
    OrvikChannelNotifier* holder = shown.rig.holder(1);
    auto* rf = tiles[0]->findChild<VyVerticalIntervalProgressBar*>(QStringLiteral("slotRf"));
    QTRY_COMPARE(rf->level(), std::max(holder->rfLevelA, holder->rfLevelB));
    QVERIFY(rf->level() > 0);

    const auto quietFor = [&tap](const QString& prefix) {
      QTest::qWait(400);  // a reading under way may still finish
      const double from = tap.now();
      QTest::qWait(600);
      return tap.count(prefix, from) == 0;
    };
    gHomeTabProvider().set(2);
    QVERIFY(quietFor(QStringLiteral("%01N")));
    QVERIFY(quietFor(QStringLiteral("%02N")));
    gHomeTabProvider().set(0);
    QTRY_VERIFY_WITH_TIMEOUT(tap.count(QStringLiteral("%02N"), tap.now() - 300) >= 2, 3000);

    gCtrlDialogAddressProvider().set(onA(1));  // the dialog of 01 opens
    QVERIFY(quietFor(QStringLiteral("%02N")));
    QVERIFY(isPolling(1));
    gCtrlDialogAddressProvider().set(ChannelId());
    QTRY_VERIFY_WITH_TIMEOUT(tap.count(QStringLiteral("%02N"), tap.now() - 300) >= 2, 3000);
  }

  // A bound slot's "..." opens the control dialog of its channel.
  void slotOpensControlDialog() {
    ShownPage shown(QStringLiteral("01:synq8,02:synq7"));
    QVERIFY(shown.ok);
    QList<RxChannelWidget*> tiles = rackWithReceiver(shown.page, 1);
    tiles[0]->doSelectChannel(onA(2));
    auto* more = tiles[0]->findChild<QWidget*>(QStringLiteral("slotMore"));
    QTRY_VERIFY(!more->isHidden());
    QTest::mouseClick(more, Qt::LeftButton);
    OrvikChannelControlDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = visibleTopLevel<OrvikChannelControlDialog>()));
    QCOMPARE(dialog->address(), onA(2));
    QCOMPARE(gCtrlDialogAddressProvider().value(), onA(2));
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("closeButton")), Qt::LeftButton);
    QTRY_COMPARE(gCtrlDialogAddressProvider().value(), ChannelId());
  }

  // Deleting a receiver disposes the holders of its addresses; the Monitor tiles of those channels, which answer
  // on, take the new holders and keep polling.
  void deleteWhileTilesAreLive() {
    ShownPage shown(QStringLiteral("01:synq8,02:synq7,03:synq8"));
    QVERIFY(shown.ok);
    QList<RxChannelWidget*> tiles = rackWithReceiver(shown.page, 2);
    tiles[0]->doSelectChannel(onA(1));
    tiles[1]->doSelectChannel(onA(2));
    MonitorPage monitor;
    monitor.resize(1400, 774);
    gMonitorProvider().setSelectedAddressList(onA({1, 2, 3}));
    gHomeTabProvider().set(2);
    monitor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&monitor));
    FrameTap tap(shown.rig.server);
    QTRY_VERIFY_WITH_TIMEOUT(tileIsLive(monitor.tile(onA(1))) && tileIsLive(monitor.tile(onA(2))), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(tap.count(pollFrame(1)) >= 3 && tap.count(pollFrame(2)) >= 3, 5000);
    const QPointer<OrvikChannelNotifier> before = shown.rig.holder(1);

    RackWidget* rack = shown.page.rackWidgets().first();
    QVERIFY(chooseFromMenu(rack->receiverWidgets().first()->menuButton(), QStringLiteral("Delete")));
    QVERIFY(answer(QStringLiteral("delete")));
    QTRY_COMPARE(rack->receiverWidgets().size(), 0);
    QVERIFY(!before || before->isDisposed);

    for (int address : {1, 2}) {
      MonitorChannelWidget* tile = monitor.tile(onA(address));
      QTRY_VERIFY2_WITH_TIMEOUT(tileIsLive(tile), qPrintable(tile->objectName()), 3000);
      QVERIFY(tile->boundHolder() && !tile->boundHolder()->isDisposed);
      QCOMPARE(tile->boundHolder(), shown.rig.holder(address));
      QVERIFY2(readingsWithin(tap, address, 1000) >= 3, qPrintable(tile->objectName()));
    }
    QVERIFY(tileIsLive(monitor.tile(onA(3))));
  }

  // A link error while the Monitor tab is shown disposes every holder; a scan finds the rack again. Back on this
  // tab the slots show their channels live and poll them.
  void linkErrorOnAnotherTabThenScan() {
    ShownPage shown(QStringLiteral("01:synq8,02:synq7"));
    QVERIFY(shown.ok);
    QList<RxChannelWidget*> tiles = rackWithReceiver(shown.page, 2);
    tiles[0]->doSelectChannel(onA(1));
    tiles[1]->doSelectChannel(onA(2));
    QTRY_VERIFY_WITH_TIMEOUT(slotIsLive(tiles[0]) && slotIsLive(tiles[1]), 10000);
    QVERIFY(waitForNoSnackBar());

    gHomeTabProvider().set(2);
    OrvikWirelessSystem::instance()._onReceivedError(QStringLiteral("read failed"), shown.rig.server.portPath());
    QTRY_VERIFY(!OrvikProviders::instance().getChannelProvider(1));
    QTRY_VERIFY(tiles[0]->showsError() && tiles[1]->showsError());

    QTest::mouseClick(shown.page.scanner()->findChild<QPushButton*>(QStringLiteral("scanButton")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(OrvikWirelessSystem::instance().isScanning(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(!OrvikWirelessSystem::instance().isScanning(), kScanMs);
    QVERIFY(OrvikWirelessSystem::instance().getChannel(1) && OrvikWirelessSystem::instance().getChannel(2));

    FrameTap tap(shown.rig.server);
    gHomeTabProvider().set(0);
    for (RxChannelWidget* slot : tiles) QTRY_VERIFY_WITH_TIMEOUT(slotIsLive(slot), 3000);
    QVERIFY(readingsWithin(tap, 1, 1000) >= 3);
    QVERIFY(readingsWithin(tap, 2, 1000) >= 3);
    QTRY_VERIFY_WITH_TIMEOUT(tiles[0]->findChild<VyVerticalIntervalProgressBar*>(QStringLiteral("slotRf"))->level() > 0,
                             3000);
  }

  // Loading a document over live slots: the slots that went stop polling their channels, a channel the new document
  // binds again goes on, and the control dialog of one channel has the line to itself. Counted in the rack's own
  // record.
  void loadOverLiveSlotsStopsTheirPolling() {
    ShownPage shown(QStringLiteral("01:synq8,02:synq7,05:synq8"));
    QVERIFY(shown.ok);
    QTemporaryDir dir;
    const QString both = dir.filePath(QStringLiteral("both.json"));
    const QString five = dir.filePath(QStringLiteral("five_one.json"));
    QVERIFY(writeFile(both, R"([{"name":"A","receivers":[{"name":"RX1","channelType":2,"address_list":[1,2]}]}])"));
    QVERIFY(writeFile(five, R"([{"name":"B","receivers":[{"name":"RX1","channelType":2,"address_list":[5,1]}]}])"));

    FrameTap tap(shown.rig.server);
    QVERIFY(QCoro::waitFor(rackManager().load(both)));
    QTRY_COMPARE(slotsOf(shown.page).size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(tap.count(pollFrame(1)) >= 3 && tap.count(pollFrame(2)) >= 3, 5000);

    QVERIFY(QCoro::waitFor(rackManager().load(five)));
    QTRY_COMPARE(slotsOf(shown.page).size(), 2);
    QCOMPARE(readingsWithin(tap, 2, 1000), 0);
    // The new slot of 05 reads its settings before it polls: on a loaded machine that takes more than a second.
    QTRY_VERIFY_WITH_TIMEOUT(readingsWithin(tap, 5, 1000) >= 3, 10000);
    QVERIFY(readingsWithin(tap, 1, 1000) >= 3);  // the old slot of 01 went after the new one had started

    RxChannelWidget* slot = slotsOf(shown.page).first();
    QCOMPARE(slot->rxAddressProvider().value(), onA(5));
    QTRY_VERIFY_WITH_TIMEOUT(slotIsLive(slot), 3000);
    QTest::mouseClick(slot->findChild<QWidget*>(QStringLiteral("slotMore")), Qt::LeftButton);
    OrvikChannelControlDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = visibleTopLevel<OrvikChannelControlDialog>()));
    QTRY_VERIFY_WITH_TIMEOUT(shown.rig.holder(5)->maxFrequency > 0, 5000);  // its settings are read
    QVERIFY(readingsWithin(tap, 5, 1000) >= 3);
    QCOMPARE(readingsWithin(tap, 1, 500) + readingsWithin(tap, 2, 500), 0);
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("closeButton")), Qt::LeftButton);
    QTRY_COMPARE(gCtrlDialogAddressProvider().value(), ChannelId());
  }

  // While a channel pairs a transmitter every other SYNQ is locked; its own slot stays lit and counts down, its
  // Monitor tile is marked too, and both say at the end whether it paired or why not.
  void pairingMarksSlotAndTile_data() {
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("message");
    QTest::newRow("paired") << true << "Paired" << "01: Paired";
    QTest::newRow("no answer") << false << "No answer"
                               << "01: Not paired: the receiver did not answer within 15 s";
  }

  void pairingMarksSlotAndTile() {
    QFETCH(bool, answers);
    QFETCH(QString, mark);
    QFETCH(QString, message);
    ShownPage shown(QStringLiteral("01:synq8,02:synq8"));
    QVERIFY(shown.ok);
    QList<RxChannelWidget*> tiles = rackWithReceiver(shown.page, 2);
    tiles[0]->doSelectChannel(onA(1));
    tiles[1]->doSelectChannel(onA(2));
    MonitorChannelWidget tile1(160, onA(1));
    MonitorChannelWidget tile2(160, onA(2));
    QTRY_VERIFY_WITH_TIMEOUT(slotIsLive(tiles[0]) && slotIsLive(tiles[1]), 10000);
    QVERIFY(waitForNoSnackBar());
    auto* synq1 = tiles[0]->findChild<VyBlinkingButton*>(QStringLiteral("slotSynq"));
    auto* synq2 = tiles[1]->findChild<VyBlinkingButton*>(QStringLiteral("slotSynq"));
    auto* mark1 = tile1.findChild<QLabel*>(QStringLiteral("tileSynq"));
    auto* mark2 = tile2.findChild<QLabel*>(QStringLiteral("tileSynq"));
    QVERIFY(mark1 && mark2);
    QVERIFY(mark1->isHidden());
    QCOMPARE(synq1->text(), QStringLiteral("SYNQ"));

    QTest::mouseClick(synq1, Qt::LeftButton);
    QTRY_COMPARE(gBusyAddressProvider().value(), onA(1));
    if (!answers) shown.rig.server.setChannelSilent(1, true);
    const QRegularExpression countDown(QStringLiteral("^(\\d+) s$"));
    QTRY_VERIFY(countDown.match(synq1->text()).hasMatch());
    QVERIFY(synq1->isEnabled() && synq1->isBlinking());
    QVERIFY(!synq2->isEnabled());
    QCOMPARE(synq2->text(), QStringLiteral("SYNQ"));
    QVERIFY(!mark1->isHidden());
    QVERIFY(mark1->text().startsWith(QStringLiteral("SYNQ ")));
    QVERIFY(mark2->isHidden());
    const int first = countDown.match(synq1->text()).captured(1).toInt();
    QVERIFY2(first >= 13 && first <= 15, qPrintable(synq1->text()));
    QTRY_VERIFY_WITH_TIMEOUT(countDown.match(synq1->text()).captured(1).toInt() < first - 1, 4000);
    QTest::mouseClick(synq1, Qt::LeftButton);  // a press while it pairs starts nothing
    QCOMPARE(OrvikChannelNotifier::synqingAddress().value(), onA(1));

    QTRY_COMPARE_WITH_TIMEOUT(synq1->text(), mark, 20000);
    QCOMPARE(mark1->text(), mark);
    QVERIFY(!mark1->isHidden());
    QTRY_COMPARE(snackBarTexts(&shown.page), QStringList{message});
    QCOMPARE(gBusyAddressProvider().value(), ChannelId());
    QVERIFY(synq2->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(synq1->text(), QStringLiteral("SYNQ"), 8000);
    QVERIFY(mark1->isHidden());
    shown.rig.server.setChannelSilent(1, false);
  }

  void minimiseAndRestoreSwitchRemoteControl() {
    ShownPage shown(QStringLiteral("01:synq8"));
    QVERIFY(shown.ok);
    FrameTap tap(shown.rig.server);
    // The switch waits its turn on the line behind the slots' readings: bounds for a busy machine.
    shown.page.setWindowState(Qt::WindowMinimized);
    QTRY_COMPARE_WITH_TIMEOUT(tap.count(QStringLiteral("#00A0")), 1, 15000);
    QCOMPARE(tap.count(QStringLiteral("#00A1")), 0);
    shown.page.setWindowState(Qt::WindowNoState);
    QTRY_COMPARE_WITH_TIMEOUT(tap.count(QStringLiteral("#00A1")), 1, 15000);
    // The switch still waits for its answer and then pauses the line. A read queued behind it returns only after
    // that, so no part of the switch is left suspended when the program ends (the leak check would report it).
    OrvikConnectSerial* link = OrvikWirelessSystem::instance().connection();
    QVERIFY(link);
    QCOMPARE(QCoro::waitFor(link->send(QStringLiteral("%01A\r"), 80)).status, OrvikCmdStatus::success);
  }
};

// The document: saving, loading, closing with unsaved changes, the title and the recent documents.
class TstArrangementDocument : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() { resetAfterFunction(); }

  void saveAndLoad() {
    ShownPage shown(QStringLiteral("01:synq8"));
    QVERIFY(shown.ok);
    DeviceArrangementPage& page = shown.page;
    QTemporaryDir dir;
    QList<RxChannelWidget*> tiles = rackWithReceiver(page, 2);
    tiles[0]->doSelectChannel(onA(1));

    QTest::keyClick(&page, Qt::Key_S, Qt::ControlModifier);
    QFileDialog* dialog = waitForFileDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Please specify the file path to save:"));
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QStringLiteral("rackConf"));
    chooseFile(dialog, dir.path(), QStringLiteral("stage"));
    const QString saved = dir.filePath(QStringLiteral("stage.json"));
    QTRY_VERIFY(QFile::exists(saved));
    QCOMPARE(readFile(saved), QByteArray(R"([{"name":"RACK1","receivers":[{"name":"RX1","channelType":2,"address_list":[1,0]}]}])"));
    QCOMPARE(snackBarTexts(&page), QStringList{QStringLiteral("\"stage.json\" has been saved successfully")});
    QVERIFY(!page.isWindowModified());
    QCOMPARE(page.lastFolder(), QFileInfo(saved).absolutePath());
    QVERIFY(waitForNoSnackBar());

    // A file with a wrong type: the reason is shown and the document stays.
    const QString bad = dir.filePath(QStringLiteral("bad.json"));
    QVERIFY(writeFile(bad, R"([{"name":"A","receivers":[{"name":"R","channelType":"4","address_list":[]}]}])"));
    QTest::mouseClick(page.loadButton(), Qt::LeftButton);
    dialog = waitForFileDialog();
    QVERIFY(dialog);
    QCOMPARE(QDir(dialog->directory()).absolutePath(), QFileInfo(saved).absolutePath());  // remembered
    chooseFile(dialog, dir.path(), QStringLiteral("bad.json"));
    QTRY_COMPARE(snackBarTexts(&page),
                 QStringList{QStringLiteral("Unable to load file.\nreceiver \"channelType\" is not an integer")});
    QCOMPARE(rackManager().racks().size(), 1);
    QCOMPARE(rackManager().filePath(), std::optional<QString>(saved));
    QVERIFY(waitForNoSnackBar());

    // Loading the saved file back rebuilds the tiles bound as saved.
    clearDocument();
    QCOMPARE(page.rackWidgets().size(), 0);
    page.activateWindow();  // the window has the keyboard again once the choosers are gone
    QVERIFY(QTest::qWaitForWindowActive(&page));
    QTest::keyClick(&page, Qt::Key_O, Qt::ControlModifier);
    dialog = waitForFileDialog();
    QVERIFY(dialog);
    chooseFile(dialog, dir.path(), QStringLiteral("stage.json"));
    QTRY_COMPARE(page.rackWidgets().size(), 1);
    QList<RxChannelWidget*> loaded = slotsOf(page);
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(loaded[0]->size(), RxChannelWidget::slotSize(page.width()).toSize());
    QCOMPARE(loaded[0]->rxAddressProvider().value(), onA(1));
    QVERIFY(!page.isWindowModified());

    // Another rack makes every rack tile anew; the slots keep the size the window gives them.
    QTest::mouseClick(page.addButton(), Qt::LeftButton);
    QTRY_COMPARE(page.rackWidgets().size(), 2);
    for (RxChannelWidget* slot : slotsOf(page)) QCOMPARE(slot->size(), RxChannelWidget::slotSize(page.width()).toSize());
  }

  // Closing asks only when a document with racks has unsaved changes; every way out of the question is covered.
  void closeQuestion_data() {
    QTest::addColumn<QString>("document");  // "empty", "saved", "pretty", "modified" (has a file), "new" (has none)
    QTest::addColumn<QString>("answer");    // "", "no", "dismiss", "save", "save-cancel", "save-fails", ...
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closes");
    QTest::newRow("no racks") << "empty" << "" << false << true;
    QTest::newRow("not modified") << "saved" << "" << false << true;
    QTest::newRow("pretty-printed by hand, not modified") << "pretty"
                                                          << "" << false << true;
    QTest::newRow("No") << "modified" << "no" << true << true;
    QTest::newRow("dismissed") << "modified" << "dismiss" << true << false;
    QTest::newRow("Save into its own file") << "modified"
                                            << "save" << true << true;
    QTest::newRow("Save, and the save fails") << "modified" << "save-fails" << true << false;
    QTest::newRow("Save a new document") << "new"
                                         << "save-as" << true << true;
    QTest::newRow("Save a new document, then cancel the chooser") << "new"
                                                                  << "save-cancel" << true << false;
    QTest::newRow("Save over a file, not replaced") << "new"
                                                    << "save-as-keep" << true << false;
  }

  void closeQuestion() {
    QFETCH(QString, document);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closes);
    ShownPage shown(QStringLiteral("01:synq8"));
    QVERIFY(shown.ok);
    DeviceArrangementPage& page = shown.page;
    QTemporaryDir dir;
    const QString before = dir.filePath(QStringLiteral("before.json"));
    const QString after = dir.filePath(QStringLiteral("after.json"));
    if (document == u"pretty") {
      QVERIFY(writeFile(
          before,
          "[\n    {\n        \"name\": \"Stage\",\n        \"receivers\": [\n            {\n"
          "                \"name\": \"RX1\",\n                \"channelType\": 2,\n"
          "                \"address_list\": [ 1, 0 ]\n            }\n        ]\n    }\n]\n"));
      QVERIFY(QCoro::waitFor(rackManager().load(before)));
      QTRY_COMPARE(slotsOf(page).size(), 2);
    } else if (document != u"empty") {
      rackManager().addNewRack()->name = QStringLiteral("Close test");
      if (document != u"new") QVERIFY(rackManager().save(before));
      if (document == u"modified" || document == u"new")
        rackManager().racks().first()->name = QStringLiteral("Changed");
    }
    if (answer == u"save-as-keep") QVERIFY(writeFile(after, "[]"));
    // Where the file should be, a folder: the save cannot replace it.
    if (answer == u"save-fails")
      QVERIFY(QFile::remove(before) && QDir(dir.path()).mkdir(QStringLiteral("before.json")));
    FrameTap tap(shown.rig.server);
    page.close();
    VyConfirmDialog* question = nullptr;
    if (asked) {
      QTRY_VERIFY((question = visibleTopLevel<VyConfirmDialog>()));
    } else {
      QTest::qWait(100);
      QVERIFY(!visibleTopLevel<VyConfirmDialog>());
    }
    if (asked) {
      QCOMPARE(question->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Unsaved Changes"));
      QVERIFY(page.isVisible());
      if (answer == u"no") {
        QVERIFY(::answer(QStringLiteral("no")));
      } else if (answer == u"dismiss") {
        QTest::keyClick(question, Qt::Key_Escape);
      } else {
        QVERIFY(::answer(QStringLiteral("save")));
        if (document == u"new") {
          QFileDialog* chooser = waitForFileDialog();
          QVERIFY(chooser);
          if (answer == u"save-cancel") {
            chooser->reject();
          } else {
            chooseFile(chooser, dir.path(), QStringLiteral("after"));
            if (answer == u"save-as-keep") {
              QTRY_VERIFY(visibleTopLevel<VyConfirmDialog>());
              QVERIFY(::answer(QStringLiteral("cancel")));
            }
          }
        } else {
          QTest::qWait(100);
          QVERIFY(!waitForFileDialog(2000));  // its own file: no chooser
        }
      }
    }
    if (closes) {
      QTRY_VERIFY_WITH_TIMEOUT(!page.isVisible(), 3000);
      // Remote control went off before the port was closed.
      QCOMPARE(tap.count(QStringLiteral("#00A0")), 1);
      QVERIFY(!OrvikWirelessSystem::instance().connection());
    } else {
      QTest::qWait(500);
      QVERIFY(page.isVisible());
      QCOMPARE(tap.count(QStringLiteral("#00A0")), 0);
      QVERIFY(rackManager().isJsonModified());
      QVERIFY(OrvikWirelessSystem::instance().connection());
    }
    if (answer == u"save") {
      QCOMPARE(readFile(before), rackManager().toJson());
      QVERIFY(readFile(before).contains("Changed"));
      QVERIFY(!rackManager().isJsonModified());
    }
    if (answer == u"save-as") {
      QVERIFY(readFile(after).contains("Changed"));
      QVERIFY(!rackManager().isJsonModified());
    }
    if (answer == u"save-as-keep") QCOMPARE(readFile(after), QByteArray("[]"));
    if (answer == u"save-fails") {
      const QStringList texts = snackBarTexts(&page);
      QCOMPARE(texts.size(), 1);
      QVERIFY2(texts.first().startsWith(QStringLiteral("Unable to save file.\n")), qPrintable(texts.first()));
      QCOMPARE(rackManager().filePath(), std::optional<QString>(before));
    }
  }

  // Save As never replaces a file silently, also when ".json" is added to the name the chooser accepted.
  void saveAsAsksBeforeReplacing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("choice");  // "replace", "cancel", "dismiss"
    QTest::newRow("name without extension, Replace") << "stage"
                                                     << "replace";
    QTest::newRow("name without extension, Cancel") << "stage"
                                                    << "cancel";
    QTest::newRow("name without extension, dismissed") << "stage"
                                                       << "dismiss";
    QTest::newRow("name with extension, Cancel") << "stage.json"
                                                 << "cancel";
  }

  void saveAsAsksBeforeReplacing() {
    QFETCH(QString, typed);
    QFETCH(QString, choice);
    ShownPage shown(QStringLiteral("01:synq8"));
    QVERIFY(shown.ok);
    DeviceArrangementPage& page = shown.page;
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("stage.json"));
    const QByteArray old = R"([{"name":"Other show","receivers":[]}])";
    QVERIFY(writeFile(existing, old));
    rackManager().addNewRack()->name = QStringLiteral("Tonight");
    QTest::keyClick(&page, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QFileDialog* chooser = waitForFileDialog();
    QVERIFY(chooser);
    chooseFile(chooser, dir.path(), typed);
    QTRY_VERIFY(visibleTopLevel<VyConfirmDialog>());
    auto* question = visibleTopLevel<VyConfirmDialog>();
    QCOMPARE(question->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Replace File"));
    QCOMPARE(readFile(existing), old);  // nothing written while it asks
    if (choice == u"dismiss")
      QTest::keyClick(question, Qt::Key_Escape);
    else
      QVERIFY(::answer(choice));
    QTRY_VERIFY(!visibleTopLevel<VyConfirmDialog>());
    QTest::qWait(100);
    if (choice == u"replace") {
      QCOMPARE(readFile(existing), rackManager().toJson());
      QCOMPARE(rackManager().filePath(), std::optional<QString>(existing));
      QVERIFY(!rackManager().isJsonModified());
    } else {
      QCOMPARE(readFile(existing), old);
      QVERIFY(!rackManager().filePath());
      QVERIFY(rackManager().isJsonModified());
      QVERIFY(snackBarTexts(&page).isEmpty());  // no "saved" note
    }
  }

  // The title names the document's file and marks unsaved changes; the last documents are one click from "Load",
  // also after a restart (the settings store keeps them).
  void titleAndRecentDocuments() {
    // A settings store of its own, given back at the end however the test ends.
    QTemporaryDir appData;
    struct AppDataGuard {
      QByteArray previous = qgetenv("LOCALAPPDATA");
      ~AppDataGuard() {
        qputenv("LOCALAPPDATA", previous);
        VySharedPreferences::resetSharedForTesting();
      }
    } guard;
    qputenv("LOCALAPPDATA", appData.path().toUtf8());
    VySharedPreferences::resetSharedForTesting();
    ShownPage shown(QStringLiteral("01:synq8"));
    QVERIFY(shown.ok);
    DeviceArrangementPage& page = shown.page;
    QVERIFY(!page.recentButton()->isEnabled());
    QCOMPARE(page.windowTitle(), QStringLiteral("ORVIK Rfdesk[*]"));

    QTemporaryDir dir;
    QStringList files;
    for (int i = 1; i <= DeviceArrangementPage::kRecentDocuments + 1; ++i) {
      files << dir.filePath(QStringLiteral("show%1.json").arg(i));
      QVERIFY(writeFile(files.last(), QStringLiteral(R"([{"name":"Show %1","receivers":[]}])").arg(i).toUtf8()));
    }
    for (const QString& file : std::as_const(files)) page.loadPath(file);
    QTRY_COMPARE(rackManager().filePath(), std::optional<QString>(files.last()));
    QTRY_COMPARE(page.windowTitle(), QStringLiteral("show7.json[*] \u2014 ORVIK Rfdesk"));
    QVERIFY(!page.isWindowModified());
    rackManager().racks().first()->name = QStringLiteral("Changed");
    QTRY_COMPARE(page.rackWidgets().size(), 1);
    QTest::keyClick(&page, Qt::Key_S, Qt::ControlModifier);  // its own file, no chooser
    QTRY_COMPARE(readFile(files.last()), rackManager().toJson());
    QVERIFY(!page.isWindowModified());

    // Newest first, as many as kept, and still there for a store read anew.
    QStringList expected;
    for (int i = files.size() - 1; i >= 1; --i) expected << QFileInfo(files[i]).absoluteFilePath();
    QCOMPARE(DeviceArrangementPage::recentDocuments(), expected);
    VySharedPreferences::resetSharedForTesting();
    QCOMPARE(DeviceArrangementPage::recentDocuments(), expected);

    QVERIFY(page.recentButton()->isEnabled());
    QTest::mouseClick(page.recentButton(), Qt::LeftButton);
    QMenu* menu = visibleTopLevel<QMenu>();
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), DeviceArrangementPage::kRecentDocuments);
    QAction* third = menu->actions().at(2);
    QVERIFY(third->text().startsWith(QStringLiteral("show5.json")));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(third).center());
    QTRY_COMPARE(rackManager().filePath(), std::optional<QString>(expected.at(2)));
    QTRY_COMPARE(page.windowTitle(), QStringLiteral("show5.json[*] \u2014 ORVIK Rfdesk"));
    QCOMPARE(DeviceArrangementPage::recentDocuments().first(), expected.at(2));
  }

  // An empty document says what to do; a rack takes the hint away.
  void emptyDocumentSaysWhatToDo() {
    ShownPage shown(QStringLiteral("01:synq8"));
    QVERIFY(shown.ok);
    DeviceArrangementPage& page = shown.page;
    QVERIFY(page.emptyHint()->isVisible());
    QCOMPARE(page.emptyHint()->text(), QStringLiteral("Add a rack with +, or Load a document"));
    QVERIFY(!page.saveButton()->isEnabled() && !page.saveAsButton()->isEnabled());
    QTest::mouseClick(page.addButton(), Qt::LeftButton);
    QTRY_COMPARE(page.rackWidgets().size(), 1);
    QVERIFY(!page.emptyHint()->isVisible());
    QVERIFY(page.saveButton()->isEnabled() && page.saveAsButton()->isEnabled());
  }

  // In the main window the question brings the Device Arrangement tab to the front.
  void closeQuestionShowsArrangementTab() {
    ViewRig rig(QStringLiteral("01:synq8"));
    QVERIFY(rig.started());
    Home home;
    home.resize(1400, 830);
    home.show();
    QVERIFY(QTest::qWaitForWindowExposed(&home));
    auto* page = home.findChild<DeviceArrangementPage*>();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->scanner()->scanFinished(), kScanMs);
    rackManager().addNewRack()->name = QStringLiteral("Unsaved");
    home.setHomeTabIndex(2);
    home.close();
    QTRY_VERIFY(visibleTopLevel<VyConfirmDialog>());
    QCOMPARE(home.tabWidget()->currentIndex(), 0);
    QVERIFY(home.isVisible());
    QTest::keyClick(visibleTopLevel<VyConfirmDialog>(), Qt::Key_Escape);
    QTRY_VERIFY(!visibleTopLevel<VyConfirmDialog>());
    QVERIFY(home.isVisible());
  }
};

// Each half waits out a start-up scan of the whole line per function, so CTest runs them side by side: the first
// argument names the half ("slots" or "document"; e.g. `tst_device_arrangement document closeQuestion`). Without
// one, both run.
int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  QTEST_SET_MAIN_SOURCE_PATH
  QStringList args = QCoreApplication::arguments();
  QString half;
  if (args.size() > 1 && (args.at(1) == u"slots" || args.at(1) == u"document")) half = args.takeAt(1);
  int status = 0;
  if (half.isEmpty() || half == u"slots") {
    TstArrangementSlots slotsHalf;
    status |= QTest::qExec(&slotsHalf, args);
  }
  if (half.isEmpty() || half == u"document") {
    TstArrangementDocument documentHalf;
    status |= QTest::qExec(&documentHalf, args);
  }
  return status;
}
#include "tst_device_arrangement.moc"
