// The scan against the simulated rack, over real pseudo-terminals, the serial transport and the link.

#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "sim_rack_server.h"

#include <QCoro/QCoroTask>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
OrvikWirelessSystem& ws() { return OrvikWirelessSystem::instance(); }

std::unique_ptr<SimRackServer> startRack(const QString& rackLine, const QList<int>& silent = {}) {
  auto server = std::make_unique<SimRackServer>();
  SimRackConfig config;
  config.rack = *parseSimRack(rackLine);
  config.silentAddresses = silent;
  server->setConfig(config);
  if (!server->start()) qFatal("rack did not start: %s", qPrintable(server->errorString()));
  return server;
}

// The system's port list, as the enumeration would report it (the scan tries it last first).
void reportPorts(const QStringList& ports) {
  OrvikConnectSerial::setPortLister([ports] { return ports; });
}

// Everything the wireless system reports while a test runs.
class Recorder : public QObject {
 public:
  QList<int> found;
  QList<int> foundByLookup;  // announced channels that a lookup finds at once, while the scan still runs
  QList<OrvikScanStatus> progress;
  QList<OrvikError> errors;

  Recorder() {
    connect(&ws(), &OrvikWirelessSystem::channelFound, this, [this](OrvikChannel* ch) {
      found << ch->intAddress();
      if (ws().getChannel(ch->intAddress()).data() == ch) foundByLookup << ch->intAddress();
    });
    connect(&ws(), &OrvikWirelessSystem::scanProgress, this, [this](const OrvikScanStatus& s) { progress << s; });
    connect(&ws(), &OrvikWirelessSystem::errorReceived, this, [this](const OrvikError& e) { errors << e; });
  }
  int finalEvents() const {
    int n = 0;
    for (const OrvikScanStatus& s : progress) n += s.portName.isEmpty() ? 1 : 0;
    return n;
  }
  // Progress values of one port, in order.
  QList<double> values(const QString& port) const {
    QList<double> out;
    for (const OrvikScanStatus& s : progress)
      if (s.portName == port) out << s.progress;
    return out;
  }
};

QList<double> expectedProgress(int portIndex, int upTo = 64) {
  QList<double> out;
  for (int n = 1; n <= upTo; ++n) out << (portIndex * 64 + n) / 64.0;
  return out;
}

// A serial link whose receiver at one address hears its model read but never the identity reads.
class IdentityDeafLink : public OrvikConnectSerial {
 public:
  IdentityDeafLink(const QString& address, QObject* parent) : OrvikConnectSerial(parent), _address(address) {}
  int swallowed = 0;

 protected:
  QCoro::Task<bool> innerSend(OrvikCommand& record) override {
    const QString& frame = record.command;
    if (frame.size() > 4 && frame.startsWith(u'%' + _address) && QStringLiteral("BDE").contains(frame.at(3))) {
      ++swallowed;
      co_return true;  // "written", never answered
    }
    co_return co_await OrvikConnectSerial::innerSend(record);
  }

 private:
  QString _address;
};
}  // namespace

class TstOrvikWirelessSystem : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup();

  void receiversOnTheSecondPortTried();
  void keptLinkRemoteControlErrorsAndClear();
  void stopDuringAnAddress();
  void startRightAfterAStopWaitsForTheStoppedScan();
  void modelReadButIdentitySilent();
  void unplugDuringAScanIsOneError();
};

