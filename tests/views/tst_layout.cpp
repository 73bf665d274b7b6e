// Every tab and dialog at the window sizes operators have, against the simulated rack: nothing on top of anything,
// nothing sticking out of its parent, no text cut off; and the meters that were cut before, measured.
#include "../first_line.h"
#include "layout_check.h"
#include "models/rack_manager.h"
#include "models/rack_sample.h"
#include "my_uikits/orvik_input_dialog.h"
#include "my_uikits/vy_confirm_dialog.h"
#include "my_uikits/vy_fitted_label.h"
#include "my_uikits/vy_group_widget.h"
#include "my_uikits/vy_vertical_battery_level_bar.h"
#include "my_uikits/vy_vertical_interval_progress_bar.h"
#include "view_test_support.h"
#include "views/about_dialog.h"
#include "views/analysis/analysis_line_color_dialog.h"
#include "views/analysis/free_channel_upload_dialog.h"
#include "views/analysis/frequency_analysis_page.h"
#include "views/arrangement/device_arrangement_page.h"
#include "views/arrangement/rack_widget.h"
#include "views/arrangement/receiver_widget.h"
#include "views/arrangement/rx_channel_widget.h"
#include "views/control_dialog/orvik_channel_control_dialog.h"
#include "views/home.h"
#include "views/monitor/monitor_channel_widget.h"
#include "views/monitor/monitor_drawer.h"
#include "views/monitor/monitor_page.h"
#include "views/scanner/ports_dialog.h"
#include "views/scanner/receiver_scanner_bar.h"
#include "views/scanner/receiver_scanner_view.h"

#include <QLabel>
#include <QScreen>
#include <QTabWidget>

#include <memory>

namespace {
constexpr int kScanMs = 60000;
// A name of six wide letters, as an operator may give a channel.
const QString kWideName = QStringLiteral("WWWWWW");

// Floating on purpose (see layout_check.h): the Monitor tab's buttons over its tiles, its drawer with the backdrop,
// a dialog's corner close button, message bars.
const QSet<QString> kOverlays = {QStringLiteral("alertMark"), QStringLiteral("sortByAddressButton"), QStringLiteral("drawerButton"),
                                 QStringLiteral("monitorDrawer"), QStringLiteral("closeButton"),
                                 QStringLiteral("snackBar")};

const QList<QSize> kSizes = {QSize(1000, 750), QSize(1366, 768), QSize(1400, 830), QSize(1920, 1080)};

QString sizeName(QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

QList<SimChannelSetup> simulatedRack() {
  QList<SimChannelSetup> rack = defaultSimRack();
  rack[1].name = kWideName;  // 02
  return rack;
}

QList<RxChannelWidget*> slotsOf(const DeviceArrangementPage& page) {
  QList<RxChannelWidget*> all;
  for (RackWidget* rack : page.rackWidgets())
    for (ReceiverWidget* rx : rack->receiverWidgets()) all << rx->channelSlots();
  return all;
}

// `needed` (in w's own coordinates, from its top-left) lies inside w and inside every parent up to `top`: nothing
// on the way cuts it.
bool wholeIn(const QWidget* w, QSize needed, const QWidget* top) {
  QRect r(QPoint(0, 0), needed);
  for (const QWidget* p = w; p && p != top; p = p->parentWidget()) {
    if (!QRect(QPoint(0, 0), p->size()).contains(r)) return false;
    r.translate(p->pos());
  }
  return QRect(QPoint(0, 0), top->size()).contains(r);
}

void failWith(const QStringList& faults) {
  if (faults.isEmpty()) return;
  QFAIL(qPrintable(QStringLiteral("%1 layout faults:\n  ").arg(faults.size()) + faults.mid(0, 25).join(u"\n  ")));
}
}  // namespace

class TstLayout : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<ViewRig> _rig;
  std::unique_ptr<Home> _home;
  DeviceArrangementPage* _arrangement = nullptr;

  void _resize(QSize size) {
    // Asked again until it holds: a minimum width changed just now reaches the window a few events later.
    for (int i = 0; i < 50 && _home->size() != size; ++i) {
      _home->resize(size);
      QTest::qWait(20);
    }
    QCOMPARE(_home->size(), size);
    QTest::qWait(300);  // layouts settle and the rack slots take the new width
  }
  void _showSampleDocument() {
    QList<SampleChannel> channels;
    for (const SimChannelSetup& c : simulatedRack()) channels.append({c.address, QString::number(int(c.model))});
    QList<std::shared_ptr<Rack>> racks = sampleRackDocument(channels);
    // A second rack with a slot left free and one bound to a channel that is not on the link.
    auto spare = std::make_shared<Rack>(QStringLiteral("RACK2"));
    spare->addReceiver(QStringLiteral("RX1"), 2)->setChannel(1, ChannelId::onFirstLine(40));
    racks << spare;
    rackManager().replaceWithUnsaved(racks);
    QTRY_COMPARE(slotsOf(*_arrangement).size(), 4 + 2 + 1 + 1 + 2);
  }

 private Q_SLOTS:
  void initTestCase() {
    _rig = std::make_unique<ViewRig>(simulatedRack());
    QVERIFY(_rig->started());
    _home = std::make_unique<Home>();
    _home->resize(1400, 830);
    _home->show();
    QVERIFY(QTest::qWaitForWindowExposed(_home.get()));
    _arrangement = _home->findChild<DeviceArrangementPage*>();
    QVERIFY(_arrangement);
    QTRY_VERIFY_WITH_TIMEOUT(_arrangement->scanner()->scanFinished(), kScanMs);
    QCOMPARE(OrvikWirelessSystem::instance().getFoundChannelCount(), 8);
    _showSampleDocument();
    // The first visit of the Monitor tab opens its drawer by itself; have that happen now, not during a measure.
    auto* monitor = _home->findChild<MonitorPage*>();
    _home->setHomeTabIndex(Home::monitor);
    QTRY_VERIFY(monitor->drawer()->isOpen() && monitor->drawer()->isSettled());
    monitor->drawer()->close();
    QTRY_VERIFY(!monitor->drawer()->isVisible());
    _home->setHomeTabIndex(Home::deviceArrangement);
  }

  void cleanupTestCase() {
    _home.reset();
    RackManager& document = rackManager();
    while (!document.isEmpty()) document.deleteRack(document.racks().first(), {});
    _rig.reset();
  }