void TstOrvikWirelessSystem::cleanup() {
  ws().stopScanChannel();
  ws().dispose();
  OrvikWirelessSystem::setLinkFactory({});
  OrvikConnectSerial::setPortLister({});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstOrvikWirelessSystem::receiversOnTheSecondPortTried() {
  auto empty = startRack(QStringLiteral("01:synq8"), {1});  // nothing answers, not even the broadcast
  auto rack = startRack(QStringLiteral("03:synq8,17:synq7"));
  reportPorts({rack->portPath(), empty->portPath()});
  Recorder rec;

  QCoro::Task<> scan = ws().startScanChannel();
  QVERIFY(ws().isScanning());
  QCoro::Task<> second = ws().startScanChannel();
  QVERIFY(second.isReady());  // only logs
  QCoro::waitFor(std::move(scan));

  QVERIFY(!ws().isScanning());
  QCOMPARE(rec.found, (QList<int>{3, 17}));
  QCOMPARE(rec.foundByLookup, (QList<int>{3, 17}));
  QCOMPARE(ws().getFoundAddressList(), (QList<int>{3, 17}));
  QCOMPARE(ws().getFoundChannelCount(), 2);
  QVERIFY(ws().connection());
  QCOMPARE(ws().connection()->getName().value_or(QString()), rack->portPath());
  // One line is kept, labelled A; its channels are known by line and address.
  const QList<OrvikLine*> lines = ws().lines();
  QCOMPARE(lines.size(), 1);
  QCOMPARE(lines[0]->label(), QStringLiteral("A"));
  QCOMPARE(lines[0]->portName(), rack->portPath());
  QCOMPARE(ws().getChannel(ChannelId(0, 17)).data(), ws().getChannel(17).data());
  QVERIFY(ws().getChannel(ChannelId(0, 17)));
  QVERIFY(!ws().getChannel(ChannelId(1, 17)));

  // The first port never got past the broadcast: no progress for it; the second runs from 1 + 1/64 to 2.
  QVERIFY(rec.values(empty->portPath()).isEmpty());
  QCOMPARE(rec.values(rack->portPath()), expectedProgress(1));
  QCOMPARE(rec.finalEvents(), 1);
  QCOMPARE(rec.progress.last().portName, QString());
  QCOMPARE(rec.progress.last().progress, 1.0);

  // Identity, tuning and group count as the rack holds them.
  const QPointer<OrvikChannel> ch3 = ws().getChannel(3), ch17 = ws().getChannel(17);
  QVERIFY(ch3 && ch17);
  QCOMPARE(ch3->model, OrvikModel::synq8);
  QCOMPARE(ch17->model, OrvikModel::synq7);
  const SimChannelState state = *rack->channelState(17);
  QCOMPARE(ch17->frequency, state.settings.steps * 25 / 1000.0);
  QCOMPARE(ch17->group, state.settings.group);
  QCOMPARE(ch17->channel, state.settings.channel);
  QCOMPARE(ch17->maxGroup, state.family().groupCount);
  QCOMPARE(ch17->firmwareVersion, QString::fromLatin1(state.family().firmware).insert(1, u'.'));
  QVERIFY(!ws().getChannel(4));
}

void TstOrvikWirelessSystem::keptLinkRemoteControlErrorsAndClear() {
  auto rack = startRack(QStringLiteral("03:synq8,17:synq7"));
  reportPorts({rack->portPath()});
  Recorder rec;
  QCoro::waitFor(ws().startScanChannel());
  QVERIFY(rack->channelState(3)->remoteControl);
  QCOMPARE(rec.values(rack->portPath()), expectedProgress(0));

  QCoro::waitFor(ws().setAllRemoteControl(false));
  QVERIFY(!rack->channelState(3)->remoteControl);
  QVERIFY(!rack->channelState(17)->remoteControl);
  QCoro::waitFor(ws().setAllRemoteControl(true));
  QVERIFY(rack->channelState(17)->remoteControl);

  // With a kept link, a port failure names the port.
  rack->unplug();
  QTRY_COMPARE(rec.errors.size(), 1);
  QCOMPARE(rec.errors[0].code, 1);
  QCOMPARE(rec.errors[0].message, rack->portPath());

  const QPointer<OrvikChannel> held = ws().getChannel(3);
  QVERIFY(held);
  QVERIFY(ws().clearScanResult());
  QVERIFY(!held);
  QVERIFY(!ws().connection());
  for (int n = 1; n <= 64; ++n) QVERIFY(!ws().getChannel(n));
  QVERIFY(ws().getFoundAddressList().isEmpty());
  QVERIFY(!ws().clearScanResult());
  QCoro::waitFor(ws().setAllRemoteControl(false));  // no link: only logs
}

void TstOrvikWirelessSystem::stopDuringAnAddress() {
  auto rack = startRack(QStringLiteral("03:synq8,17:synq7"));
  reportPorts({rack->portPath()});
  Recorder rec;
  // Address 20 has no receiver, so its model read waits out its 80 ms; stop in the middle of it.
  connect(&ws(), &OrvikWirelessSystem::scanProgress, &rec, [](const OrvikScanStatus& s) {
    if (s.progress == 19 / 64.0) QTimer::singleShot(30, &ws(), [] { ws().stopScanChannel(); });
  });
  QCoro::waitFor(ws().startScanChannel());

  QVERIFY(!ws().isScanning());
  QCOMPARE(rec.values(rack->portPath()), expectedProgress(0, 19));
  QCOMPARE(rec.finalEvents(), 0);
  QCOMPARE(ws().getFoundAddressList(), (QList<int>{3, 17}));
  QVERIFY(ws().getChannel(17));  // found before the stop: kept with its link
  QVERIFY(ws().connection());
}

void TstOrvikWirelessSystem::startRightAfterAStopWaitsForTheStoppedScan() {
  auto rack = startRack(QStringLiteral("03:synq8,17:synq7"));
  reportPorts({rack->portPath()});
  Recorder rec;
  bool firstEnded = false;
  auto first = [](bool& ended) -> QCoro::Task<> {
    co_await ws().startScanChannel();
    ended = true;
  };
  QCoro::Task<> firstTask = first(firstEnded);
  QTRY_VERIFY(rec.found.contains(3));

  ws().stopScanChannel();
  const int before = int(rec.progress.size());
  QCoro::Task<> second = ws().startScanChannel();  // the first is still in its transaction
  QVERIFY(ws().isScanning());
  QCoro::waitFor(std::move(second));
  QVERIFY(firstEnded);

  // Once the second started, one clean run: every address once, channels once, one final event.
  const QList<OrvikScanStatus> after = rec.progress.mid(before);
  QList<double> values;
  for (const OrvikScanStatus& s : after)
    if (!s.portName.isEmpty()) values << s.progress;
  QCOMPARE(values, expectedProgress(0));
  QCOMPARE(rec.finalEvents(), 1);
  QCOMPARE(rec.found, (QList<int>{3, 3, 17}));
  QCOMPARE(ws().getFoundAddressList(), (QList<int>{3, 17}));
}

void TstOrvikWirelessSystem::modelReadButIdentitySilent() {
  auto rack = startRack(QStringLiteral("03:synq8,17:synq7"));
  reportPorts({rack->portPath()});
  QPointer<IdentityDeafLink> link;
  OrvikWirelessSystem::setLinkFactory([&link](QObject* parent) {
    link = new IdentityDeafLink(QStringLiteral("17"), parent);
    return link.data();
  });
  Recorder rec;
  QCoro::waitFor(ws().startScanChannel());

  QCOMPARE(rec.found, QList<int>{3});
  QCOMPARE(ws().getFoundAddressList(), QList<int>{3});
  QVERIFY(link);
  QCOMPARE(link->swallowed, 15);  // five passes of the three identity reads
  QCOMPARE(ws().connection(), link.data());
  QCOMPARE(rec.finalEvents(), 1);
}

void TstOrvikWirelessSystem::unplugDuringAScanIsOneError() {
  auto rack = startRack(QStringLiteral("03:synq8,17:synq7"));
  reportPorts({rack->portPath()});
  Recorder rec;
  connect(&ws(), &OrvikWirelessSystem::channelFound, &rec, [&rack](OrvikChannel* ch) {
    if (ch->intAddress() == 3) rack->unplug();
  });
  // As the scanner view does: a link error stops the scan. Whether the scan still runs when the error comes
  // depends on how soon the reader sees the hang-up: once writes fail, the remaining addresses go fast.
  int heard = 0;
  ws().setErrorListener(&rec, [&heard](const OrvikError&) {
    ++heard;
    ws().stopScanChannel();
  });
  QCoro::waitFor(ws().startScanChannel());
  QTRY_COMPARE(heard, 1);
  QTest::qWait(100);  // nothing more may follow

  QCOMPARE(rec.errors.size(), 1);
  QCOMPARE(rec.errors[0].code, 1);
  QCOMPARE(rec.errors[0].message, rack->portPath());  // the port, also while the scan still runs
  QCOMPARE(heard, 1);
  QCOMPARE(rec.found, QList<int>{3});
}

QTEST_GUILESS_MAIN(TstOrvikWirelessSystem)
#include "tst_orvik_wireless_system.moc"