  void cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != _home.get() && w->isVisible() && w->isWindow()) w->close();
    gCtrlDialogAddressProvider().set(ChannelId());
    QTest::qWait(20);
  }

  // ---- every tab at every size ------------------------------------------------------------------------------------

  void tabs_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("screen");
    const QStringList screens = {QStringLiteral("arrangement"), QStringLiteral("arrangement, empty"),
                                 QStringLiteral("spectrum"),    QStringLiteral("rf monitor"),
                                 QStringLiteral("monitor"),     QStringLiteral("monitor drawer")};
    for (const QSize size : kSizes)
      for (const QString& screen : screens) QTest::newRow(qPrintable(sizeName(size) + u' ' + screen)) << size << screen;
  }

  void tabs() {
    QFETCH(QSize, size);
    QFETCH(QString, screen);
    auto* analysis = _home->findChild<FrequencyAnalysisPage*>();
    auto* monitor = _home->findChild<MonitorPage*>();
    const bool empty = screen == u"arrangement, empty";
    if (empty) {
      RackManager& document = rackManager();
      while (!document.isEmpty()) document.deleteRack(document.racks().first(), {});
    }
    if (screen.startsWith(u"arrangement")) {
      _home->setHomeTabIndex(Home::deviceArrangement);
    } else if (screen == u"spectrum" || screen == u"rf monitor") {
      _home->setHomeTabIndex(Home::frequencyAnalysis);
      analysis->tabs()->setCurrentIndex(screen == u"spectrum" ? 0 : 1);
      gSelectedAddressProvider().set(onA(5));
    } else {
      _home->setHomeTabIndex(Home::monitor);
      QTRY_COMPARE(monitor->tiles().size(), 8);
      if (screen == u"monitor drawer") {
        monitor->drawer()->open();
        QTRY_VERIFY(monitor->drawer()->isOpen() && monitor->drawer()->isSettled());
      } else {
        monitor->drawer()->close();
        QTRY_VERIFY(!monitor->drawer()->isVisible());
      }
    }
    // Every page fits the window: one that asks for more would hold the whole window wider than the screen.
    QVERIFY2(analysis->minimumSizeHint().width() <= size.width(),
             qPrintable(QStringLiteral("the analysis page needs %1 px").arg(analysis->minimumSizeHint().width())));
    _resize(size);
    if (empty) QVERIFY(_arrangement->emptyHint()->isVisible());
    const QStringList faults = LayoutCheck::faults(_home.get(), kOverlays);
    if (empty) _showSampleDocument();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 25).join(u"\n")));
  }

  // ---- every dialog at every size ---------------------------------------------------------------------------------

  void dialogs_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("dialog");
    const QStringList dialogs = {QStringLiteral("control synq8"), QStringLiteral("control synq6"),
                                 QStringLiteral("control synq7"), QStringLiteral("control synq5"),
                                 QStringLiteral("about"),         QStringLiteral("ports"),
                                 QStringLiteral("rename"),        QStringLiteral("confirm"),
                                 QStringLiteral("upload report"), QStringLiteral("line colour")};
    for (const QSize size : kSizes)
      for (const QString& dialog : dialogs) QTest::newRow(qPrintable(sizeName(size) + u' ' + dialog)) << size << dialog;
  }

  void dialogs() {
    QFETCH(QSize, size);
    QFETCH(QString, dialog);
    _home->setHomeTabIndex(Home::deviceArrangement);
    _resize(size);
    QPointer<QWidget> shown;
    if (dialog.startsWith(u"control")) {
      const QMap<QString, int> addresses = {{QStringLiteral("control synq8"), 1},
                                            {QStringLiteral("control synq6"), 9},
                                            {QStringLiteral("control synq7"), 5},
                                            {QStringLiteral("control synq5"), 12}};
      shown = OrvikChannelControlDialog::show(_home.get(), onA(addresses.value(dialog)));
    } else if (dialog == u"about") {
      shown = OrvikAboutDialog::show(_home.get(), QStringLiteral("Version 1.0.0"));
    } else if (dialog == u"ports") {
      shown = _arrangement->scanner()->bar()->openPortsDialog();
    } else if (dialog == u"rename") {
      OrvikInputDialog::show(_home.get(), QStringLiteral("RACK1"), [](const std::optional<QString>&) {});
    } else if (dialog == u"confirm") {
      QCoro::connect(VyConfirmDialog::ask(_home.get(), QStringLiteral("Unsaved Changes"),
                                          QStringLiteral("Do you want to save these changes?"),
                                          {{QStringLiteral("Save")}, {QStringLiteral("No")}}),
                     _home.get(), [](std::optional<int>) {});
    } else if (dialog == u"upload report") {
      AnalysisReport report;
      report.address = 1;
      report.group = 1;
      report.channelCount = 12;
      report.model = OrvikModel::synq8;
      report.startFrequency = 470;
      report.endFrequency = 608;
      for (int ch = 1; ch <= 12; ++ch)
        report.channels.append({ch, 470 + ch * 1.525, 10.0 + ch, ChannelId(0, ch % 3 ? 0 : ch)});
      shown = FreeChannelUploadDialog::show(_home.get(), report, 20);
    } else if (dialog == u"line colour") {
      shown = AnalysisLineColorDialog::pick(_home.get(), AnalysisLineColorDialog::Line::free);
    }
    if (!shown) {
      QTRY_VERIFY(QApplication::activeModalWidget());
      shown = QApplication::activeModalWidget();
    }
    QTRY_VERIFY(shown && shown->isVisible());
    QTest::qWait(50);
    // The control dialog is wholly on the screen, whose room here is less than its full height: it takes that room
    // and scrolls its content. (Qt's own dialogs centre on a window that is larger than this screen.)
    const QRect room = shown->screen()->availableGeometry();
    if (dialog.startsWith(u"control"))
      QVERIFY2(room.contains(shown->frameGeometry()),
             qPrintable(QStringLiteral("%1x%2 at %3,%4 on a screen of %5x%6")
                            .arg(shown->frameGeometry().width())
                            .arg(shown->frameGeometry().height())
                            .arg(shown->frameGeometry().x())
                            .arg(shown->frameGeometry().y())
                            .arg(room.width())
                            .arg(room.height())));
    const QStringList faults = LayoutCheck::faults(shown, kOverlays);
    failWith(faults);
  }

  // ---- the parts that were cut, measured --------------------------------------------------------------------------

  // The lowest RF and AF block, the battery's base and the microphone are whole at every size (a weak carrier of
  // one block must read as one block).
  void slotMetersWhole_data() {
    QTest::addColumn<QSize>("size");
    for (const QSize size : kSizes) QTest::newRow(qPrintable(sizeName(size))) << size;
  }

  void slotMetersWhole() {
    QFETCH(QSize, size);
    _home->setHomeTabIndex(Home::deviceArrangement);
    _resize(size);
    int measured = 0;
    for (RxChannelWidget* slot : slotsOf(*_arrangement)) {
      if (slot->getAddress().isNone()) continue;
      QCOMPARE(slot->size(), RxChannelWidget::slotSize(size.width()).toSize());
      for (const char* name : {"slotRf", "slotAf"}) {
        auto* bar = slot->findChild<VyVerticalIntervalProgressBar*>(QLatin1String(name));
        QVERIFY(bar && bar->isVisible());
        // Blocks are drawn from the top: the lowest ends where the whole column ends.
        const int columnHeight = qCeil(bar->blockCount() * (bar->blockHeight() + bar->blockPadding()));
        QVERIFY2(bar->height() >= columnHeight,
                 qPrintable(QStringLiteral("%1 %2 < %3").arg(name).arg(bar->height()).arg(columnHeight)));
        QVERIFY2(wholeIn(bar, QSize(bar->width(), columnHeight), slot), name);
        QVERIFY(bar->blockHeight() >= 2);
      }
      auto* battery = slot->findChild<VyVerticalBatteryLevelBar*>(QStringLiteral("slotBa"));
      QVERIFY(battery && battery->isVisible());
      QVERIFY(battery->width() >= battery->sizeHint().width() && battery->height() >= battery->sizeHint().height());
      QVERIFY(wholeIn(battery, battery->size(), slot));
      QLabel* microphone = nullptr;
      for (QLabel* l : slot->findChildren<QLabel*>())
        if (!l->pixmap().isNull()) microphone = l;
      QVERIFY(microphone && microphone->isVisible());
      const QSize picture = microphone->pixmap().deviceIndependentSize().toSize();
      QVERIFY(picture.width() >= 8 && picture.height() >= 8);
      QVERIFY(microphone->width() >= picture.width() && microphone->height() >= picture.height());
      QVERIFY(wholeIn(microphone, microphone->size(), slot));
      // The microphone sits over the battery, not on it.
      QVERIFY(!microphone->geometry().intersects(battery->geometry()));
      ++measured;
    }
    QCOMPARE(measured, 8 + 1);  // every bound slot, the one of a missing channel too
  }

  // A six-letter name of wide letters is drawn whole on its Monitor tile.
  void wideNameOnTile() {
    _home->setHomeTabIndex(Home::monitor);
    _resize(QSize(1400, 830));
    auto* monitor = _home->findChild<MonitorPage*>();
    MonitorChannelWidget* tile = monitor->tile(onA(2));
    QVERIFY(tile);
    auto* name = tile->findChild<QLabel*>(QStringLiteral("tileName"));
    QVERIFY(name);
    QTRY_COMPARE_WITH_TIMEOUT(name->text(), kWideName, 10000);
    const auto* fitted = qobject_cast<VyFittedLabel*>(name);
    const QFont drawn = fitted ? fitted->fittedFont() : name->font();
    QVERIFY2(QFontMetricsF(drawn).horizontalAdvance(kWideName) <= name->contentsRect().width(),
             qPrintable(QStringLiteral("%1 px of text in %2 px")
                            .arg(QFontMetricsF(drawn).horizontalAdvance(kWideName))
                            .arg(name->contentsRect().width())));
    QVERIFY(drawn.pixelSize() >= 12);  // still readable from the desk
    QVERIFY(wholeIn(name, name->size(), tile));
  }

  // The "Antenna" title of a synq8 or synq6 dialog sits above its buttons, not over them.
  void antennaTitleClearOfButtons_data() {
    QTest::addColumn<int>("address");
    QTest::newRow("synq8") << 1;
    QTest::newRow("synq6") << 9;
  }

  void antennaTitleClearOfButtons() {
    QFETCH(int, address);
    QPointer<OrvikChannelControlDialog> dialog = OrvikChannelControlDialog::show(_home.get(), onA(address));
    QTRY_VERIFY(dialog && dialog->isVisible());
    auto* group = dialog->findChild<VyGroupWidget*>(QStringLiteral("antennaGroup"));
    QVERIFY(group);
    const QRect title = group->titleLabel()->geometry();
    for (const char* name : {"antennaA", "antennaDiversity", "antennaB"}) {
      auto* button = dialog->findChild<QWidget*>(QLatin1String(name));
      QVERIFY(button && button->isVisible());
      const QRect inGroup(button->mapTo(group, QPoint(0, 0)), button->size());
      QVERIFY2(inGroup.top() > title.bottom(), qPrintable(QStringLiteral("%1 starts at %2, the title ends at %3")
                                                              .arg(name)
                                                              .arg(inGroup.top())
                                                              .arg(title.bottom())));
      QVERIFY(wholeIn(button, button->size(), dialog));
    }
  }
};

QTEST_MAIN(TstLayout)
#include "tst_layout.moc"
